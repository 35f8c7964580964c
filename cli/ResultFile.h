// The result file of one game (zuviran-cli play --result): one JSON object holding what
// --json prints and what the game was, for the tournament that ran the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/GameMeta.h"

namespace zv {

class TLog;

struct TGameRecord {
  std::vector<std::string> Players;  // the player files in seat order, as given
  std::vector<std::string> Sha256;   // the SHA-256 of each seat's file as it was loaded
  int32_t Size = 0;
  int32_t Ants = 0;
  int32_t Turns = 0;
  std::string Map;
  bool Finished = false;  // the log ends with its end-of-game event
  std::string Error;      // the error that stopped the game, or empty
  double Seconds = 0;
};

// Writes to Path the object of StandingsJson (what play --json prints) with
// "format": 1, "players", "sha256" (when known), "size", "ants", "turns", "map", "finished",
// "seconds" and, when the game was stopped, "error" and, when the error names its player
// ("Игрок 2 (...)"), "error_hill" (counted from 0). The file is written as a TAtomicFile,
// so a Path that exists is complete. "turns" of StandingsJson (the turns played) is kept
// as "turns_played"; "turns" is the game's duration. Raises EInOutError
// "Не удалось записать файл итогов ..." when the file cannot be written.
void WriteResultFile(const std::string& Path, const std::string& StandingsJson,
                     const TGameRecord& Game);

// The seat (from 0) named by a player failure's wording "Игрок N (...", or -1.
int32_t FailedHillOf(const std::string& Error);

// What play --json prints for the complete turns of Log: the standings at its last
// complete turn, as score shows them, with the failures of Seats (by hill) when given.
std::string StandingsJsonAtLastTurn(const TLog& Log,
                                    const std::vector<TSeatFailures>* Seats = nullptr);

}  // namespace zv
