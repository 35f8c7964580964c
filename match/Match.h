// A match of a new version of a player against an old one: pairs of games on one map each
// (random:SEED, a new seed per pair) with the two seats swapped, so that neither the map
// nor the seat favours a side, each game a zuviran-cli play process as in a tournament,
// counted pair by pair in the pentanomial model and, when asked, tested sequentially.
// Everything lives in one folder:
//   DIR/match.sqlite          the match (players' hashes, seats, options) and its games
//   DIR/results/<id>.json     each game's result file
//   DIR/logs/<id>.log ...     the logs of games that failed or stopped (all with KeepLogs)
// The same command with the same folder goes on where a stop left it.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "match/MatchStatistics.h"
#include "tournament/ChildGame.h"

namespace zv {

struct TMatchOptions {
  std::string New, Old;                // the two versions' files, absolute
  std::vector<std::string> Opponents;  // none, or two files for seats 3 and 4
  int32_t Size = 31, Ants = 20, Turns = 400;
  int32_t Pairs = 200;  // the most pairs; exactly this many without a test
  int32_t Jobs = 0;     // 0: the number of cores
  std::optional<TSprt> Sprt;
  double GameTimeout = 600;
  TChildGameLimits Limits;
  bool KeepLogs = false;
  std::string Dir = "match";
  std::string Program;    // the zuviran-cli that plays the games
  bool Progress = false;  // draw the progress line on standard error
  bool Json = false;      // the summary as one JSON object on Out
};

// Plays (or resumes) the match. Returns 0 when H1 was accepted or no test was asked, 3
// when H0 was accepted, 4 when the test ended undecided, 1 when games could not be played
// (their pairs voided and listed) or the folder fails, 2 for bad options or a folder that
// holds another match, 128 + the signal once Signal() gives one (it is asked about twice
// a second and after every game; 0 while no signal came): the games in flight are then
// discarded and the figures so far printed.
int RunMatch(const TMatchOptions& Options, std::ostream& Out, std::ostream& Err,
             const std::function<int()>& Signal);

}  // namespace zv
