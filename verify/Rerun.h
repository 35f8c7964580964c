// Playing a logged game again: the settings the log was played with (from its sidecar's
// header where there is one, else as the log itself shows them), its food placed exactly
// as its set-up placed it, and the players given.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Point.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/PlayerOptions.h"

namespace zv {

class TLog;
struct TMetaHeader;

// A food initializer that reports the add-food events of a log's set-up (those before
// the first end of turn), in their order, whatever the map size.
class TLogFoodInitializer : public TFoodInitializer {
 public:
  // Copies the placements out of Log; the log need not outlive the initializer.
  TLogFoodInitializer(int32_t MapSize, const TLog& Log);
  void Initialize() override;
  int32_t PlacementCount() const { return static_cast<int32_t>(Placements_.size()); }

 private:
  struct TPlacement {
    TPoint Position;
    int32_t Amount;
  };
  std::vector<TPlacement> Placements_;
};

// The settings of a logged game.
struct TRerunSettings {
  int32_t Size = 0;
  int32_t Ants = 0;
  int32_t Turns = 0;
  int32_t Hills = 0;                     // hills in the log
  bool Ended = false;                    // the log holds the end of the game
  std::vector<std::string> PlayerFiles;  // from the sidecar's header; may be empty
};

// The settings as Header says (where it says them) and else as Log shows them: the size
// of its map, the most ants any hill had born, the turns it holds (a turn cut off counts).
TRerunSettings SettingsOf(const TLog& Log, const TMetaHeader* Header);

// Why the game of Settings cannot be played again with Players (hill i by Players[i]),
// in a Russian sentence: a size, ant count or length no rerun can take, no players, or
// as many players as the log has hills not given; empty when it can.
std::string RerunProblem(const TRerunSettings& Settings, const std::vector<std::string>& Players);

// What a rerun gave: its log and, when the game stopped with an error, the message.
struct TRerun {
  std::unique_ptr<TLog> Log;
  std::optional<std::string> Error;
};

// One call to keep while a game is played again: the call for ant Ant (its index in the
// log) in turn Turn (from 1), kept in *Into, which must outlive the rerun.
struct TCallWatch {
  int32_t Turn = 0;
  int32_t Ant = 0;
  TWatchedCall* Into = nullptr;
};

// Plays the game of Settings again with the food of Source's set-up and Players (hill i
// is played by Players[i]), each loaded through the host pool with Options; with Watch,
// only up to the end of its turn, keeping its call. Raises EZuviranException when a
// player cannot be loaded; an error of the game itself ends the game and is returned
// with the log up to it.
TRerun Replay(const TRerunSettings& Settings, const TLog& Source,
              const std::vector<std::string>& Players, const TPlayerOptions& Options = {},
              const std::optional<TCallWatch>& Watch = std::nullopt);

}  // namespace zv
