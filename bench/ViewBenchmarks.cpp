// The benchmarks of the world view: one replayed turn of the largest game drawn into the
// view's buffer and put on the (offscreen) screen, and the rebuild of the whole buffer.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <random>

#include "Bench.h"
#include "draw/WorldRenderer.h"
#include "log/GameEvents.h"
#include "log/TurnIndex.h"
#include "sim/WorldMirror.h"
#include "view/Timeline.h"
#include "view/WorldView.h"

namespace zv::bench {

namespace {

using TClock = std::chrono::steady_clock;

// Turns before the measured ones: by then every hill has all its ants.
constexpr int32_t kWarmTurns = 100;

void Apply(const TLog& Log, IGameListener& Listener, int32_t Begin, int32_t End) {
  for (int32_t i = Begin; i < End; ++i) Log.GetEvent(i)->Apply(Listener);
}

void BM_TurnDraw(benchmark::State& State) {
  const TLog& Log = LargestLog();
  const TTurnIndex Index(Log);
  const int32_t Turns = Index.CompleteTurns();
  double Total = 0, Slowest = 0;
  for (auto _ : State) {
    TWorldView View;
    Apply(Log, View, 0, Index.EventsUpTo(kWarmTurns));
    View.resize(View.Buffer().size());
    View.show();
    QApplication::processEvents();
    // Shown, so that each end of turn also puts the buffer on the (offscreen) screen.
    State.counters["shown"] = View.isVisible() ? 1 : 0;
    Total = Slowest = 0;
    for (int32_t Turn = kWarmTurns; Turn < Turns; ++Turn) {
      const auto Begin = TClock::now();
      Apply(Log, View, Index.EventsUpTo(Turn), Index.EventsUpTo(Turn + 1));
      const double s = std::chrono::duration<double>(TClock::now() - Begin).count();
      Total += s;
      Slowest = std::max(Slowest, s);
    }
    State.SetIterationTime(Total);
  }
  const int32_t Measured = Turns - kWarmTurns;
  State.counters["turns"] = Measured;
  State.counters["us_per_turn"] = Total * 1e6 / Measured;
  SetFigure("turn_draw_us", Total * 1e6 / Measured);
  SetFigure("turn_draw_max_us", Slowest * 1e6);
  SetFigure("turn_draw_first", kWarmTurns);
  SetFigure("turn_draw_last", Turns - 1);
}
BENCHMARK(BM_TurnDraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The largest game's world at three moments, mirrored once for all rebuilds: after the
// set-up (food everywhere, no ants), at turn 1000 (the colonies at work, smells about) and
// at the end.
constexpr int32_t kMoments = 3;
const char* const kMomentNames[kMoments] = {"start", "turn 1000", "end"};

const TGameState& WorldAt(int32_t Moment) {
  static TWorldMirror Mirrors[kMoments];
  TWorldMirror& Mirror = Mirrors[Moment];
  if (!Mirror.State()) {
    const TLog& Log = LargestLog();
    const TTurnIndex Index(Log);
    int32_t End = Log.EventCount();
    if (Moment == 0) {
      // Up to the first event that belongs to a turn.
      End = 0;
      while (End < Index.EventsUpTo(0) && Index.TurnOf(End) == 0) ++End;
    } else if (Moment == 1) {
      End = Index.EventsUpTo(1000);
    }
    Apply(Log, Mirror, 0, End);
  }
  return *Mirror.State();
}

// Debug mode, in which every turn rebuilds the buffer, smells drawn.
void BM_Rebuild(benchmark::State& State) {
  const auto CellSize = static_cast<int32_t>(State.range(0));
  const auto Moment = static_cast<int32_t>(State.range(1));
  const TGameState& World = WorldAt(Moment);
  TWorldRenderer Renderer;
  Renderer.SetCellSize(CellSize);
  Renderer.SetDebugMode(true);
  Renderer.Rebuild(World);
  double Total = 0;
  for (auto _ : State) {
    const auto Begin = TClock::now();
    Renderer.Rebuild(World);
    const double s = std::chrono::duration<double>(TClock::now() - Begin).count();
    State.SetIterationTime(s);
    Total += s;
  }
  State.SetLabel(kMomentNames[Moment]);
  const double Ms = Total * 1e3 / static_cast<double>(State.iterations());
  SetFigure("rebuild_ms_" + std::to_string(CellSize) + "_" + std::to_string(Moment), Ms);
}
BENCHMARK(BM_Rebuild)
    ->ArgsProduct({{8, 32}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Seeking in the largest game as the window does it: the world at a random turn rebuilt
// from the timeline's keyframes, drawn and put on the (offscreen) screen. The timeline is
// built once first (its walk over the whole log is timed apart), as the loader builds it.
void BM_Seek(benchmark::State& State) {
  const TLog& Log = LargestLog();
  TTimeline Timeline(Log);
  const auto IndexBegin = TClock::now();
  Timeline.Scan();
  Timeline.IndexTo(Timeline.TurnCount());
  const double IndexSeconds = std::chrono::duration<double>(TClock::now() - IndexBegin).count();
  TWorldView View;
  View.SeekTo(Timeline, Timeline.TurnCount());
  View.resize(View.Buffer().size());
  View.show();
  QApplication::processEvents();
  std::mt19937 Random(12345);
  std::uniform_int_distribution<int32_t> Turns(0, Timeline.TurnCount());
  constexpr int kSeeks = 100;
  double Total = 0, Slowest = 0;
  for (auto _ : State) {
    Total = Slowest = 0;
    for (int i = 0; i < kSeeks; ++i) {
      const int32_t Turn = Turns(Random);
      const auto Begin = TClock::now();
      View.SeekTo(Timeline, Turn);
      const double s = std::chrono::duration<double>(TClock::now() - Begin).count();
      Total += s;
      Slowest = std::max(Slowest, s);
    }
    State.SetIterationTime(Total);
  }
  SetFigure("seek_ms", Total * 1e3 / kSeeks);
  SetFigure("seek_max_ms", Slowest * 1e3);
  SetFigure("seek_index_ms", IndexSeconds * 1e3);
  SetFigure("seek_stride", Timeline.Stride());
  SetFigure("seek_keyframes", static_cast<double>(Timeline.KeyframeCount()));
  SetFigure("seek_keyframe_share", static_cast<double>(Timeline.KeyframeBytes()) /
                                       static_cast<double>(Timeline.LogBytes()));
}
BENCHMARK(BM_Seek)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

}  // namespace zv::bench
