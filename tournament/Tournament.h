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
};

// Plays (or resumes) the tournament; 0 when it ran to its end (failed games included),
// 2 for bad options, players or a folder that holds another tournament, 1 when the store
// or the files of the folder fail. The game count comes first on Out, the table last.
int RunTournament(const TTournamentOptions& Options, std::ostream& Out, std::ostream& Err);

// Writes the plan of the tournament (jobs.txt, tournament.sbatch) and its store, playing
// nothing. Exit codes as RunTournament's.
int PlanTournament(const TTournamentOptions& Options, std::ostream& Out, std::ostream& Err);

// Reads the result files of the tournament in Dir into its store and rates them as a
// local run would, writing the standings. Games without a result are named on Err and
// left out. Exit codes as RunTournament's.
int CollectTournament(const std::string& Dir, std::ostream& Out, std::ostream& Err);

}  // namespace zv
