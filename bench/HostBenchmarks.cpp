// The benchmarks of the player hosts: one isolated call against a bare shared-memory ping-
// pong between two processes with the same handoff, and the largest games (of trivial
// players, of the samples) isolated against the same games in this process; a Python
// player's call against a library's, and the largest game of the Python forager against
// the same game of the C forager.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Bench.h"
#include "host/HostPool.h"
#include "host/HostProtocol.h"
#include "host/HostedPlayer.h"
#include "log/Log.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/Player.h"

namespace zv::bench {

namespace {

using TClock = std::chrono::steady_clock;
using namespace zv::host;

constexpr int kBatch = 100;
constexpr int kBatches = 500;
// Where the scheduler puts the two processes (two threads of one core, two cores) changes a
// round trip severalfold: each figure is the median over rounds, each round with processes
// started afresh on the same two processors (TOnTwoProcessors).
constexpr int kRounds = 9;

// Keeps the calling thread, and the processes it starts meanwhile, on the first two
// processors it may use, so that the floor's ping-pong, the isolated call and the isolated
// game each run on the same pair and their ratios compare like with like; the machine
// stays free to place the pair's two sides on either processor.
class TOnTwoProcessors {
 public:
  TOnTwoProcessors() {
    if (sched_getaffinity(0, sizeof Saved_, &Saved_) != 0) return;
    cpu_set_t Two;
    CPU_ZERO(&Two);
    int Taken = 0;
    for (size_t Cpu = 0; Cpu < size_t{CPU_SETSIZE} && Taken < 2; ++Cpu) {
      if (CPU_ISSET(Cpu, &Saved_)) {
        CPU_SET(Cpu, &Two);
        ++Taken;
      }
    }
    Active_ = Taken == 2 && sched_setaffinity(0, sizeof Two, &Two) == 0;
  }
  ~TOnTwoProcessors() {
    if (Active_) sched_setaffinity(0, sizeof Saved_, &Saved_);
  }
  TOnTwoProcessors(const TOnTwoProcessors&) = delete;
  TOnTwoProcessors& operator=(const TOnTwoProcessors&) = delete;

