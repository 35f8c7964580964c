// The standings of a game as zuviran-cli prints them: ordered as the results dialog
// orders them (most food first, equal food in hill order sharing a place).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace zv {

class TScores;

struct TStanding {
  int32_t Place;
  int32_t Hill;
  std::string Name;
  int32_t Food;
};

// One line per hill of Scores, best first; equal food shares the place of the first.
std::vector<TStanding> MakeStandings(const TScores& Scores);

// Prints the standings after Turns turns as a table, or with Json as one JSON object
// {"turns": T, "standings": [{"place": P, "hill": I, "name": "...", "food": F}, ...]}.
// Note, if not empty, is printed after the table (in JSON as "note").
void PrintStandings(std::ostream& Out, int32_t Turns, const std::vector<TStanding>& Standings,
                    bool Json, const std::string& Note = {});

}  // namespace zv
