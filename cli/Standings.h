// The standings of a game as zuviran-cli prints them: ordered as the results dialog
// orders them (most food first, equal food in hill order sharing a place).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "sim/GameMeta.h"

namespace zv {

class TScores;

struct TStanding {
  int32_t Place;
  int32_t Hill;
  std::string Name;
  int32_t Food;
  // The failures and usage of the hill's player, when the game was played here or its
  // sidecar was read.
  std::optional<TSeatFailures> Failures;
  // Whether Failures holds the usage too (a sidecar keeps only the failures).
  bool WithUsage = true;
};

// One line per hill of Scores that a game can have (index below kMaxHills), best first;
// equal food shares the place of the first. Names are shown as ShownText shows them.
// Seats, when given, are the failures of each hill's player (by hill index).
std::vector<TStanding> MakeStandings(const TScores& Scores,
                                     const std::vector<TSeatFailures>* Seats = nullptr);

// Prints the standings after Turns turns as a table, or with Json as one JSON object
// {"turns": T, "standings": [{"place": P, "hill": I, "name": "...", "food": F}, ...]}.
// Standings with failures add a column "Сбои" to the table (TSeatFailures::Cell) and to
// each JSON entry "faults" (meta/FailureJson.h) and, WithUsage, "cpu_ms": n and
// "peak_kb": n.
// Note, if not empty, is printed after the table (in JSON as "note").
void PrintStandings(std::ostream& Out, int32_t Turns, const std::vector<TStanding>& Standings,
                    bool Json, const std::string& Note = {});

}  // namespace zv
