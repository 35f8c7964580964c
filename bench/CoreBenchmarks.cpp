// The benchmarks of the Qt-free core: the engine, the fault guard, the log file and the
// headless mirror.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Bench.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "sim/FaultGuard.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/Player.h"
#include "sim/WorldMirror.h"

namespace zv::bench {

namespace {

using TClock = std::chrono::steady_clock;

// The clock is a steady one, so a change of the system time during a run cannot stretch or shrink
// the interval.
double SecondsSince(TClock::time_point Begin) {
  return std::chrono::duration<double>(TClock::now() - Begin).count();
}

// The best of the iterations: the run least disturbed by the rest of the machine.
struct TBest {
  // Infinity lets the first Take win whatever its value. If no iteration got as far as Take, rates
  // divided by it come out as 0 and times per call as infinity.
  double Seconds = std::numeric_limits<double>::infinity();
  void Take(double s) { Seconds = std::min(Seconds, s); }
};

// Written by BM_EngineTrivial and read by BM_EngineFloor, so that both figures stand for the same
// number of calls. Zero means that no trivial game has been played yet.
int64_t TrivialSteps = 0;

// ---- Engine

void BM_EngineTrivial(benchmark::State& State) {
  TBest Best;
  for (auto _ : State) {
    TPlayedGame Game = PlayLargestGame(TrivialPlayerFile());
    // The game brings its own time with it, so whatever PlayLargestGame does outside that time is
    // not counted.
    State.SetIterationTime(Game.Seconds);
    Best.Take(Game.Seconds);
    TrivialSteps = Game.Steps;
    // The iteration's time is already set; the pause keeps the freeing of the log out of the
    // processor time the library measures for itself.
    State.PauseTiming();
    Game.Log.reset();
    State.ResumeTiming();
  }
  State.counters["steps"] = static_cast<double>(TrivialSteps);
  // The steps of the last game over the time of the fastest: 1,000,000 steps with a best of 0.5 s
  // give 2,000,000 steps per second.
  State.counters["steps_per_s"] = static_cast<double>(TrivialSteps) / Best.Seconds;
  SetFigure("engine_s", Best.Seconds);
  SetFigure("engine_steps", static_cast<double>(TrivialSteps));
}
// With UseManualTime the library reports the seconds handed to SetIterationTime, so each completed
// iteration has to set them. The fixed count keeps the library from choosing how often to repeat a
// long game.
BENCHMARK(BM_EngineTrivial)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor of the engine: as many GetAction calls as the game made, through TPlayer (the
// copy of the view, the preset answer, the guard), on one view built beforehand.
void BM_EngineFloor(benchmark::State& State) {
  // Needed when a filter runs this benchmark without BM_EngineTrivial: the count then comes from a
  // game played here, outside the timed loop.
  if (TrivialSteps == 0) TrivialSteps = PlayLargestGame(TrivialPlayerFile()).Steps;
  TInProcessPlayer Player(TrivialPlayerFile());
  TAntView View{};
  View.Cells[ZV_HERE].OwnHill = 1;
  TAntMemory Memory{};
  TAntAction Action{};
  TBest Best;
  for (auto _ : State) {
    const auto Begin = TClock::now();
    for (int64_t i = 0; i < TrivialSteps; ++i) {
      Player.GetAction(View, false, &Memory, Action);
      // Makes the compiler treat the answer as used, so that the work of producing it cannot be
      // dropped.
      benchmark::DoNotOptimize(Action);
    }
    const double s = SecondsSince(Begin);
    State.SetIterationTime(s);
    Best.Take(s);
  }
  State.counters["calls_per_s"] = static_cast<double>(TrivialSteps) / Best.Seconds;
  SetFigure("engine_floor_s", Best.Seconds);
}
BENCHMARK(BM_EngineFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The parts of a step beside the call, for the summary's account of the engine: the view
// of one ant (the 200 ants of a trivial game, all at home), and one event appended to a log.
void BM_EngineView(benchmark::State& State) {
  // The game is given pointers to Log and Food; declared before it, they are destroyed after it.
  TLog Log;
  TFractalFoodInitializer Food(kMapSize);
  TGame Game(&Log);
  Game.SetOptions(TGameOptions(kMapSize, kAntsPerHill, 4 * kAntsPerHill, &Food));
  for (int32_t i = 0; i < kPlayers; ++i)
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(TrivialPlayerFile()));
  Game.Start();
  while (!Game.IsOver()) Game.DoTurn();
  // A reference into the finished game's state, so Game has to outlive the loop below. Playing the
  // game is mere preparation and is not timed.
  const TGameState& World = *Game.State();
  TAntView View{};
  TBest Best;
  constexpr int kRounds = 5000;
  for (auto _ : State) {
    const auto Begin = TClock::now();
    for (int Round = 0; Round < kRounds; ++Round) {
      for (int32_t i = 0; i < World.AntCount(); ++i) {
        BuildAntView(World, World.GetAnt(i), View);
        benchmark::DoNotOptimize(View);
      }
    }
    const double s = SecondsSince(Begin);
    State.SetIterationTime(s);
    Best.Take(s);
  }
  // One iteration builds kRounds views of each ant: with 200 ants that is 5000 * 200 = 1,000,000
  // views, so a best of 0.05 s means 50 ns a view.
  SetFigure("view_ns", Best.Seconds * 1e9 / (kRounds * World.AntCount()));
}
BENCHMARK(BM_EngineView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Each iteration fills a new, empty log with 2^21 = 2,097,152 events, so the figure holds the
// allocation of each event and the growth of the log as well as the append itself.
void BM_LogAdd(benchmark::State& State) {
  TBest Best;
  constexpr int32_t kEvents = 1 << 21;
  for (auto _ : State) {
    auto Log = std::make_unique<TLog>();
    const auto Begin = TClock::now();
    // The mask keeps the event's argument between 0 and 255 however far i runs: event 256 gets 0
    // again.
    for (int32_t i = 0; i < kEvents; ++i) Log->Add(std::make_unique<TPutEvent>(i & 255));
    const double s = SecondsSince(Begin);
    State.SetIterationTime(s);
    Best.Take(s);
    State.PauseTiming();
    Log.reset();
    State.ResumeTiming();
  }
  SetFigure("log_add_ns", Best.Seconds * 1e9 / kEvents);
}
BENCHMARK(BM_LogAdd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A single game, so the figures are set inside the loop and there is no best to choose.
void BM_EngineForager(benchmark::State& State) {
  for (auto _ : State) {
    TPlayedGame Game = PlayLargestGame(ForagerPlayerFile());
    State.SetIterationTime(Game.Seconds);
    State.counters["steps"] = static_cast<double>(Game.Steps);
    // Has to be read before the log is moved away below, which leaves Game.Log null.
    State.counters["events"] = Game.Log->EventCount();
    SetFigure("engine_forager_s", Game.Seconds);
    SetFigure("engine_forager_steps", static_cast<double>(Game.Steps));
    State.PauseTiming();
    // The log is handed over here instead of being destroyed as in BM_EngineTrivial.
    KeepLargestLog(std::move(Game.Log));
    State.ResumeTiming();
  }
}
BENCHMARK(BM_EngineForager)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Fault guard

constexpr int kCallsPerRound = 1 << 20;

// Called through a pointer the compiler cannot see through, as a player's export is.
__attribute__((noinline)) void Target(TAntAction* Action) {
  // Gives the body something the compiler must keep, so that a call to it is not seen as having no
  // effect.
  benchmark::DoNotOptimize(Action);
}
// The pointer itself is volatile, so it is loaded anew for each call and the compiler cannot
// assume that it still holds Target.
void (*volatile TargetPointer)(TAntAction*) = Target;

// The baseline for BM_GuardedCall: same target, same count, same loop, so the difference of the
// two figures is the price of the guard. A best of 2 ms over 2^20 calls is about 1.9 ns a call,
// loop and pointer load included.
void BM_BareCall(benchmark::State& State) {
  TAntAction Action{};
  TBest Best;
  for (auto _ : State) {
    const auto Begin = TClock::now();
    for (int i = 0; i < kCallsPerRound; ++i) TargetPointer(&Action);
    const double s = SecondsSince(Begin);
    State.SetIterationTime(s);
    Best.Take(s);
  }
  State.SetItemsProcessed(State.iterations() * kCallsPerRound);
  SetFigure("bare_call_ns", Best.Seconds * 1e9 / kCallsPerRound);
}
BENCHMARK(BM_BareCall)->UseManualTime()->Iterations(50);

void BM_GuardedCall(benchmark::State& State) {
  // Done once ahead of the loop, so the installation is not part of the cost per call.
  TFaultGuard::Install();
  TAntAction Action{};
  TBest Best;
  for (auto _ : State) {
    const auto Begin = TClock::now();
    for (int i = 0; i < kCallsPerRound; ++i) {
      // Copied from the volatile pointer once per call, as the bare loop loads it, so that both
      // loops pay for the same load.
      auto* Proc = TargetPointer;
      TFaultGuard::Call([&] { Proc(&Action); });
    }
    const double s = SecondsSince(Begin);
    State.SetIterationTime(s);
    Best.Take(s);
  }
  State.SetItemsProcessed(State.iterations() * kCallsPerRound);
  SetFigure("guarded_call_ns", Best.Seconds * 1e9 / kCallsPerRound);
}
BENCHMARK(BM_GuardedCall)->UseManualTime()->Iterations(50);

// ---- Log file

std::string BenchFile(const char* Suffix) {
  // The name extends that of the largest log's file, which puts the scratch file in the same
  // directory.
  return LargestLogFile() + Suffix;
}

// The size is the position after a seek to the end. A file that cannot be opened counts as 0
// bytes, which turns the rates computed from it into 0.
int64_t FileSize(const std::string& Name) {
  std::FILE* File = std::fopen(Name.c_str(), "rb");
  if (!File) return 0;
  std::fseek(File, 0, SEEK_END);
  const long Size = std::ftell(File);
  std::fclose(File);
  return Size;
}

std::string ReadWholeFile(const std::string& Name) {
  std::string Text(static_cast<size_t>(FileSize(Name)), '\0');
  std::FILE* File = std::fopen(Name.c_str(), "rb");
  if (File) {
    const size_t Read = std::fread(Text.data(), 1, Text.size(), File);
    // Cuts the text to what was really read, should the file give fewer bytes than its size
    // promised.
    Text.resize(Read);
    std::fclose(File);
  }
  return Text;
}

void BM_Save(benchmark::State& State) {
  // Fetched before the loop, so that any work of providing the log stays out of the timing.
  const TLog& Log = LargestLog();
  const std::string Name = BenchFile(".save");
  TBest Best;
  for (auto _ : State) {
    const auto Begin = TClock::now();
    Log.SaveToFile(Name);
    const double s = SecondsSince(Begin);
    State.SetIterationTime(s);
    Best.Take(s);
  }
  // The size has to be taken before the file is removed. Each iteration saves under the same name,
  // so this is the size of one save, not of ten.
  const double Bytes = static_cast<double>(FileSize(Name));
  std::remove(Name.c_str());
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Bytes));
  SetFigure("save_mb_per_s", Bytes / 1e6 / Best.Seconds);
  SetFigure("log_bytes", Bytes);
  SetFigure("log_events", Log.EventCount());
  SetFigure("save_stall_ms", static_cast<double>(Log.LongestSaveLockNanoseconds()) / 1e6);
}
BENCHMARK(BM_Save)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Saving to the null device: what the lines cost to format, without the file system.
void BM_SaveFormatting(benchmark::State& State) {
  const TLog& Log = LargestLog();
  // The null device keeps nothing to measure, so the byte count is that of the largest log's own
  // file.
  const auto Bytes = static_cast<double>(FileSize(LargestLogFile()));
  TBest Best;
  for (auto _ : State) {
    const auto Begin = TClock::now();
    Log.SaveToFile("/dev/null");
    const double s = SecondsSince(Begin);
    State.SetIterationTime(s);
    Best.Take(s);
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Bytes));
  SetFigure("save_text_mb_per_s", Bytes / 1e6 / Best.Seconds);
}
BENCHMARK(BM_SaveFormatting)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor of saving: the same bytes written with one fwrite.
void BM_SaveFloor(benchmark::State& State) {
  const std::string Text = ReadWholeFile(LargestLogFile());
  const std::string Name = BenchFile(".fwrite");
  TBest Best;
  for (auto _ : State) {
    const auto Begin = TClock::now();
    std::FILE* File = std::fopen(Name.c_str(), "wb");
    // A short write counts as a failure too. After SkipWithError the loop has to be left at once,
    // and the file is closed first if it was opened.
    if (!File || std::fwrite(Text.data(), 1, Text.size(), File) != Text.size()) {
      State.SkipWithError("fwrite failed");
      if (File) std::fclose(File);
      break;
    }
    // Closing belongs to the timed part, since it flushes whatever the stream still buffers.
    std::fclose(File);
    const double s = SecondsSince(Begin);
    State.SetIterationTime(s);
    Best.Take(s);
  }
  std::remove(Name.c_str());
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Text.size()));
  SetFigure("save_floor_mb_per_s", static_cast<double>(Text.size()) / 1e6 / Best.Seconds);
}
BENCHMARK(BM_SaveFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Load(benchmark::State& State) {
  const std::string& Name = LargestLogFile();
  const double Bytes = static_cast<double>(FileSize(Name));
  TBest Best;
  for (auto _ : State) {
    // The empty log is created before the clock starts and destroyed after it stops, so only the
    // load is timed.
    auto Log = std::make_unique<TLog>();
    const auto Begin = TClock::now();
    Log->LoadFromFile(Name);
    const double s = SecondsSince(Begin);
    State.SetIterationTime(s);
    Best.Take(s);
    State.PauseTiming();
    Log.reset();
    State.ResumeTiming();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Bytes));
  SetFigure("load_mb_per_s", Bytes / 1e6 / Best.Seconds);
}
BENCHMARK(BM_Load)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor of loading: the same file read in the loader's pieces, its lines counted.
void BM_LoadFloor(benchmark::State& State) {
  const std::string& Name = LargestLogFile();
  std::vector<char> Buffer(TLog::kBufferSize);
  int64_t Lines = 0, Bytes = 0;
  TBest Best;
  for (auto _ : State) {
    const auto Begin = TClock::now();
    std::FILE* File = std::fopen(Name.c_str(), "rb");
    if (!File) {
      State.SkipWithError("fopen failed");
      break;
    }
    // Without the stream's own buffer the bytes go straight into Buffer, which spares a second
    // copy. It has to be set before the first read.
    std::setvbuf(File, nullptr, _IONBF, 0);
    // Cleared for each pass, so that the totals after the loop are those of one reading; the bytes
    // are multiplied by the iterations later.
    Lines = Bytes = 0;
    for (;;) {
      const size_t Read = std::fread(Buffer.data(), 1, Buffer.size(), File);
      if (Read == 0) break;
      Bytes += static_cast<int64_t>(Read);
      // Counts only the bytes just read: a shorter last piece leaves old bytes, newlines among
      // them, behind it in the buffer.
      Lines += std::count(Buffer.data(), Buffer.data() + Read, '\n');
    }
    std::fclose(File);
    benchmark::DoNotOptimize(Lines);
    const double s = SecondsSince(Begin);
    State.SetIterationTime(s);
    Best.Take(s);
  }
  State.counters["lines"] = static_cast<double>(Lines);
  State.SetBytesProcessed(State.iterations() * Bytes);
  SetFigure("load_floor_mb_per_s", static_cast<double>(Bytes) / 1e6 / Best.Seconds);
}
BENCHMARK(BM_LoadFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- Mirror

// The headless mirror's observer: told everything, draws nothing.
class TNoDrawing final : public IMirrorObserver {
 public:
  // Keeps the point in use, so that the mirror's work of reporting it is not optimised away.
  void CellChanged(TPoint P) override { benchmark::DoNotOptimize(P); }
  void LabelsChanged() override {}
  void LayoutChanged() override {}
  void TurnEnding() override {}
  void TurnEnded() override {}
  void GameEnded() override {}
};

// As the replay applies a log: each event fetched from the log and applied in turn.
void BM_Mirror(benchmark::State& State) {
  const TLog& Log = LargestLog();
  const int32_t Count = Log.EventCount();
  TNoDrawing Observer;
  TBest Best;
  for (auto _ : State) {
    TWorldMirror Mirror(&Observer);
    const auto Begin = TClock::now();
    // The order matters: each event changes the world that the ones before it have built up, so
    // the replay starts at 0 and skips none.
    for (int32_t i = 0; i < Count; ++i) Log.GetEvent(i)->Apply(Mirror);
    const double s = SecondsSince(Begin);
    State.SetIterationTime(s);
    Best.Take(s);
    State.PauseTiming();
    // Empties the mirror while the timer is paused, leaving little for the destructor at the end
    // of the iteration.
    Mirror.Reset();
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * Count);
  SetFigure("mirror_events_per_s", Count / Best.Seconds);
}
BENCHMARK(BM_Mirror)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- Memory over many games

int64_t Resident() {
  std::FILE* Statm = std::fopen("/proc/self/statm", "r");
  long long Size = 0, Pages = 0;
  if (Statm) {
    // The second field is the resident size in pages; 25,000 pages of 4096 bytes give 102,400,000
    // bytes. If the file cannot be opened or parsed, the result is 0.
    if (std::fscanf(Statm, "%lld %lld", &Size, &Pages) != 2) Pages = 0;
    std::fclose(Statm);
  }
  return Pages * sysconf(_SC_PAGESIZE);
}

// Ten largest games in a row, as the window plays them: the last game's log destroyed on
// this thread first, then the next game played and saved on a game thread of its own.
// Resident memory is taken after each game, its log still alive.
void BM_ManyGames(benchmark::State& State) {
  const std::string Name = BenchFile(".many");
  std::vector<double> After;
  double Released = 0;
  for (auto _ : State) {
    std::unique_ptr<TLog> Log;
    for (int Game = 0; Game < 10; ++Game) {
      Log.reset();
      // Joined at once, so the references to Log and Name stay valid and the two threads never
      // touch the log at the same time.
      std::thread([&] {
        Log = PlayLargestGame(TrivialPlayerFile()).Log;
        Log->SaveToFile(Name);
      }).join();
      After.push_back(static_cast<double>(Resident()));
      if (std::getenv("ZUVIRAN_BENCH_VERBOSE"))
        std::fprintf(stderr, "game %d: resident %.1f MB\n", Game + 1, After.back() / 1e6);
    }
    Log.reset();
    // Taken with no game's log left. It can still lie above the memory in use, since an allocator
    // may keep freed pages.
    Released = static_cast<double>(Resident());
  }
  std::remove(Name.c_str());
  State.counters["rss_first_mb"] = After.front() / 1e6;
  State.counters["rss_tenth_mb"] = After.back() / 1e6;
  // The tenth game's memory over the first's: 1 means no growth, and 120 MB after 100 MB gives
  // 1.2. The one iteration guarantees that After is not empty.
  SetFigure("rss_growth", After.back() / After.front());
  SetFigure("rss_first_mb", After.front() / 1e6);
  SetFigure("rss_released_mb", Released / 1e6);
}
BENCHMARK(BM_ManyGames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace zv::bench
