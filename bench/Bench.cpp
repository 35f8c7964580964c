// The benchmarks' program: Google Benchmark's own table, then one line per figure with its
// target and, where there is one, its ratio to the floor measured in the same run. Run
// with --zuviran-memory FILE it only loads FILE and prints what the load cost in memory:
// the main run starts itself that way to measure a loaded log in a process whose event
// pool holds no freed events yet, which a later load would reuse without growing.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// The figures by name. The map is a function-local static, so it exists from its first use on,
// whichever benchmark stores a figure first.
std::map<std::string, double>& Figures() {
  static std::map<std::string, double> Values;
  return Values;
}

// Holds the forager's log for the whole run. It is empty until KeepLargestLog fills it, and is
// then left in place, so references handed out by LargestLog stay valid.
std::unique_ptr<TLog>& KeptLog() {
  static std::unique_ptr<TLog> Log;
  return Log;
}

// The saved log's path; an empty string means that no file has been saved yet.
std::string& KeptFile() {
  static std::string Name;
  return Name;
}

// Runs at exit. The string in KeptFile is constructed before this handler is registered, and
// static objects and exit handlers are undone in reverse order, so the name still exists when this
// reads it.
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

// Sets up a fresh log, food source and game, plays until the game is over, then derives the step
// count from the log rather than counting during play, which would add to the measured time.
TPlayedGame PlayLargestGame(const std::string& PlayerFile) {
  TPlayedGame Played;
  Played.Log = std::make_unique<TLog>();
  // The game receives plain pointers to Food and to the log. Food is declared before Game and so
  // is destroyed after it; the log lives in Played, which is declared earlier still.
  TFractalFoodInitializer Food(kMapSize);
  TGame Game(Played.Log.get());
  Game.SetOptions(TGameOptions(kMapSize, kAntsPerHill, kDuration, &Food));
  // One player object per seat, all from the same file. Loading happens before the clock starts,
  // so it does not count in Seconds.
  for (int32_t i = 0; i < kPlayers; ++i)
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(PlayerFile));
  // A steady clock, because a change of the system time during the game must not distort the
  // result.
  const auto Begin = std::chrono::steady_clock::now();
  Game.Start();
  while (!Game.IsOver()) Game.DoTurn();
  // Read before the walk over the events below, which is not part of the game.
  Played.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Begin).count();
  // Every step of an active ant ends in exactly one action event (a failed call in a put),
  // and a stunned ant's step in none: the action events count the GetAction calls.
  const TLog& Log = *Played.Log;
  // Walks every event once. With 4 players of 50 ants over 10000 turns the count can reach at most
  // 2,000,000 steps if no hill gains ants, and stunned ants lower it.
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

// Plays the game on the first call if no benchmark has handed over a log, which can take long; a
// benchmark should therefore call this before its timed loop.
const TLog& LargestLog() {
  if (!KeptLog()) KeepLargestLog(PlayLargestGame(ForagerPlayerFile()).Log);
  return *KeptLog();
}

// The first log wins: a later one is destroyed when the parameter goes out of scope. Replacing the
// kept log would leave dangling any reference that LargestLog has returned.
void KeepLargestLog(std::unique_ptr<TLog> Log) {
  if (!KeptLog()) KeptLog() = std::move(Log);
}

// Saves on the first call and returns the same path afterwards. That first call may also play the
// whole game, through LargestLog.
const std::string& LargestLogFile() {
  if (KeptFile().empty()) {
    const auto Folder = std::filesystem::temp_directory_path();
    // The process id in the name keeps two benchmark runs at the same time from writing to one
    // file.
    const std::string Name =
        (Folder / ("zuviran-bench-" + std::to_string(getpid()) + ".log")).string();
    LargestLog().SaveToFile(Name);
    // Set after the save has succeeded. If SaveToFile raises, the name stays empty and the next
    // call tries again instead of returning the path of an incomplete file.
    KeptFile() = Name;
    std::atexit(RemoveKeptFile);
  }
  return KeptFile();
}

// Inserts the figure or overwrites an earlier one. A benchmark that fails should return before it
// calls this, since the summary takes the presence of a name as proof that it was measured.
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

