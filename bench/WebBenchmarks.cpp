// The replay page of the largest game: its size against the log compressed as gzip -9
// does (zlib's deflate at level 9), the time to write it, and, where Debian's Chromium
// can start, the slowest seek in the browser.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Bench.h"
#include "web/ReplayData.h"
#include "web/ReplayPage.h"

namespace zv::bench {

namespace {

using TClock = std::chrono::steady_clock;

void BM_ReplayPage(benchmark::State& State) {
  const TLog& Log = LargestLog();
  std::string Page;
  double Best = 1e300;
  for (auto _ : State) {
    const auto Start = TClock::now();
    Page = MakeReplayPage(Log, 8);
    Best = std::min(Best, std::chrono::duration<double>(TClock::now() - Start).count());
  }
  const std::string Text = Log.SaveToText();
  const std::string Packed = GzipCompress(Text, 9);
  SetFigure("html_bytes", static_cast<double>(Page.size()));
  SetFigure("html_log_gzip_bytes", static_cast<double>(Packed.size()));
  SetFigure("html_s", Best);
  State.counters["html_ratio"] =
      static_cast<double>(Page.size()) / static_cast<double>(Packed.size());

  // The seek in a real browser, where one starts: twenty turns spread over the game.
  const auto Dir =
      std::filesystem::temp_directory_path() / ("zuviran-bench-web-" + std::to_string(getpid()));
  std::filesystem::create_directories(Dir);
  std::ofstream(Dir / "game.html", std::ios::binary) << Page;
  std::ostringstream Job;
  Job << "{\"steps\": [{\"open\": \"file://" << (Dir / "game.html").string() << "\"}";
  for (int i = 0; i < 20; ++i) Job << ", {\"seek\": " << (i * 4999 + 17) % 10001 << "}";
  Job << "]}";
  std::ofstream(Dir / "job.json") << Job.str();
  const std::string Command = "/usr/bin/python3 '" ZUVIRAN_SOURCE_DIR "/tests/web/browser.py' '" +
                              (Dir / "job.json").string() + "' '" + (Dir / "out.json").string() +
                              "' 2>/dev/null";
  if (std::system(Command.c_str()) == 0) {
    std::string Out;
    if (std::FILE* File = std::fopen((Dir / "out.json").c_str(), "rb")) {
      char Buffer[4096];
      for (size_t n; (n = std::fread(Buffer, 1, sizeof Buffer, File)) > 0;) Out.append(Buffer, n);
      std::fclose(File);
    }
    double Slowest = 0;
    for (size_t At = Out.find("\"ms\": "); At != std::string::npos;
         At = Out.find("\"ms\": ", At + 1))
      Slowest = std::max(Slowest, std::strtod(Out.c_str() + At + 6, nullptr));
    SetFigure("html_seek_ms", Slowest);
  }
  std::filesystem::remove_all(Dir);
}
BENCHMARK(BM_ReplayPage)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace zv::bench
