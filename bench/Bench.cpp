// The benchmarks' program: Google Benchmark's own table, then one line per figure with its
// target and, where there is one, its ratio to the floor measured in the same run. Run
// with --zuviran-memory FILE it only loads FILE and prints what the load cost in memory:
// the main run starts itself that way to measure a loaded log in a process whose event
// pool holds no freed events yet, which a later load would reuse without growing.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Bench.h"
#include "base/Format.h"
#include "log/GameEvents.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/Player.h"

#ifdef ZUVIRAN_BENCH_VIEW
#include <QApplication>
#endif

namespace zv::bench {

namespace {

std::map<std::string, double>& Figures() {
  static std::map<std::string, double> Values;
  return Values;
}

std::unique_ptr<TLog>& KeptLog() {
  static std::unique_ptr<TLog> Log;
  return Log;
}

std::string& KeptFile() {
  static std::string Name;
  return Name;
}

void RemoveKeptFile() {
  if (!KeptFile().empty()) std::remove(KeptFile().c_str());
}

}  // namespace

std::string TrivialPlayerFile() {
  return ZUVIRAN_BENCH_TRIVIAL;
}

std::string ForagerPlayerFile() {
  return ZUVIRAN_BENCH_FORAGER;
}

TPlayedGame PlayLargestGame(const std::string& PlayerFile) {
  TPlayedGame Played;
  Played.Log = std::make_unique<TLog>();
  TFractalFoodInitializer Food(kMapSize);
  TGame Game(Played.Log.get());
  Game.SetOptions(TGameOptions(kMapSize, kAntsPerHill, kDuration, &Food));
  for (int32_t i = 0; i < kPlayers; ++i)
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(PlayerFile));
  const auto Begin = std::chrono::steady_clock::now();
  Game.Start();
  while (!Game.IsOver()) Game.DoTurn();
  Played.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Begin).count();
  // Every step of an active ant ends in exactly one action event (a failed call in a put),
  // and a stunned ant's step in none: the action events count the GetAction calls.
  const TLog& Log = *Played.Log;
  for (int32_t i = 0; i < Log.EventCount(); ++i) {
    switch (Log.GetEvent(i)->Kind()) {
      case TEventKind::Move:
      case TEventKind::Bite:
      case TEventKind::Get:
      case TEventKind::Put:
        ++Played.Steps;
        break;
      default:
        break;
    }
  }
  return Played;
}

const TLog& LargestLog() {
  if (!KeptLog()) KeepLargestLog(PlayLargestGame(ForagerPlayerFile()).Log);
  return *KeptLog();
}

void KeepLargestLog(std::unique_ptr<TLog> Log) {
  if (!KeptLog()) KeptLog() = std::move(Log);
}

const std::string& LargestLogFile() {
  if (KeptFile().empty()) {
    const auto Folder = std::filesystem::temp_directory_path();
    const std::string Name =
        (Folder / ("zuviran-bench-" + std::to_string(getpid()) + ".log")).string();
    LargestLog().SaveToFile(Name);
    KeptFile() = Name;
    std::atexit(RemoveKeptFile);
  }
  return KeptFile();
}

void SetFigure(const std::string& Name, double Value) {
  Figures()[Name] = Value;
}