// Adds the bytes in use inside malloc's arenas to those of blocks it mapped separately. Large
// blocks are usually mapped, so the first number alone would miss much of a big log.
int64_t AllocatedBytes() {
  const struct mallinfo2 Info = mallinfo2();
  return static_cast<int64_t>(Info.uordblks + Info.hblkhd);
}

// The child's side of BM_LoadedMemory. It prints one line with the resident growth, the malloc
// growth and the event count; the parent reads exactly these three numbers in this order, so both
// formats must change together.
int MeasureMemory(const char* FileName) {
  // Both baselines are taken before the log object exists, so its own allocations count towards
  // the load.
  const int64_t Resident = ResidentBytes(), Allocated = AllocatedBytes();
  auto Log = std::make_unique<TLog>();
  Log->LoadFromFile(FileName);
  // The log is still alive here, so the growth includes everything it holds.
  std::printf("%lld %lld %d\n", static_cast<long long>(ResidentBytes() - Resident),
              static_cast<long long>(AllocatedBytes() - Allocated), Log->EventCount());
  return 0;
}

// Starts this program again with --zuviran-memory, reads the three numbers from its output and
// divides them by the event count. The log file is made before the loop, so neither playing nor
// saving counts in the benchmark's time.
void BM_LoadedMemory(benchmark::State& State) {
  const std::string& Name = LargestLogFile();
  // The shell would read /proc/self/exe as itself: name this program by its real path.
  std::error_code Ignored;
  // An error here leaves the path empty. The command then prints no numbers, and the check of
  // fscanf below reports the failure.
  const std::string Self = std::filesystem::read_symlink("/proc/self/exe", Ignored).string();
  // Single quotes keep blanks in either path from splitting the argument. The paths themselves
  // must not contain a single quote.
  const std::string Command = "'" + Self + "' --zuviran-memory '" + Name + "'";
  long long Resident = 0, Allocated = 0;
  int Events = 0;
  for (auto _ : State) {
    std::FILE* Child = popen(Command.c_str(), "r");
    // All three numbers must arrive, and Events must be above zero because the figures below
    // divide by it.
    if (!Child || std::fscanf(Child, "%lld %lld %d", &Resident, &Allocated, &Events) != 3 ||
        Events <= 0) {
      // A child that started is closed on this path too, so that its stream and process are
      // released.
      if (Child) pclose(Child);
      State.SkipWithError("the memory measurement failed");
      // Leaves before any figure is set, so the summary omits the bytes_per_event line instead of
      // showing zeros.
      return;
    }
    pclose(Child);
  }
  State.counters["rss_bytes_per_event"] = static_cast<double>(Resident) / Events;
  State.counters["malloc_bytes_per_event"] = static_cast<double>(Allocated) / Events;
  // Resident growth is the figure held against the target; the malloc figure is printed beside it
  // for comparison.
  SetFigure("bytes_per_event", static_cast<double>(Resident) / Events);
  SetFigure("malloc_bytes_per_event", static_cast<double>(Allocated) / Events);
}
// One iteration is enough: the result is the child's numbers, not the time, and each further
// iteration would load the whole log again.
BENCHMARK(BM_LoadedMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The summary

bool Has(const std::string& Name) {
  return Figures().count(Name) != 0;
}

// Raises std::out_of_range for a figure that was not measured. A summary line must therefore name
// in Needs whatever it reads through this, or test with Has first.
double Get(const std::string& Name) {
  return Figures().at(Name);
}

// A figure that a line shows when it was measured: NaN otherwise.
double GetOrNan(const std::string& Name) {
  return Has(Name) ? Get(Name) : std::nan("");
}

// printf's formatting, into a string.
__attribute__((format(printf, 1, 2))) std::string Print(const char* Template, ...) {
  // Formatting takes two passes, one to learn the length and one to write. The first pass uses up
  // Args, so the second needs its own copy, made before either runs.
  std::va_list Args, Again;
  va_start(Args, Template);
  va_copy(Again, Args);
  const int Size = std::vsnprintf(nullptr, 0, Template, Args);
  va_end(Args);
  // One byte more than the length, for the terminating zero that vsnprintf writes. A text of 4
  // characters gets a buffer of 5 and is cut back to 4 below; a formatting error gives an empty
  // string.
  std::string Text(static_cast<size_t>(std::max(Size, 0)) + 1, '\0');
  std::vsnprintf(Text.data(), Text.size(), Template, Again);
  va_end(Again);
  Text.resize(static_cast<size_t>(std::max(Size, 0)));
  return Text;
}

// Three significant digits, and a whole number, for the summary's texts.
std::string Fixed(double Value) {
  // Switches to an exponent for large values: 0.01234 gives 0.0123, while 12345 gives 1.23e+04.
  return Print("%.3g", Value);
}
std::string Whole(double Value) {
  // Keeps large counts free of exponents, as in 2000000 rather than 2e+06.
  return Print("%.0f", Value);
}

// The figures of a game's time and its parts, as HostBenchmarks.cpp sets them under a
// game's name.
constexpr const char* kGameTimeParts[] = {"_s",           "_engine_user_s", "_engine_system_s",
                                          "_hosts_cpu_s", "_handoffs",      "_futex"};

// Builds the Needs list of a line whose text calls GameTime. For isolated_game it appends
// isolated_game_s through isolated_game_futex to Others. GameTime reads the same six names, so a
// part added there must be added to kGameTimeParts too.
std::vector<std::string> GameTimeFigures(const std::string& Name,
                                         std::vector<std::string> Others = {}) {
  for (const char* Part : kGameTimeParts) Others.push_back(Name + Part);
  return Others;
}

// A game's time and its parts, as GameTimeFigures names them.
std::string GameTime(const std::string& Name) {
  const auto At = [&](const char* Part) { return Get(Name + Part); };
  // Format takes the strings as they are; the callers, which use Print, must pass this function's
  // result through c_str.
  return Format(
      "%s s: engine %s s user, %s s system; hosts %s s; %s batches, %s futex calls of the "
      "engine",
      Fixed(At("_s")), Fixed(At("_engine_user_s")), Fixed(At("_engine_system_s")),
      Fixed(At("_hosts_cpu_s")), Whole(At("_handoffs")), Whole(At("_futex")));
}

// The rebuild's figure at a cell size is its slowest world; NaN when none was measured.
double SlowestRebuild(int CellSize) {
  double Slowest = std::nan("");
  for (int Moment = 0; Moment < 3; ++Moment) {
    const std::string Name =
        "rebuild_ms_" + std::to_string(CellSize) + "_" + std::to_string(Moment);
    // The negated comparison lets the first figure replace the starting NaN, because any
    // comparison with NaN is false. Figures of 3, 5 and 4 give 5; a plain greater-than would leave
    // the result at NaN.
    if (Has(Name) && !(Get(Name) <= Slowest)) Slowest = Get(Name);
  }
  return Slowest;
}

// A condition of a target: a value worked out from the figures, held against Limit.
enum class TBound { AtLeast, Above, AtMost };
struct TTarget {
  // Called when the summary is printed, not when the table is built, so it sees the final figures.
  std::function<double()> Value;
  TBound Bound;
  double Limit;

  // AtLeast and AtMost accept the limit itself and Above does not. A NaN value fails all three
  // comparisons and so counts as missed.
  bool Met() const {
    const double v = Value();
    switch (Bound) {
      case TBound::AtLeast:
        return v >= Limit;
      case TBound::Above:
        return v > Limit;
      case TBound::AtMost:
        return v <= Limit;
    }
    // Reached for no named bound; it gives the function a result after the switch.
    return false;
  }
};

// One line of the summary: Name, a blank and Text, then "ok" or "MISSED" as the line's
// targets are all met or not; a line without targets only reports. It is printed when
// every figure it reads (Needs) was measured and none of Lacks was: a line with a floor
// has a variant for a run without the floor.
struct TSummaryLine {
  // Need not be unique: variants of one line share a name and differ in Needs and Lacks.
  const char* Name;
  std::vector<std::string> Needs;
  std::function<std::string()> Text;
  // The empty default lets an entry of the table end after its text, which makes it a report.
  std::vector<TTarget> Targets = {};
  std::vector<std::string> Lacks = {};
};

// The values the lines compute from more than one figure.
double EngineRate() {
  // Steps per second: 2,000,000 steps in 0.1 s give 2e7.
  return Get("engine_steps") / Get("engine_s");
}
double EngineFloorRatio() {
  return Get("engine_s") / Get("engine_floor_s");
}
double GuardOver() {
  return Get("guarded_call_ns") - Get("bare_call_ns");
}
// The floor stands on top because these are rates, not times: a floor of 1600 MB per s over a save
// at 800 gives 2, meaning twice as slow, which just meets the limit.
double SaveFloorRatio() {
  return Get("save_floor_mb_per_s") / Get("save_mb_per_s");
}
// Inverted in the same way as SaveFloorRatio, so that a larger value means a slower load.
double LoadFloorRatio() {
  return Get("load_floor_mb_per_s") / Get("load_mb_per_s");
}
double IsolatedCallRatio() {
  return Get("isolated_call_us") / Get("pingpong_us");
}
// A difference in microseconds, not a ratio; it is negative when the Python call measured faster.
double PythonCallOver() {
  return Get("python_call_us") - Get("python_library_call_us");
}
double SamplesRatio() {
  return Get("samples_isolated_s") / Get("samples_inprocess_s");
}
// A game with notes over the same game without them, of Player in Mode.
double NotesRatio(const std::string& Player, const char* Mode) {
  // For forager and isolated this divides notes_forager_isolated_s by silent_forager_isolated_s.
  // The names are put together here, so a search for the full name does not find this use.
  return Get("notes_" + Player + "_" + Mode + "_s") / Get("silent_" + Player + "_" + Mode + "_s");
}
double HtmlRatio() {
  return Get("html_bytes") / Get("html_log_gzip_bytes");
}
// The share of the isolated tournament's processes' time spent in the kernel.
double TournamentKernelShare() {
  const double User = Get("tournament_isolated_user_s"),
               System = Get("tournament_isolated_system_s");
  // A fraction, as its limit of 0.15 is: 9 s user and 1 s system give 0.1. With no time at all it
  // is 0, which avoids a division by zero.
  return User + System > 0 ? System / (User + System) : 0;
}

// The figure as it was measured, for a target held directly against it.
std::function<double()> Figure(const char* Name) {
  // Captures the pointer and not the text, so Name must outlive the table; string literals do.
  return [Name] { return Get(Name); };
}

// The summary's table, built once, on the first call. Its order is the order of printing. Texts
// and targets are functions that look figures up when called, so building the table needs no
// figure. Figures that a text can do without are read with GetOrNan or after Has, and stay out of
// Needs.
const std::vector<TSummaryLine>& SummaryLines() {
  using enum TBound;
  static const std::vector<TSummaryLine> Lines = {
      {"engine_steps_per_s",
       {"engine_s", "engine_steps", "engine_floor_s"},
       [] {
         // This entry and the next exclude each other: this one needs engine_floor_s and the next
         // one lacks it, so one run prints at most one of them.
         return Print("%.3g (target >= 1e7, floor ratio %.2f <= 2; %.0f steps)", EngineRate(),
                      EngineFloorRatio(), Get("engine_steps"));
       },
       {{EngineRate, AtLeast, 1e7}, {EngineFloorRatio, AtMost, 2}}},
      {"engine_steps_per_s",
       {"engine_s", "engine_steps"},
       [] { return Print("%.3g (target >= 1e7)", EngineRate()); },
       {{EngineRate, AtLeast, 1e7}},
       {"engine_floor_s"}},
      {"engine_step_ns",
       {"engine_s", "engine_steps", "engine_floor_s", "view_ns", "log_add_ns"},
       [] {
         const double Steps = Get("engine_steps");
         // The rest is what remains per step after the measured parts. With 0.2 s for the engine,
         // a floor of 0.04 s and 2,000,000 steps, a step takes 100 ns and the call 20; a view of
         // 30 and an append of 10 leave 40. The parts come from separate measurements, so the rest
         // can even be negative.
         return Print("%.1f: the call %.1f, the view %.1f, the event's append %.1f, the rest %.1f",
                      Get("engine_s") * 1e9 / Steps, Get("engine_floor_s") * 1e9 / Steps,
                      Get("view_ns"), Get("log_add_ns"),
                      (Get("engine_s") - Get("engine_floor_s")) * 1e9 / Steps - Get("view_ns") -
                          Get("log_add_ns"));
       }},
      {"engine_forager_s",
       {"engine_forager_s", "engine_forager_steps"},
       [] {
         return Print("%.3g (report; %.0f steps, %.3g steps per s)", Get("engine_forager_s"),
                      Get("engine_forager_steps"),
                      Get("engine_forager_steps") / Get("engine_forager_s"));
       }},
      {"guard_ns_per_call",
       {"guarded_call_ns", "bare_call_ns"},
       [] {
         return Print("%.2f (target <= 10 over a bare indirect call of %.2f ns)", GuardOver(),
                      Get("bare_call_ns"));
       },
       {{GuardOver, AtMost, 10}}},
      {"largest_log",
       {"log_events", "log_bytes"},
       [] {
         return Print("%.0f events, %.0f bytes (forager game)", Get("log_events"),
                      Get("log_bytes"));
       }},
      {"save_mb_per_s",
       {"save_mb_per_s", "save_floor_mb_per_s"},
       [] {
         // The speed of formatting alone is optional and shows as nan when it was not measured; it
         // does not decide whether the line appears.
         return Print(
             "%.0f (target >= 400, floor ratio %.2f <= 2; fwrite %.0f, formatting alone %.0f)",
             Get("save_mb_per_s"), SaveFloorRatio(), Get("save_floor_mb_per_s"),
             GetOrNan("save_text_mb_per_s"));
       },
       {{Figure("save_mb_per_s"), AtLeast, 400}, {SaveFloorRatio, AtMost, 2}}},
      {"save_mb_per_s",
       {"save_mb_per_s"},
       [] { return Print("%.0f (target >= 400)", Get("save_mb_per_s")); },
       {{Figure("save_mb_per_s"), AtLeast, 400}},
       {"save_floor_mb_per_s"}},
      {"load_mb_per_s",
       {"load_mb_per_s", "load_floor_mb_per_s"},
       [] {
         return Print("%.0f (target >= 250, floor ratio %.2f <= 4; read and count lines %.0f)",
                      Get("load_mb_per_s"), LoadFloorRatio(), Get("load_floor_mb_per_s"));
       },
       {{Figure("load_mb_per_s"), AtLeast, 250}, {LoadFloorRatio, AtMost, 4}}},
      {"load_mb_per_s",
       {"load_mb_per_s"},
       [] { return Print("%.0f (target >= 250)", Get("load_mb_per_s")); },
       {{Figure("load_mb_per_s"), AtLeast, 250}},
       {"load_floor_mb_per_s"}},
      {"bytes_per_event",
       {"bytes_per_event", "malloc_bytes_per_event"},
       [] {
         return Print(
             "%.1f (target <= 32; resident growth of a fresh process, %.1f allocated by malloc)",
             Get("bytes_per_event"), Get("malloc_bytes_per_event"));
       },
       {{Figure("bytes_per_event"), AtMost, 32}}},
      {"save_stall_ms",
       {"save_stall_ms"},
       [] {
         return Print(
             "%.4f (target <= 1; the longest the saver held the log's lock while the largest "
             "log was saved)",
             Get("save_stall_ms"));
       },
       {{Figure("save_stall_ms"), AtMost, 1}}},
      {"rss_growth",
       {"rss_growth", "rss_first_mb", "rss_released_mb"},
       [] {
         return Print(
             "%.3f (target <= 1.1; resident after ten largest games over after the first, %.0f "
             "MB; %.0f MB once the last log is destroyed)",
             Get("rss_growth"), Get("rss_first_mb"), Get("rss_released_mb"));
       },
       {{Figure("rss_growth"), AtMost, 1.1}}},
      {"isolated_call_us",
       {"isolated_call_us", "pingpong_us"},
       [] {
         return Print(
             "%.3f (target <= 2x the floor: a bare ping-pong between two processes with the "
             "same handoff, %.3f us; ratio %.2f)",
             Get("isolated_call_us"), Get("pingpong_us"), IsolatedCallRatio());
       },
       {{IsolatedCallRatio, AtMost, 2}}},
      {"python_call_us",
       {"python_call_us", "python_library_call_us"},
       [] {
         return Print(
             "%.3f (target <= the library's isolated call + 1.5, measured alike in alternating "
             "rounds: %.3f us; %.3f over)",
             Get("python_call_us"), Get("python_library_call_us"), PythonCallOver());
       },
       {{PythonCallOver, AtMost, 1.5}}},
      {"python_forager_ratio",
       {"python_forager_s", "library_forager_s"},
       [] {
         // The parenthesis opened here stays open until the return, so that the binding's share
         // can be added inside it.
         std::string Text = Print(
             "%.2f (report; the largest game, the Python forager in every seat over the C "
             "forager, both isolated: %.3g s over %.3g s",
             Get("python_forager_s") / Get("library_forager_s"), Get("python_forager_s"),
             Get("library_forager_s"));
         if (Has("engine_forager_steps") && Has("python_call_us") &&
             Has("python_library_call_us")) {
           // What a call into Python costs beyond a library's (the view, the memory, the
           // call and the return's conversion), times the game's calls.
           const double Binding = Get("engine_forager_steps") * PythonCallOver() * 1e-6;
           Text += Print(
               "; the binding's share, %.0f calls at the constant player's cost over a "
               "library's, %.3g s, %.1f%%",
               Get("engine_forager_steps"), Binding, 100 * Binding / Get("python_forager_s"));
         }
         return Text + ")";
       }},
      {"isolated_game_ratio",
       GameTimeFigures("isolated_game", {"isolated_game_ratio", "inprocess_game_s"}),
       [] {
         // Joins the rounds that were measured, as in 2.5, 2.61, 2.4. The target below reads
         // isolated_game_ratio and not these single rounds.
         std::string Rounds;
         for (int Round = 0; Round < 5; ++Round) {
           const std::string Name = "isolated_game_ratio_" + std::to_string(Round);
           if (Has(Name)) Rounds += (Rounds.empty() ? "" : ", ") + Fixed(Get(Name));
         }
         // Print passes its arguments on to printf, which cannot take std::string, hence the c_str
         // calls. The temporary strings live until the whole call has returned.
         return Print(
             "%.2f (target <= 3 in each of five alternating runs: %s; the largest game of four "
             "trivial players in four hosts over in-process, processors not pinned; worst run "
             "isolated %s; in-process %s s)",
             Get("isolated_game_ratio"), Rounds.c_str(), GameTime("isolated_game").c_str(),
             Fixed(Get("inprocess_game_s")).c_str());
       },
       {{Figure("isolated_game_ratio"), AtMost, 3}}},
      {"two_seats_ratio",
       GameTimeFigures("two_seats_isolated", {"isolated_game_ratio", "two_seats_ratio"}),
       [] {
         return Print(
             "%.2f (report: the same game, one host serving two seats twice over; isolated %s)",
             Get("two_seats_ratio"), GameTime("two_seats_isolated").c_str());
       }},
      {"isolated_samples_ratio",
       GameTimeFigures("samples_isolated", {"samples_inprocess_s"}),
       [] {
         return Print(
             "%.2f (target <= 3; the largest game of forager, raider, walker, forager isolated "
             "over in-process, the best of three alternating runs each; isolated %s; "
             "in-process %s s)",
             SamplesRatio(), GameTime("samples_isolated").c_str(),
             Fixed(Get("samples_inprocess_s")).c_str());
       },
       {{SamplesRatio, AtMost, 3}}},
      {"notes_overhead",
       {"notes_forager_inprocess_s", "silent_forager_inprocess_s", "notes_forager_isolated_s",
        "silent_forager_isolated_s"},
       [] {
         // Both ratios have a target of their own below, and the line is ok when both are met.
         return Print(
             "in-process %.2f, isolated %.2f (target <= 1.3 each; the largest game, every "
             "forager ant noting its moves, over the forager without notes: %.3g s over %.3g "
             "s in-process, %.3g s over %.3g s isolated)",
             NotesRatio("forager", "inprocess"), NotesRatio("forager", "isolated"),
             Get("notes_forager_inprocess_s"), Get("silent_forager_inprocess_s"),
             Get("notes_forager_isolated_s"), Get("silent_forager_isolated_s"));
       },
       {{[] { return NotesRatio("forager", "inprocess"); }, AtMost, 1.3},
        {[] { return NotesRatio("forager", "isolated"); }, AtMost, 1.3}}},
      {"notes_overhead_trivial",
       {"notes_forager_inprocess_s", "silent_forager_inprocess_s", "notes_forager_isolated_s",
        "silent_forager_isolated_s", "notes_trivial_inprocess_s", "silent_trivial_inprocess_s",
        "notes_trivial_isolated_s", "silent_trivial_isolated_s"},
       [] {
         return Print(
             "in-process %.2f, isolated %.2f (report: a player that does nothing, noting every "
             "move, over the same without notes)",
             NotesRatio("trivial", "inprocess"), NotesRatio("trivial", "isolated"));
       }},
      {"mirror_events_per_s",
       {"mirror_events_per_s"},
       [] { return Print("%.3g (target >= 2e7)", Get("mirror_events_per_s")); },
       {{Figure("mirror_events_per_s"), AtLeast, 2e7}}},
      {"turn_draw_us",
       {"turn_draw_us", "turn_draw_first", "turn_draw_last", "turn_draw_max_us"},
       [] {
         return Print("%.0f (target <= 500; cell size 8, mean over turns %.0f..%.0f, slowest %.0f)",
                      Get("turn_draw_us"), Get("turn_draw_first"), Get("turn_draw_last"),
                      Get("turn_draw_max_us"));
       },
       {{Figure("turn_draw_us"), AtMost, 500}}},
      // The window's fastest replay: 50 turns per 10 ms tick; one turn per tick at the
      // specified speeds.
      {"gif_turns_per_s",
       {"gif_turns_per_s", "gif_turns", "gif_bytes"},
       [] {
         // The one target with a strict bound: exactly 5000 turns per second would miss it.
         return Print(
             "%.0f (target > 5000, the replay at 50 turns per 10 ms tick; 100 at one turn per "
             "tick; %.0f turns, every 10th a frame, cell size 4, %.0f bytes)",
             Get("gif_turns_per_s"), Get("gif_turns"), Get("gif_bytes"));
       },
       {{Figure("gif_turns_per_s"), Above, 5000}}},
      {"seek_ms",
       {"seek_ms", "seek_max_ms", "seek_stride", "seek_keyframes", "seek_keyframe_share",
        "seek_index_ms"},
       [] {
         // The keyframe share is stored as a fraction and multiplied by 100 for the text.
         return Print(
             "%.2f (target <= 50; mean over 100 random turns of the largest game, cell size 8, "
             "slowest %.2f; keyframes every %.0f turns, %.0f of them, %.1f %% of the log's "
             "event memory; the timeline's walk %.0f ms)",
             Get("seek_ms"), Get("seek_max_ms"), Get("seek_stride"), Get("seek_keyframes"),
             Get("seek_keyframe_share") * 100, Get("seek_index_ms"));
       },
       {{Figure("seek_ms"), AtMost, 50}}},
      {"html_ratio",
       {"html_bytes", "html_log_gzip_bytes", "html_s"},
       [] {
         return Print(
             "%.2f (target <= 1.5; replay page %.0f bytes, log gzip -9 %.0f bytes, written in "
             "%.2f s)",
             HtmlRatio(), Get("html_bytes"), Get("html_log_gzip_bytes"), Get("html_s"));
       },
       {{HtmlRatio, AtMost, 1.5}}},
      {"html_seek_ms",
       {"html_seek_ms"},
       [] {
         return Print("%.1f (target <= 100; slowest of 20 seeks in headless Chromium)",
                      Get("html_seek_ms"));
       },
       {{Figure("html_seek_ms"), AtMost, 100}}},
      // No target: a tournament's last round, filled unevenly, keeps it from J copies of a
      // processor loop.
      {"tournament_speedup",
       {"tournament_speedup", "tournament_jobs", "tournament_serial_gps", "tournament_parallel_gps",
        "tournament_inprocess_speedup", "tournament_floor"},
       [] {
         return Print(
             "%.2f at J = %.0f (report; 48 games, players isolated: %.2f games per s at J = 1, "
             "%.2f at J; in-process players: %.2f; floor %.2f)",
             Get("tournament_speedup"), Get("tournament_jobs"), Get("tournament_serial_gps"),
             Get("tournament_parallel_gps"), Get("tournament_inprocess_speedup"),
             Get("tournament_floor"));
       }},
      {"tournament_isolation_ratio",
       {"tournament_isolation_ratio", "tournament_isolation_jobs", "tournament_isolated_s",
        "tournament_isolated_user_s", "tournament_isolated_system_s", "tournament_inprocess_s"},
       [] {
         // The kernel share is shown in percent, but its target compares the fraction with 0.15;
         // the two limits must be changed together.
         return Print(
             "%.2f, kernel share %.1f %% (target <= 3 and <= 15 %%; 48 games at J = %.0f, the "
             "best of three alternating runs: isolated %s s, its processes %s s user and %s s "
             "system; in-process %s s)",
             Get("tournament_isolation_ratio"), 100 * TournamentKernelShare(),
             Get("tournament_isolation_jobs"), Fixed(Get("tournament_isolated_s")).c_str(),
             Fixed(Get("tournament_isolated_user_s")).c_str(),
             Fixed(Get("tournament_isolated_system_s")).c_str(),
             Fixed(Get("tournament_inprocess_s")).c_str());
       },
       {{Figure("tournament_isolation_ratio"), AtMost, 3}, {TournamentKernelShare, AtMost, 0.15}}},
      {"rebuild_ms",
       {"rebuild_ms_8"},
       [] {
         // Both figures are put into the map by PrintSummary from the slowest world of each cell
         // size. Cell size 32 is optional and has no target.
         return Print(
             "%.2f at 8, %.2f at 32 (target <= 5 at 8; debug mode, the slowest of the world "
             "after set-up, at turn 1000 and at the end)",
             Get("rebuild_ms_8"), GetOrNan("rebuild_ms_32"));
       },
       {{Figure("rebuild_ms_8"), AtMost, 5}}},
  };
  return Lines;
}

// Derives the rebuild figures, then goes through the table and prints the lines whose figures are
// there. It must run after the benchmarks, which fill the map.
void PrintSummary() {
  // The rebuild's lines read one figure per cell size: its slowest world.
  for (const int CellSize : {8, 32}) {
    const double Slowest = SlowestRebuild(CellSize);
    // A cell size without measurements stores nothing. Storing NaN would make Has true and print a
    // rebuild line that counts as missed.
    if (!std::isnan(Slowest)) SetFigure("rebuild_ms_" + std::to_string(CellSize), Slowest);
  }
  std::printf("\n");
  for (const TSummaryLine& Line : SummaryLines()) {
    // This check must come before Text and the targets are called, since Get raises on a missing
    // name. After a filtered run, the lines of benchmarks that did not run are thus left out.
    if (!std::all_of(Line.Needs.begin(), Line.Needs.end(), Has) ||
        std::any_of(Line.Lacks.begin(), Line.Lacks.end(), Has))
      continue;
    std::string Text = std::string(Line.Name) + " " + Line.Text();
    if (!Line.Targets.empty()) {
      // A single unmet target marks the whole line; the text does not say which one it was.
      const bool Met = std::all_of(Line.Targets.begin(), Line.Targets.end(),
                                   [](const TTarget& Target) { return Target.Met(); });
      Text += Met ? " ok" : " MISSED";
    }
    std::printf("%s\n", Text.c_str());
  }
}

}  // namespace

}  // namespace zv::bench

int main(int argc, char** argv) {
  // Checked before Qt and the benchmark library are set up, so that their memory stays out of the
  // baseline and standard output carries nothing but the numbers the parent parses.
  if (argc == 3 && std::strcmp(argv[1], "--zuviran-memory") == 0) {
    return zv::bench::MeasureMemory(argv[2]);
  }
#ifdef ZUVIRAN_BENCH_VIEW
  // The drawing needs a GUI application but no screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Created after the platform variable is set, because Qt reads it during construction. The
  // variable is set without overwriting, so a value from the environment wins. The object lives
  // until main returns and so covers all benchmarks.
  QApplication Application(argc, argv);
#endif
  // Removes the library's own options from argv; whatever is left over is reported as unrecognized
  // below and ends the program with status 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zv::bench::PrintSummary();
  // The status is 0 even when a line says MISSED, so a script has to read the summary's text to
  // learn whether the targets were met.
  return 0;
}
