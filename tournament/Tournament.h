// A tournament: its schedule played by zuviran-cli play processes a few at a time, or
// planned for other engines and collected afterwards; every finished game in the store
// at once, so that an interrupted tournament resumes where it stopped; the ratings and
// the standings at the end. Everything lives in one folder:
//   DIR/tournament.sqlite      options, players, schedule, finished games
//   DIR/results/<id>.json      each game's result file
//   DIR/logs/<id>.log.gz       each game's log, compressed
//   DIR/logs/<id>.log.meta.gz  its sidecar (failed calls, players' notes), compressed
//   DIR/standings.json, DIR/standings.csv
//   DIR/jobs.txt, DIR/tournament.sbatch (a plan)
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace zv {

struct TTournamentOptions {
  std::vector<int32_t> Sizes;     // empty: 31; a repeated size counts once
  std::vector<std::string> Maps;  // empty: fractal; a repeated map counts once
  int32_t Ants = 20;
  int32_t Turns = 400;
  int32_t PerGame = 0;  // 0: the smaller of 4 and the number of players
  int32_t Rounds = 1;
  std::optional<int32_t> Jobs;  // none: the number of cores
  double GameTimeout = 600;
  // The player options, passed to every game when given.
  std::optional<int64_t> CallTimeoutMs, PlayerTimeS, PlayerMemoryMb;
  bool InProcess = false;
  std::string Dir;
  std::vector<std::string> Players;
  std::string Program;    // the zuviran-cli that plays the games
  bool Progress = false;  // draw the progress bar on standard error
  // The signal (SIGINT, SIGTERM) that asked the run to stop, 0 while none has; none is
  // asked for when empty.
  std::function<int()> StopSignal;
};

// Plays (or resumes) the tournament; 0 when it ran to its end with every game rated, 1
// when games failed and were not played again (listed on Err) or the store or the files
// of the folder fail, 2 for bad options, a player file that cannot play or a folder that
// holds another tournament, 128 + the signal when StopSignal stopped it: the games in
// flight are killed and discarded, those finished kept, and one line on Err says how
// many are done and how to go on. The game count comes first on Out, the table last.
int RunTournament(const TTournamentOptions& Options, std::ostream& Out, std::ostream& Err);

// Writes the plan of the tournament (jobs.txt, tournament.sbatch) and its store, playing
// nothing. Exit codes as RunTournament's.
int PlanTournament(const TTournamentOptions& Options, std::ostream& Out, std::ostream& Err);

// Reads the result files of the tournament in Dir into its store and rates them as a
// local run would, writing the standings. Games without a result are named on Err and
// left out. Exit codes as RunTournament's.
int CollectTournament(const std::string& Dir, std::ostream& Out, std::ostream& Err);

}  // namespace zv