namespace {

// ---- Memory of a loaded log, measured in a fresh process

int64_t ResidentBytes() {
  std::ifstream Statm("/proc/self/statm");
  int64_t Size = 0, Resident = 0;
  Statm >> Size >> Resident;
  return Resident * sysconf(_SC_PAGESIZE);
}

int64_t AllocatedBytes() {
  const struct mallinfo2 Info = mallinfo2();
  return static_cast<int64_t>(Info.uordblks + Info.hblkhd);
}

int MeasureMemory(const char* FileName) {
  const int64_t Resident = ResidentBytes(), Allocated = AllocatedBytes();
  auto Log = std::make_unique<TLog>();
  Log->LoadFromFile(FileName);
  std::printf("%lld %lld %d\n", static_cast<long long>(ResidentBytes() - Resident),
              static_cast<long long>(AllocatedBytes() - Allocated), Log->EventCount());
  return 0;
}

void BM_LoadedMemory(benchmark::State& State) {
  const std::string& Name = LargestLogFile();
  // The shell would read /proc/self/exe as itself: name this program by its real path.
  std::error_code Ignored;
  const std::string Self = std::filesystem::read_symlink("/proc/self/exe", Ignored).string();
  const std::string Command = "'" + Self + "' --zuviran-memory '" + Name + "'";
  long long Resident = 0, Allocated = 0;
  int Events = 0;
  for (auto _ : State) {
    std::FILE* Child = popen(Command.c_str(), "r");
    if (!Child || std::fscanf(Child, "%lld %lld %d", &Resident, &Allocated, &Events) != 3 ||
        Events <= 0) {
      if (Child) pclose(Child);
      State.SkipWithError("the memory measurement failed");
      return;
    }
    pclose(Child);
  }
  State.counters["rss_bytes_per_event"] = static_cast<double>(Resident) / Events;
  State.counters["malloc_bytes_per_event"] = static_cast<double>(Allocated) / Events;
  SetFigure("bytes_per_event", static_cast<double>(Resident) / Events);
  SetFigure("malloc_bytes_per_event", static_cast<double>(Allocated) / Events);
}
BENCHMARK(BM_LoadedMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The summary

bool Has(const char* Name) {
  return Figures().count(Name) != 0;
}

double Get(const char* Name) {
  return Figures().at(Name);
}

const char* Verdict(bool Met) {
  return Met ? "ok" : "MISSED";
}

// Three significant digits, and a whole number, for the summary's texts.
std::string Fixed(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.3g", Value);
  return Text;
}
std::string Whole(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.0f", Value);
  return Text;
}

void PrintSummary() {
  std::printf("\n");
  if (Has("engine_s") && Has("engine_steps")) {
    const double Rate = Get("engine_steps") / Get("engine_s");
    if (Has("engine_floor_s")) {
      const double Ratio = Get("engine_s") / Get("engine_floor_s");
      std::printf("engine_steps_per_s %.3g (target >= 1e7, floor ratio %.2f <= 2; %.0f steps) %s\n",
                  Rate, Ratio, Get("engine_steps"), Verdict(Rate >= 1e7 && Ratio <= 2));
    } else {
      std::printf("engine_steps_per_s %.3g (target >= 1e7) %s\n", Rate, Verdict(Rate >= 1e7));
    }
  }
  if (Has("engine_s") && Has("engine_floor_s") && Has("view_ns") && Has("log_add_ns")) {
    const double Steps = Get("engine_steps");
    std::printf(
        "engine_step_ns %.1f: the call %.1f, the view %.1f, the event's append %.1f, "
        "the rest %.1f\n",
        Get("engine_s") * 1e9 / Steps, Get("engine_floor_s") * 1e9 / Steps, Get("view_ns"),
        Get("log_add_ns"),
        (Get("engine_s") - Get("engine_floor_s")) * 1e9 / Steps - Get("view_ns") -
            Get("log_add_ns"));
  }
  if (Has("engine_forager_s")) {
    std::printf("engine_forager_s %.3g (report; %.0f steps, %.3g steps per s)\n",
                Get("engine_forager_s"), Get("engine_forager_steps"),
                Get("engine_forager_steps") / Get("engine_forager_s"));
  }
  if (Has("guarded_call_ns") && Has("bare_call_ns")) {
    const double Over = Get("guarded_call_ns") - Get("bare_call_ns");
    std::printf("guard_ns_per_call %.2f (target <= 10 over a bare indirect call of %.2f ns) %s\n",
                Over, Get("bare_call_ns"), Verdict(Over <= 10));
  }
  if (Has("log_events")) {
    std::printf("largest_log %.0f events, %.0f bytes (forager game)\n", Get("log_events"),
                Get("log_bytes"));
  }
  if (Has("save_mb_per_s")) {
    const double Rate = Get("save_mb_per_s");
    if (Has("save_floor_mb_per_s")) {
      const double Ratio = Get("save_floor_mb_per_s") / Rate;
      std::printf(
          "save_mb_per_s %.0f (target >= 400, floor ratio %.2f <= 2; fwrite %.0f, "
          "formatting alone %.0f) %s\n",
          Rate, Ratio, Get("save_floor_mb_per_s"),
          Has("save_text_mb_per_s") ? Get("save_text_mb_per_s") : std::nan(""),
          Verdict(Rate >= 400 && Ratio <= 2));
    } else {
      std::printf("save_mb_per_s %.0f (target >= 400) %s\n", Rate, Verdict(Rate >= 400));
    }
  }
  if (Has("load_mb_per_s")) {
    const double Rate = Get("load_mb_per_s");
    if (Has("load_floor_mb_per_s")) {
      const double Ratio = Get("load_floor_mb_per_s") / Rate;
      std::printf(
          "load_mb_per_s %.0f (target >= 250, floor ratio %.2f <= 4; read and count "
          "lines %.0f) %s\n",
          Rate, Ratio, Get("load_floor_mb_per_s"), Verdict(Rate >= 250 && Ratio <= 4));
    } else {
      std::printf("load_mb_per_s %.0f (target >= 250) %s\n", Rate, Verdict(Rate >= 250));
    }
  }
  if (Has("bytes_per_event")) {
    const double Bytes = Get("bytes_per_event");
    std::printf(
        "bytes_per_event %.1f (target <= 32; resident growth of a fresh process, "
        "%.1f allocated by malloc) %s\n",
        Bytes, Get("malloc_bytes_per_event"), Verdict(Bytes <= 32));
  }
  if (Has("save_stall_ms")) {
    const double Ms = Get("save_stall_ms");
    std::printf(
        "save_stall_ms %.4f (target <= 1; the longest the saver held the log's lock while "
        "the largest log was saved) %s\n",
        Ms, Verdict(Ms <= 1));
  }
  if (Has("rss_growth")) {
    const double Growth = Get("rss_growth");
    std::printf(
        "rss_growth %.3f (target <= 1.1; resident after ten largest games over after the "
        "first, %.0f MB; %.0f MB once the last log is destroyed) %s\n",
        Growth, Get("rss_first_mb"), Get("rss_released_mb"), Verdict(Growth <= 1.1));
  }
  if (Has("isolated_call_us") && Has("pingpong_us")) {
    const double Ratio = Get("isolated_call_us") / Get("pingpong_us");
    std::printf(
        "isolated_call_us %.3f (target <= 2x the floor: a bare ping-pong between two "
        "processes with the same handoff, %.3f us; ratio %.2f) %s\n",
        Get("isolated_call_us"), Get("pingpong_us"), Ratio, Verdict(Ratio <= 2));
  }
  if (Has("python_call_us") && Has("python_library_call_us")) {
    const double Over = Get("python_call_us") - Get("python_library_call_us");
    std::printf(
        "python_call_us %.3f (target <= the library's isolated call + 1.5, measured alike in "
        "alternating rounds: %.3f us; %.3f over) %s\n",
        Get("python_call_us"), Get("python_library_call_us"), Over, Verdict(Over <= 1.5));
  }
  if (Has("python_forager_s") && Has("library_forager_s")) {
    std::printf(
        "python_forager_ratio %.2f (report; the largest game, the Python forager in "
        "every seat over the C forager, both isolated: %.3g s over %.3g s",
        Get("python_forager_s") / Get("library_forager_s"), Get("python_forager_s"),
        Get("library_forager_s"));
    if (Has("engine_forager_steps") && Has("python_call_us") && Has("python_library_call_us")) {
      // What a call into Python costs beyond a library's (the view, the memory, the call
      // and the return's conversion), times the game's calls.
      const double Binding = Get("engine_forager_steps") *
                             (Get("python_call_us") - Get("python_library_call_us")) * 1e-6;
      std::printf(
          "; the binding's share, %.0f calls at the constant player's cost over a "
          "library's, %.3g s, %.1f%%",
          Get("engine_forager_steps"), Binding, 100 * Binding / Get("python_forager_s"));
    }
    std::printf(")\n");
  }
  // A game's time and its parts, as HostBenchmarks.cpp sets them under Name.
  const auto Parts = [](const std::string& Name) {
    const auto At = [&](const char* Part) { return Figures().at(Name + Part); };
    return Format(
        "%s s: engine %s s user, %s s system; hosts %s s; %s batches, %s futex "
        "calls of the engine",
        Fixed(At("_s")), Fixed(At("_engine_user_s")), Fixed(At("_engine_system_s")),
        Fixed(At("_hosts_cpu_s")), Whole(At("_handoffs")), Whole(At("_futex")));
  };
  if (Has("isolated_game_ratio")) {
    std::string Rounds;
    for (int Round = 0; Round < 5; ++Round) {
      const std::string Name = "isolated_game_ratio_" + std::to_string(Round);
      if (Has(Name.c_str())) Rounds += (Rounds.empty() ? "" : ", ") + Fixed(Get(Name.c_str()));
    }
    const double Ratio = Get("isolated_game_ratio");
    std::printf(
        "isolated_game_ratio %.2f (target <= 3 in each of five alternating runs: %s; the "
        "largest game of four trivial players in four hosts over in-process, processors not "
        "pinned; worst run isolated %s; in-process %s s) %s\n",
        Ratio, Rounds.c_str(), Parts("isolated_game").c_str(),
        Fixed(Get("inprocess_game_s")).c_str(), Verdict(Ratio <= 3));
    if (Has("two_seats_ratio")) {
      std::printf(
          "two_seats_ratio %.2f (report: the same game, one host serving two seats "
          "twice over; isolated %s)\n",
          Get("two_seats_ratio"), Parts("two_seats_isolated").c_str());
    }
  }
  if (Has("samples_isolated_s") && Has("samples_inprocess_s")) {
    const double Ratio = Get("samples_isolated_s") / Get("samples_inprocess_s");
    std::printf(
        "isolated_samples_ratio %.2f (target <= 3; the largest game of forager, raider, walker, "
        "forager isolated over in-process, the best of three alternating runs each; isolated "
        "%s; in-process %s s) %s\n",
        Ratio, Parts("samples_isolated").c_str(), Fixed(Get("samples_inprocess_s")).c_str(),
        Verdict(Ratio <= 3));
  }
  if (Has("notes_forager_inprocess_s") && Has("notes_forager_isolated_s")) {
    const auto Ratio = [](const std::string& Player, const char* Mode) {
      return Figures().at("notes_" + Player + "_" + Mode + "_s") /
             Figures().at("silent_" + Player + "_" + Mode + "_s");
    };
    const double Here = Ratio("forager", "inprocess"), There = Ratio("forager", "isolated");
    std::printf(
        "notes_overhead in-process %.2f, isolated %.2f (target <= 1.3 each; the largest game, "
        "every forager ant noting its moves, over the forager without notes: %.3g s over %.3g "
        "s in-process, %.3g s over %.3g s isolated) %s\n",
        Here, There, Get("notes_forager_inprocess_s"), Get("silent_forager_inprocess_s"),
        Get("notes_forager_isolated_s"), Get("silent_forager_isolated_s"),
        Verdict(Here <= 1.3 && There <= 1.3));
    std::printf(
        "notes_overhead_trivial in-process %.2f, isolated %.2f (report: a player that does "
        "nothing, noting every move, over the same without notes)\n",
        Ratio("trivial", "inprocess"), Ratio("trivial", "isolated"));
  }
  if (Has("mirror_events_per_s")) {
    const double Rate = Get("mirror_events_per_s");
    std::printf("mirror_events_per_s %.3g (target >= 2e7) %s\n", Rate, Verdict(Rate >= 2e7));
  }
  if (Has("turn_draw_us")) {
    const double Us = Get("turn_draw_us");
    std::printf(
        "turn_draw_us %.0f (target <= 500; cell size 8, mean over turns %.0f..%.0f, "
        "slowest %.0f) %s\n",
        Us, Get("turn_draw_first"), Get("turn_draw_last"), Get("turn_draw_max_us"),
        Verdict(Us <= 500));
  }
  if (Has("gif_turns_per_s")) {
    // The window's fastest replay: 50 turns per 10 ms tick; one turn per tick at the
    // specified speeds.
    const double Rate = Get("gif_turns_per_s");
    std::printf(
        "gif_turns_per_s %.0f (target > 5000, the replay at 50 turns per 10 ms tick; 100 at "
        "one turn per tick; %.0f turns, every 10th a frame, cell size 4, %.0f bytes) %s\n",
        Rate, Get("gif_turns"), Get("gif_bytes"), Verdict(Rate > 5000));
  }
  if (Has("seek_ms")) {
    const double Ms = Get("seek_ms");
    std::printf(
        "seek_ms %.2f (target <= 50; mean over 100 random turns of the largest game, cell size "
        "8, slowest %.2f; keyframes every %.0f turns, %.0f of them, %.1f %% of the log's event "
        "memory; the timeline's walk %.0f ms) %s\n",
        Ms, Get("seek_max_ms"), Get("seek_stride"), Get("seek_keyframes"),
        Get("seek_keyframe_share") * 100, Get("seek_index_ms"), Verdict(Ms <= 50));
  }
  if (Has("html_bytes") && Has("html_log_gzip_bytes")) {
    const double Ratio = Get("html_bytes") / Get("html_log_gzip_bytes");
    std::printf(
        "html_ratio %.2f (target <= 1.5; replay page %.0f bytes, log gzip -9 %.0f bytes, "
        "written in %.2f s) %s\n",
        Ratio, Get("html_bytes"), Get("html_log_gzip_bytes"), Get("html_s"), Verdict(Ratio <= 1.5));
  }
  if (Has("html_seek_ms")) {
    const double Ms = Get("html_seek_ms");
    std::printf("html_seek_ms %.1f (target <= 100; slowest of 20 seeks in headless Chromium) %s\n",
                Ms, Verdict(Ms <= 100));
  }
  // The rebuild's figure is its slowest world.
  const auto SlowestRebuild = [](int CellSize) {
    double Slowest = std::nan("");
    for (int Moment = 0; Moment < 3; ++Moment) {
      const std::string Name =
          "rebuild_ms_" + std::to_string(CellSize) + "_" + std::to_string(Moment);
      if (Has(Name.c_str()) && !(Get(Name.c_str()) <= Slowest)) Slowest = Get(Name.c_str());
    }
    return Slowest;
  };
  if (Has("tournament_speedup")) {
    // No target: a tournament's last round, filled unevenly, keeps it from J copies of a
    // processor loop.
    std::printf(
        "tournament_speedup %.2f at J = %.0f (report; 48 games, players isolated: %.2f games "
        "per s at J = 1, %.2f at J; in-process players: %.2f; floor %.2f)\n",
        Get("tournament_speedup"), Get("tournament_jobs"), Get("tournament_serial_gps"),
        Get("tournament_parallel_gps"), Get("tournament_inprocess_speedup"),
        Get("tournament_floor"));
  }
  if (Has("tournament_isolation_ratio")) {
    const double Ratio = Get("tournament_isolation_ratio");
    const double User = Get("tournament_isolated_user_s"),
                 System = Get("tournament_isolated_system_s");
    const double Share = User + System > 0 ? System / (User + System) : 0;
    std::printf(
        "tournament_isolation_ratio %.2f, kernel share %.1f %% (target <= 3 and <= 15 %%; 48 "
        "games at J = %.0f, the best of three alternating runs: isolated %s s, its processes "
        "%s s user and %s s system; in-process %s s) %s\n",
        Ratio, 100 * Share, Get("tournament_isolation_jobs"),
        Fixed(Get("tournament_isolated_s")).c_str(), Fixed(User).c_str(), Fixed(System).c_str(),
        Fixed(Get("tournament_inprocess_s")).c_str(), Verdict(Ratio <= 3 && Share <= 0.15));
  }
  const double Ms8 = SlowestRebuild(8);
  if (!std::isnan(Ms8)) {
    std::printf(
        "rebuild_ms %.2f at 8, %.2f at 32 (target <= 5 at 8; debug mode, the slowest of "
        "the world after set-up, at turn 1000 and at the end) %s\n",
        Ms8, SlowestRebuild(32), Verdict(Ms8 <= 5));
  }
}

}  // namespace

}  // namespace zv::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--zuviran-memory") == 0) {
    return zv::bench::MeasureMemory(argv[2]);
  }
#ifdef ZUVIRAN_BENCH_VIEW
  // The drawing needs a GUI application but no screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication Application(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zv::bench::PrintSummary();
  return 0;
}
