// One game played as a zuviran-cli play process, as a tournament and a match play every
// game: its command line, and the limits every such game passes on to its players.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/ZuviranException.h"
#include "sim/MapChoice.h"

namespace zv {

// A refusal of the options, the players or the folder of what plays such games (a
// tournament, a match): exit code 2.
class EUsage : public Exception {
 public:
  using Exception::Exception;
};

// How often a game whose process could not play it is started before it is recorded
// failed.
inline constexpr int kGameAttempts = 2;

// What every game of a tournament or a match passes on to play for its players; unset
// limits are play's own.
struct TChildGameLimits {
  std::optional<int64_t> CallTimeoutMs, PlayerTimeS, PlayerMemoryMb;
  bool InProcess = false;
};

struct TChildGame {
  int32_t Size = 0, Ants = 0, Turns = 0;
  TMapChoice Map;
  std::string ResultPath, LogPath;
  std::vector<std::string> Players;  // the files of the seats, in seat order
};

// The argument list that plays Game with Program (a zuviran-cli), Argv[0] the program, as
// a tournament's game: it exits 0 for a game played to its rules' end, a player's bad
// action included.
std::vector<std::string> PlayArgv(const std::string& Program, const TChildGame& Game,
                                  const TChildGameLimits& Limits);

// The whole text of the file Path, or an empty one when it cannot be read (a game that
// wrote no result yet).
std::string ReadWholeFile(const std::filesystem::path& Path);

}  // namespace zv
