// What the benchmarks share: the largest game (99 x 99 cells, four players, 50 ants each,
// 10000 turns), played once per run with the sample forager, its log in memory and as a
// file, and the figures each benchmark leaves for the summary that tools/bench prints.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "log/Log.h"

namespace zv::bench {

inline constexpr int32_t kMapSize = 99;
inline constexpr int32_t kPlayers = 4;
inline constexpr int32_t kAntsPerHill = 50;
inline constexpr int32_t kDuration = 10000;

// The players the benchmarks play with: one that answers at once, and the sample forager.
std::string TrivialPlayerFile();
std::string ForagerPlayerFile();

// One played game: its log and the number of GetAction calls the engine made.
struct TPlayedGame {
  std::unique_ptr<TLog> Log;
  int64_t Steps = 0;
  double Seconds = 0;  // Start and every turn, players already loaded
};

// Plays the largest game with PlayerFile on all four hills. Raises what the engine raises.
TPlayedGame PlayLargestGame(const std::string& PlayerFile);

// The log of the largest game played by the forager, kept for the whole run: made by the
// forager benchmark or, when that did not run, on first use. Owned here.
const TLog& LargestLog();
void KeepLargestLog(std::unique_ptr<TLog> Log);
// That log saved to a file in the temporary folder, removed at exit.
const std::string& LargestLogFile();

// A figure for the summary, in the unit its line names; set by the benchmark that
// measures it, the last value winning.
void SetFigure(const std::string& Name, double Value);

}  // namespace zv::bench
