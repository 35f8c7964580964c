// One game of a tournament as its result file tells it (zuviran-cli play --result):
// each seat's place, food and failures. A game that a player's error stopped is a
// result too: that player takes the last place, the others keep their places at the last
// complete turn.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/SeatFailures.h"
#include "tournament/Schedule.h"

namespace zv {

struct TSeatOutcome {
  int32_t Place = 0;  // from 1; equal places share
  int32_t Food = 0;
  std::string Name;      // the hill's name in the log
  TSeatFailures Faults;  // as the result file's "faults" tells them
};

struct TGameOutcome {
  std::vector<TSeatOutcome> Seats;  // in seat order
  std::string Error;                // the error that stopped the game, or empty
  // The SHA-256 of each seat's file as the game loaded it; empty in a file that does not
  // say (an older version's).
  std::vector<std::string> Sha256;
};

// Reads the result file text of Game, whose seats hold the player files Files (by
// player index). Raises Exception with a Russian message when the text is not a result
// of this game (bad JSON, other players, size, map, turns or ants), and when a game
// stopped by an error names no player.
TGameOutcome ParseGameResult(const std::string& Text, const TScheduledGame& Game,
                             const std::vector<std::string>& Files, int32_t Ants, int32_t Turns);

}  // namespace zv
