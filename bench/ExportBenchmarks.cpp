// The animated export: the whole largest game drawn at cell size 4 and written as a GIF of
// every 10th turn, against the fastest replay in the window.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Bench.h"
#include "export/TurnPictures.h"

namespace zv::bench {

namespace {

void BM_GifExport(benchmark::State& State) {
  const TLog& Log = LargestLog();
  const std::string Path = (std::filesystem::temp_directory_path() /
                            ("zuviran-bench-" + std::to_string(getpid()) + ".gif"))
                               .string();
  TPictureOptions Options;
  Options.CellSize = 4;
  TAnimationRange Range;
  Range.Every = 10;
  const int32_t Turns = TTurnIndex(Log).CompleteTurns();
  double Seconds = 0;
  for (auto _ : State) {
    const auto Begin = std::chrono::steady_clock::now();
    ExportGif(Log, Path, Options, Range);
    Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Begin).count();
    State.SetIterationTime(Seconds);
  }
  std::error_code Ignored;
  const auto Bytes = std::filesystem::file_size(Path, Ignored);
  std::remove(Path.c_str());
  State.counters["turns_per_s"] = Turns / Seconds;
  SetFigure("gif_turns_per_s", Turns / Seconds);
  SetFigure("gif_turns", Turns);
  SetFigure("gif_bytes", static_cast<double>(Bytes));
}
BENCHMARK(BM_GifExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

}  // namespace zv::bench