 private:
  cpu_set_t Saved_{};
  bool Active_ = false;
};

double Median(std::vector<double> Values) {
  const auto Middle = Values.begin() + static_cast<std::ptrdiff_t>(Values.size() / 2);
  std::nth_element(Values.begin(), Middle, Values.end());
  return *Middle;
}

// The median of the batches' mean round trips, in microseconds, of Trip run kBatch times
// per batch.
template <typename F>
double MedianTripUs(F&& Trip) {
  std::vector<double> Means;
  Means.reserve(kBatches);
  for (int b = 0; b < kBatches; ++b) {
    const auto Begin = TClock::now();
    for (int i = 0; i < kBatch; ++i) Trip();
    Means.push_back(std::chrono::duration<double, std::micro>(TClock::now() - Begin).count() /
                    kBatch);
  }
  return Median(std::move(Means));
}

// Waits, as both sides of a host's channel do, for Word to move on from Last.
uint32_t WaitMove(std::atomic<uint32_t>& Word, std::atomic<uint32_t>& Sleeping, uint32_t Last,
                  TSpinWait& Spin, bool Judged) {
  uint32_t Now = Last;
  if (Spin.Spin([&] { return (Now = Word.load(std::memory_order_acquire)) != Last; }, Judged)) {
    return Now;
  }
  Sleeping.store(1, std::memory_order_seq_cst);
  while ((Now = Word.load(std::memory_order_seq_cst)) == Last) FutexWait(Word, Last, -1);
  Sleeping.store(0, std::memory_order_relaxed);
  return Now;
}

// The floor: a bare ping-pong between this process and a child over the channel's words,
// carrying a view there and an answer back.
// One round of the floor: a bare ping-pong between this process and a fresh child over the
// channel's words, carrying a view there and an answer back.
double PingPongRound() {
  const TOnTwoProcessors Pair;
  void* Memory =
      mmap(nullptr, sizeof(TChannel), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (Memory == MAP_FAILED) return std::nan("");
  auto* Channel = new (Memory) TChannel{};
  TSpinWait Spin(DefaultSpinNs());
  const pid_t Child = fork();
  if (Child == 0) {
    uint32_t Last = 0;
    bool Woke = false;
    for (;;) {
      Last = WaitMove(Channel->Request, Channel->HostSleeping, Last, Spin, !Woke);
      Channel->Results[0].Action.Action = Channel->Batch.First.Cells[4].Food;
      Woke = Publish(Channel->Answer, Channel->EngineSleeping, Last);
    }
  }
  uint32_t Sequence = 0;
  const double Us = MedianTripUs([&] {
    Channel->Batch.First.Cells[4].Food = static_cast<uint8_t>(Sequence);
    const bool Woke = Publish(Channel->Request, Channel->HostSleeping, ++Sequence);
    WaitMove(Channel->Answer, Channel->EngineSleeping, Sequence - 1, Spin, !Woke);
    benchmark::DoNotOptimize(Channel->Results[0].Action.Action);
  });
  kill(Child, SIGKILL);
  waitpid(Child, nullptr, 0);
  munmap(Memory, sizeof(TChannel));
  return Us;
}

void BM_PingPongFloor(benchmark::State& State) {
  double Us = 0;
  for (auto _ : State) {
    std::vector<double> Rounds;
    for (int r = 0; r < kRounds; ++r) Rounds.push_back(PingPongRound());
    Us = Median(Rounds);
  }
  State.counters["round_trip_us"] = Us;
  SetFigure("pingpong_us", Us);
}
BENCHMARK(BM_PingPongFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

// One round of the call: a fresh host of the trivial player (or File), called through
// THostedPlayer.
double IsolatedCallRound(const std::string& File = TrivialPlayerFile()) {
  const TOnTwoProcessors Pair;
  THostPool Pool(TPlayerOptions{});
  std::unique_ptr<TPlayer> Player = Pool.Load(File, 0);
  TAntView View{};
  TAntMemory Memory{};
  TAntAction Action{};
  return MedianTripUs([&] {
    Player->GetAction(View, false, &Memory, Action);
    benchmark::DoNotOptimize(Action);
  });
}

void BM_IsolatedCall(benchmark::State& State) {
  double Us = 0;
  for (auto _ : State) {
    std::vector<double> Rounds;
    for (int r = 0; r < kRounds; ++r) Rounds.push_back(IsolatedCallRound());
    Us = Median(Rounds);
  }
  State.counters["call_us"] = Us;
  SetFigure("isolated_call_us", Us);
}
BENCHMARK(BM_IsolatedCall)->Iterations(1)->Unit(benchmark::kMillisecond);

// A Python player whose get_action returns a constant, against the trivial library,
// measured alike and in alternating rounds of the same run.
void BM_PythonCall(benchmark::State& State) {
  double Us = 0, LibraryUs = 0;
  for (auto _ : State) {
    std::vector<double> Python, Library;
    for (int r = 0; r < kRounds; ++r) {
      Library.push_back(IsolatedCallRound());
      Python.push_back(IsolatedCallRound(ZUVIRAN_BENCH_PYTHON_CONSTANT));
    }
    Us = Median(Python);
    LibraryUs = Median(Library);
  }
  State.counters["call_us"] = Us;
  State.counters["library_call_us"] = LibraryUs;
  SetFigure("python_call_us", Us);
  SetFigure("python_library_call_us", LibraryUs);
}
BENCHMARK(BM_PythonCall)->Iterations(1)->Unit(benchmark::kMillisecond);

// The largest game with the trivial player (or File) on four hills, loaded by Pool; its
// seconds.
double PlayLargest(const TPlayerOptions& Options, const std::string& File = TrivialPlayerFile()) {
  TLog Log;
  TFractalFoodInitializer Food(kMapSize);
  TGame Game(&Log);
  Game.SetOptions(TGameOptions(kMapSize, kAntsPerHill, kDuration, &Food));
  THostPool Pool(Options);
  for (int32_t i = 0; i < kPlayers; ++i) Game.AddPlayer(Pool.Load(File, i));
  const auto Begin = TClock::now();
  Game.Start();
  while (!Game.IsOver()) Game.DoTurn();
  return std::chrono::duration<double>(TClock::now() - Begin).count();
}

// Where a game's time went: its seconds, the engine thread's user and system time, the
// hosts' CPU time, and the batches and futex calls of the engine's side.
struct TGameTime {
  double Seconds = 0, EngineUser = 0, EngineSystem = 0, HostsCpu = 0;
  double Handoffs = 0, FutexCalls = 0;
};

double ThreadSeconds(const timeval& Time) {
  return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_usec) * 1e-6;
}

// The largest game of Files (one per hill); hosts are shared by the seats of one file.
TGameTime PlayLargestOf(const TPlayerOptions& Options, const std::vector<std::string>& Files) {
  TLog Log;
  TFractalFoodInitializer Food(kMapSize);
  TGame Game(&Log);
  Game.SetOptions(TGameOptions(kMapSize, kAntsPerHill, kDuration, &Food));
  THostPool Pool(Options);
  for (size_t i = 0; i < Files.size(); ++i)
    Game.AddPlayer(Pool.Load(Files[i], static_cast<int32_t>(i)));
  rusage Before{}, After{};
  getrusage(RUSAGE_THREAD, &Before);
  const auto Begin = TClock::now();
  Game.Start();
  while (!Game.IsOver()) Game.DoTurn();
  TGameTime Time;
  Time.Seconds = std::chrono::duration<double>(TClock::now() - Begin).count();
  getrusage(RUSAGE_THREAD, &After);
  Time.EngineUser = ThreadSeconds(After.ru_utime) - ThreadSeconds(Before.ru_utime);
  Time.EngineSystem = ThreadSeconds(After.ru_stime) - ThreadSeconds(Before.ru_stime);
  std::set<const THost*> Seen;
  for (int32_t i = 0; i < Game.PlayerCount(); ++i) {
    const auto* Hosted = dynamic_cast<const THostedPlayer*>(&Game.GetPlayer(i));
    if (Hosted == nullptr || !Seen.insert(&Hosted->Host()).second) continue;
    Time.HostsCpu += static_cast<double>(Hosted->Host().Usage().CpuMs) * 1e-3;
    Time.Handoffs += static_cast<double>(Hosted->Host().Handoffs());
    Time.FutexCalls += static_cast<double>(Hosted->Host().FutexCalls());
  }
  return Time;
}

// Copies of File under other names, so that each gets a host of its own; removed with the
// object.
class TPlayerCopies {
 public:
  TPlayerCopies(const std::string& File, int Count) {
    Folder_ = std::filesystem::temp_directory_path() /
              ("zuviran-bench-copies-" + std::to_string(getpid()));
    std::filesystem::create_directories(Folder_);
    for (int i = 0; i < Count; ++i) {
      const auto Copy = Folder_ / ("copy" + std::to_string(i) + ".so");
      std::filesystem::copy_file(File, Copy, std::filesystem::copy_options::overwrite_existing);
      Files.push_back(Copy.string());
    }
  }
  ~TPlayerCopies() {
    std::error_code Error;
    std::filesystem::remove_all(Folder_, Error);
  }
  std::vector<std::string> Files;

 private:
  std::filesystem::path Folder_;
};

void SetGameFigures(const std::string& Name, const TGameTime& Time) {
  SetFigure(Name + "_s", Time.Seconds);
  SetFigure(Name + "_engine_user_s", Time.EngineUser);
  SetFigure(Name + "_engine_system_s", Time.EngineSystem);
  SetFigure(Name + "_hosts_cpu_s", Time.HostsCpu);
  SetFigure(Name + "_handoffs", Time.Handoffs);
  SetFigure(Name + "_futex", Time.FutexCalls);
}

// The largest game of four trivial players, isolated (four hosts) over in this process, in
// five alternating rounds on whichever processors the system gives; then the same with
// one host serving two seats twice over.
void BM_IsolatedGame(benchmark::State& State) {
  TPlayerOptions Here;
  Here.Isolated = false;
  const TPlayerOptions There;
  const TPlayerCopies Copies(TrivialPlayerFile(), 4);
  const std::vector<std::string> Two = {Copies.Files[0], Copies.Files[1], Copies.Files[0],
                                        Copies.Files[1]};
  double Worst = 0;
  TGameTime WorstHere, WorstThere;
  for (auto _ : State) {
    for (int Round = 0; Round < 5; ++Round) {
      const TGameTime H = PlayLargestOf(Here, Copies.Files);
      const TGameTime T = PlayLargestOf(There, Copies.Files);
      State.SetIterationTime(T.Seconds);
      const double Ratio = T.Seconds / H.Seconds;
      SetFigure("isolated_game_ratio_" + std::to_string(Round), Ratio);
      if (Ratio > Worst) {
        Worst = Ratio;
        WorstHere = H;
        WorstThere = T;
      }
    }
    const TGameTime H = PlayLargestOf(Here, Two);
    const TGameTime T = PlayLargestOf(There, Two);
    SetGameFigures("two_seats_isolated", T);
    SetFigure("two_seats_ratio", T.Seconds / H.Seconds);
  }
  State.counters["ratio"] = Worst;
  SetFigure("isolated_game_ratio", Worst);
  SetGameFigures("isolated_game", WorstThere);
  SetGameFigures("inprocess_game", WorstHere);
}
BENCHMARK(BM_IsolatedGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The largest game of the samples (forager, raider, walker, forager), isolated over in
// this process, the best of three alternating rounds of each.
void BM_IsolatedSamples(benchmark::State& State) {
  TPlayerOptions Here;
  Here.Isolated = false;
  const TPlayerOptions There;
  const std::string Bin = std::filesystem::path(ForagerPlayerFile()).parent_path().string();
  const std::vector<std::string> Files = {Bin + "/forager.so", Bin + "/raider.so",
                                          Bin + "/walker.so", Bin + "/forager.so"};
  TGameTime BestHere, BestThere;
  BestHere.Seconds = BestThere.Seconds = std::numeric_limits<double>::infinity();
  for (auto _ : State) {
    for (int Round = 0; Round < 3; ++Round) {
      const TGameTime H = PlayLargestOf(Here, Files);
      const TGameTime T = PlayLargestOf(There, Files);
      State.SetIterationTime(T.Seconds);
      if (H.Seconds < BestHere.Seconds) BestHere = H;
      if (T.Seconds < BestThere.Seconds) BestThere = T;
    }
  }
  State.counters["ratio"] = BestThere.Seconds / BestHere.Seconds;
  SetGameFigures("samples_isolated", BestThere);
  SetGameFigures("samples_inprocess", BestHere);
}
BENCHMARK(BM_IsolatedSamples)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The largest game with the Python forager in every seat over the same game with the C
// forager, both isolated, on the same pair of processors; the two games log alike.
void BM_PythonForager(benchmark::State& State) {
  const TPlayerOptions There;
  double Python = 0, Library = 0;
  for (auto _ : State) {
    const TOnTwoProcessors Pair;
    Library = PlayLargest(There, ForagerPlayerFile());
    Python = PlayLargest(There, ZUVIRAN_BENCH_PYTHON_FORAGER);
    State.SetIterationTime(Python);
  }
  State.counters["ratio"] = Python / Library;
  SetFigure("python_forager_s", Python);
  SetFigure("library_forager_s", Library);
}
BENCHMARK(BM_PythonForager)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The largest game with every ant noting its moves over the same game without notes, in
// this process and isolated, the best of five rounds of each (one round can run half
// again as long as the next): the sample forager (which notes what it does) against the
// same forager built without GetNote, and, as the worst case, the trivial player against
// its twin that notes every move.
void BM_NotesOverhead(benchmark::State& State) {
  TPlayerOptions Here;
  Here.Isolated = false;
  const TPlayerOptions There;
  const struct {
    const char* Name;
    std::string Silent, Noting;
  } Players[] = {{"forager", ZUVIRAN_BENCH_FORAGER_SILENT, ForagerPlayerFile()},
                 {"trivial", TrivialPlayerFile(), ZUVIRAN_BENCH_NOTING}};
  double Best[2][2][2];  // player, mode, noting
  for (auto& Player : Best)
    for (auto& Mode : Player)
      for (double& s : Mode) s = std::numeric_limits<double>::infinity();
  for (auto _ : State) {
    for (int p = 0; p < 2; ++p) {
      for (int Mode = 0; Mode < 2; ++Mode) {
        // Isolated, both games on the same pair of processors, as the isolated game's
        // figure; in this process on whichever processor the system gives.
        std::optional<TOnTwoProcessors> Pair;
        if (Mode == 1) Pair.emplace();
        const TPlayerOptions& Options = Mode == 0 ? Here : There;
        Best[p][Mode][0] = std::min(Best[p][Mode][0], PlayLargest(Options, Players[p].Silent));
        Best[p][Mode][1] = std::min(Best[p][Mode][1], PlayLargest(Options, Players[p].Noting));
      }
    }
  }
  for (int p = 0; p < 2; ++p) {
    const std::string Name = Players[p].Name;
    State.counters[Name + "_inprocess_ratio"] = Best[p][0][1] / Best[p][0][0];
    State.counters[Name + "_isolated_ratio"] = Best[p][1][1] / Best[p][1][0];
    SetFigure("notes_" + Name + "_inprocess_s", Best[p][0][1]);
    SetFigure("silent_" + Name + "_inprocess_s", Best[p][0][0]);
    SetFigure("notes_" + Name + "_isolated_s", Best[p][1][1]);
    SetFigure("silent_" + Name + "_isolated_s", Best[p][1][0]);
  }
}
BENCHMARK(BM_NotesOverhead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

}  // namespace zv::bench
