// The tournament's use of the machine: a 48-game tournament of the sample players, isolated
// as by default, played with one game at a time and with as many at once as there are
// cores (and the same with the players in the games' processes, beside it), against the floor
// of the same machine in the same run: J copies of a CPU-bound loop against one copy.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Bench.h"

namespace zv::bench {

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

int Cores() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The processor time of the processes RunQuietly waited for (and of theirs), user and
// system, since the last call.
struct TChildTime {
  double User = 0, System = 0;
};
TChildTime ChildTimeSince() {
  static TChildTime Last;
  rusage Usage{};
  getrusage(RUSAGE_CHILDREN, &Usage);
  const auto Seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  const TChildTime Now{Seconds(Usage.ru_utime), Seconds(Usage.ru_stime)};
  const TChildTime Spent{Now.User - Last.User, Now.System - Last.System};
  Last = Now;
  return Spent;
}

// Runs Argv with its output discarded; its exit code, or -1.
int RunQuietly(const std::vector<std::string>& Argv) {
  std::vector<char*> Args;
  for (const std::string& a : Argv) Args.push_back(const_cast<char*>(a.c_str()));
  Args.push_back(nullptr);
  const pid_t Pid = fork();
  if (Pid == 0) {
    const int Null = open("/dev/null", O_WRONLY);
    dup2(Null, 1);
    dup2(Null, 2);
    execv(Args[0], Args.data());
    _exit(127);
  }
  int Status = 0;
  if (Pid < 0 || waitpid(Pid, &Status, 0) != Pid) return -1;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// 3 sample players, 3 rotations of their one group, 2 sizes, 2 maps, 4 rounds: 48 games,
// the players isolated (the tournament's default: J games of four processes each, more
// processes than cores) or, with InProcess, in the games' own processes.
double TournamentSeconds(int Jobs, bool InProcess, TChildTime* Time = nullptr) {
  const fs::path Dir =
      fs::temp_directory_path() /
      ("zuviran-bench-tournament-" + std::to_string(getpid()) + "-" + std::to_string(Jobs));
  std::vector<std::string> Argv = {
      ZUVIRAN_BENCH_CLI, "tournament", "--size", "41",       "--size",   "51",
      "--map",           "random:1",   "--map",  "random:2", "--rounds", "4",
      "--turns",         "3000",       "--ants", "30",       "--jobs",   std::to_string(Jobs),
      "--out",           Dir.string()};
  if (InProcess) Argv.push_back("--in-process");
  fs::remove_all(Dir);
  const std::string Bin = ZUVIRAN_BENCH_BIN;
  for (const char* Player : {"/forager.so", "/raider.so", "/walker.so"})
    Argv.push_back(Bin + Player);
  ChildTimeSince();
  const auto Begin = TClock::now();
  const int Code = RunQuietly(Argv);
  const double Seconds = std::chrono::duration<double>(TClock::now() - Begin).count();
  if (Time != nullptr) *Time = ChildTimeSince();
  fs::remove_all(Dir);
  return Code == 0 ? Seconds : -1;
}

// Copies processes, each spinning through the same fixed amount of arithmetic.
double LoopSeconds(int Copies, uint64_t Rounds) {
  const auto Begin = TClock::now();
  std::vector<pid_t> Children;
  for (int i = 0; i < Copies; ++i) {
    const pid_t Pid = fork();
    if (Pid == 0) {
      uint64_t x = 88172645463325252ull;
      for (uint64_t r = 0; r < Rounds; ++r) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
      }
      _exit(static_cast<int>(x & 1));
    }
    Children.push_back(Pid);
  }
  for (const pid_t Pid : Children) waitpid(Pid, nullptr, 0);
  return std::chrono::duration<double>(TClock::now() - Begin).count();
}

void BM_TournamentSpeedup(benchmark::State& State) {
  const int J = Cores();
  double Serial = 0, Parallel = 0, SerialHere = 0, ParallelHere = 0;
  // Each figure is the best of three, taken in turns, so that the rest of the machine
  // disturbs the tournament and its floor alike and as little as it can.
  const auto Best = [](double a, double b) { return a <= 0 ? b : std::min(a, b); };
  double One = 0, Many = 0;
  for (auto _ : State) {
    for (int Round = 0; Round < 3; ++Round) {
      const double s = TournamentSeconds(1, false), p = TournamentSeconds(J, false);
      // The trusted players' figure beside it, once: the runner's share alone.
      const double sh = Round == 0 ? TournamentSeconds(1, true) : SerialHere;
      const double ph = Round == 0 ? TournamentSeconds(J, true) : ParallelHere;
      if (s <= 0 || p <= 0 || sh <= 0 || ph <= 0) {
        State.SkipWithError("the tournament failed");
        return;
      }
      Serial = Best(Serial, s);
      Parallel = Best(Parallel, p);
      SerialHere = sh;
      ParallelHere = ph;
      const uint64_t Rounds = 300000000ull;  // about half a second, as long as a few games
      One = Best(One, LoopSeconds(1, Rounds));
      Many = Best(Many, LoopSeconds(J, Rounds));
    }
  }
  const double Speedup = Serial / Parallel, Floor = J * One / Many;
  State.counters["jobs"] = J;
  State.counters["serial_games_per_s"] = 48 / Serial;
  State.counters["parallel_games_per_s"] = 48 / Parallel;
  State.counters["speedup"] = Speedup;
  State.counters["floor"] = Floor;
  SetFigure("tournament_speedup", Speedup);
  SetFigure("tournament_floor", Floor);
  SetFigure("tournament_jobs", J);
  SetFigure("tournament_serial_gps", 48 / Serial);
  SetFigure("tournament_parallel_gps", 48 / Parallel);
  SetFigure("tournament_inprocess_speedup", SerialHere / ParallelHere);
}
BENCHMARK(BM_TournamentSpeedup)->Iterations(1)->Unit(benchmark::kSecond);

// The tournament at min(15, cores) jobs with the players isolated over the same with the
// players in the games' processes, the best of three alternating runs of each, and the
// kernel's share of the isolated games' processor time.
void BM_TournamentIsolation(benchmark::State& State) {
  const int J = std::min(15, Cores());
  double Isolated = 0, Here = 0;
  TChildTime Time;
  const auto Best = [](double a, double b) { return a <= 0 ? b : std::min(a, b); };
  for (auto _ : State) {
    for (int Round = 0; Round < 3; ++Round) {
      TChildTime Spent;
      const double t = TournamentSeconds(J, false, &Spent);
      const double h = TournamentSeconds(J, true);
      if (t <= 0 || h <= 0) {
        State.SkipWithError("the tournament failed");
        return;
      }
      if (Isolated <= 0 || t < Isolated) Time = Spent;
      Isolated = Best(Isolated, t);
      Here = Best(Here, h);
    }
  }
  State.counters["ratio"] = Isolated / Here;
  SetFigure("tournament_isolation_ratio", Isolated / Here);
  SetFigure("tournament_isolation_jobs", J);
  SetFigure("tournament_isolated_s", Isolated);
  SetFigure("tournament_inprocess_s", Here);
  SetFigure("tournament_isolated_user_s", Time.User);
  SetFigure("tournament_isolated_system_s", Time.System);
}
BENCHMARK(BM_TournamentIsolation)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

}  // namespace zv::bench
