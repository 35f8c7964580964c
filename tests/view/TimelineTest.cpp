// The timeline of a log: where its turns end, the keyframes it keeps within their share
// of the log's memory, and the world it rebuilds at any turn, checked against the
// engine's own world after every turn of whole games, with the ant inspector's view of
// every ant compared with the view the engine builds for it.
#include "view/Timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "log/GameEvents.h"
#include "log/Log.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/GameState.h"
#include "sim/WorldMirror.h"
#include "support/TestPlayers.h"
#include "view/AntInspector.h"

namespace zv {
namespace {

// Everything of a world that the replay and the drawing read, and every ant's view.
struct TWorldPrint {
  int32_t Turn = 0;
  std::vector<int32_t> Cells;  // per cell: food, smell value, strength, turn, then its ants
  std::vector<int32_t> Ants;   // per ant: x, y, hill, food, bitten, active
  std::vector<std::vector<uint8_t>> Views;  // per ant: its view without the padding
  std::vector<int32_t> HillFood;            // per hill: the food on its cell
  friend bool operator==(const TWorldPrint&, const TWorldPrint&) = default;
};

std::vector<uint8_t> ViewBytes(const TAntView& View) {
  std::vector<uint8_t> Bytes;
  for (const TCellView& c : View.Cells) {
    // Reserved bytes are padding, which nobody fills.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&c);
    Bytes.insert(Bytes.end(), p, p + offsetof(TCellView, Reserved));
  }
  return Bytes;
}

TWorldPrint Print(const TGameState& State) {
  TWorldPrint Out;
  Out.Turn = State.Timer().Turn();
  for (int32_t x = 0; x < State.Size(); ++x)
    for (int32_t y = 0; y < State.Size(); ++y) {
      const TMapCell& Cell = State.GetCellXY(x, y);
      Out.Cells.insert(Out.Cells.end(), {Cell.Food(), Cell.Smell().Value(), Cell.Smell().Strength(),
                                         Cell.Smell().MarkTurn(), Cell.AntCount()});
      for (const TAnt* Ant : Cell.Ants()) Out.Cells.push_back(Ant->Index());
    }
  for (int32_t i = 0; i < State.AntCount(); ++i) {
    const TAnt& Ant = State.GetAnt(i);
    Out.Ants.insert(Out.Ants.end(), {Ant.X(), Ant.Y(), Ant.HillIndex(), Ant.HasFood() ? 1 : 0,
                                     Ant.BittenAt(), Ant.IsActive() ? 1 : 0});
    TAntView View{};
    BuildAntView(State, Ant, View);
    Out.Views.push_back(ViewBytes(View));
  }
  for (const auto& Hill : State.Hills())
    Out.HillFood.push_back(State.GetCell(Hill->Position()).Food());
  return Out;
}

// A game played by the engine, with its world printed after the set-up and every turn.
struct TPlayedGame {
  TLog Log;
  std::vector<TWorldPrint> Worlds;  // by turn, from 0
};

void Play(TPlayedGame& Played, int32_t Size, int32_t Ants, int32_t Turns,
          const std::vector<std::string>& Players) {
  TGame Game(&Played.Log);
  TFractalFoodInitializer Food(Size);
  Game.SetOptions(TGameOptions(Size, Ants, Turns, &Food));
  for (const std::string& Path : Players) Game.AddPlayer(std::make_unique<TInProcessPlayer>(Path));
  Game.Start();
  Played.Worlds.push_back(Print(*Game.State()));
  while (!Game.IsOver()) {
    Game.DoTurn();
    Played.Worlds.push_back(Print(*Game.State()));
  }
}

TEST(Timeline, FindsTheTurnsOfAGrowingLogAndTheEndOfTheGame) {
  TLog Log;
  TTimeline Timeline(Log);
  Timeline.Scan();
  EXPECT_FALSE(Timeline.HasTurns());
  EXPECT_EQ(Timeline.TurnCount(), 0);
  Log.Add(std::make_unique<TInitMapEvent>(5));
  Log.Add(std::make_unique<TAddHillEvent>(TPoint{0, 0}, "a"));
  Timeline.Scan();
  EXPECT_FALSE(Timeline.HasTurns());           // the set-up may still be growing
  Log.Add(std::make_unique<TEndTurnEvent>());  // 2
  Log.Add(std::make_unique<TAddAntEvent>(TPoint{0, 0}, 0));
  Timeline.Scan();
  EXPECT_TRUE(Timeline.HasTurns());
  EXPECT_EQ(Timeline.TurnCount(), 1);
  EXPECT_EQ(Timeline.Position(0), 2);
  EXPECT_EQ(Timeline.Position(1), 3);
  Log.Add(std::make_unique<TEndTurnEvent>());  // 4
  Log.Add(std::make_unique<TEndGameEvent>());  // 5
  Timeline.Scan();
  EXPECT_EQ(Timeline.TurnCount(), 2);
  EXPECT_TRUE(Timeline.HasGameEnd());
  EXPECT_EQ(Timeline.Position(2), 5);
  EXPECT_EQ(Timeline.GameEndPosition(), 6);
  // In which turn, counted from 1, an event happened.
  EXPECT_EQ(Timeline.TurnOf(1), 0);  // set-up
  EXPECT_EQ(Timeline.TurnOf(3), 2);
  EXPECT_EQ(Timeline.TurnOf(4), 2);

  TWorldMirror Mirror;
  EXPECT_EQ(Timeline.Restore(Mirror, 2), 5);
  ASSERT_NE(Mirror.State(), nullptr);
  EXPECT_EQ(Mirror.CurrentTurn(), 2);
  EXPECT_EQ(Mirror.State()->AntCount(), 1);
  EXPECT_TRUE(Mirror.GameInProgress());
  EXPECT_EQ(Timeline.Restore(Mirror, 99), 5);  // clamped to the last turn
  EXPECT_EQ(Timeline.FoodHistory().size(), 3u);
}

TEST(Timeline, RebuildsTheEnginesWorldAtEveryTurnInAnyOrder) {
  struct TCase {
    const char* Name;
    int32_t Size, Ants, Turns;
    std::vector<std::string> Players;
  };
  const TCase Cases[] = {
      {"three samples",
       21,
       10,
       400,
       {test::SamplePlayerPath("forager"), test::SamplePlayerPath("raider"),
        test::SamplePlayerPath("walker")}},
      {"four samples, crowded",
       11,
       20,
       300,
       {test::SamplePlayerPath("raider"), test::SamplePlayerPath("raider"),
        test::SamplePlayerPath("forager"), test::SamplePlayerPath("walker")}},
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    TPlayedGame Played;
    Play(Played, c.Size, c.Ants, c.Turns, c.Players);
    TTimeline Timeline(Played.Log);
    Timeline.Scan();
    ASSERT_EQ(Timeline.TurnCount(), c.Turns);
    Timeline.IndexTo(c.Turns);
    // Keyframes are kept, and within their share of the log.
    EXPECT_GT(Timeline.KeyframeCount(), 2u);
    EXPECT_LE(Timeline.KeyframeBytes(), Timeline.LogBytes() / 100 * TTimeline::kKeyframeShare);
    ASSERT_EQ(Timeline.FoodHistory().size(), static_cast<size_t>(c.Turns) + 1);

    // Backwards from the end, then at random: every seek comes from somewhere else.
    std::vector<int32_t> Turns;
    for (int32_t t = c.Turns; t >= 0; --t) Turns.push_back(t);
    std::mt19937 Random(7);
    for (int i = 0; i < 100; ++i)
      Turns.push_back(std::uniform_int_distribution<int32_t>(0, c.Turns)(Random));
    TWorldMirror Mirror;
    TAntInspector Inspector;
    for (const int32_t Turn : Turns) {
      SCOPED_TRACE(Turn);
      Timeline.Restore(Mirror, Turn);
      ASSERT_NE(Mirror.State(), nullptr);
      const TWorldPrint& Engine = Played.Worlds[static_cast<size_t>(Turn)];
      const TWorldPrint Rebuilt = Print(*Mirror.State());
      ASSERT_EQ(Rebuilt.Turn, Engine.Turn);
      ASSERT_EQ(Rebuilt.Cells, Engine.Cells);
      ASSERT_EQ(Rebuilt.Ants, Engine.Ants);
      ASSERT_EQ(Rebuilt.Views, Engine.Views);
      // The inspector shows an ant the view the engine builds for it at that turn (a
      // fifth of the ants each turn, every ant over five turns).
      for (int32_t Ant = Turn % 5; Ant < Mirror.State()->AntCount(); Ant += 5) {
        Inspector.ChooseAnt(Ant);
        Inspector.Update(Mirror.State(), &Played.Log, &Timeline);
        ASSERT_TRUE(Inspector.ShownView().has_value());
        ASSERT_EQ(ViewBytes(*Inspector.ShownView()), Engine.Views[static_cast<size_t>(Ant)])
            << "ant " << Ant;
      }
      // The food history is the engine's food on the hills.
      EXPECT_EQ(Timeline.FoodHistory()[static_cast<size_t>(Turn)], Engine.HillFood);
    }
  }
}

TEST(Timeline, KeyframesStayWithinAFifthOfTheLogWhileItGrows) {
  // The log grows turn by turn as during a game; the stride widens as needed.
  TPlayedGame Played;
  Play(Played, 31, 20, 600, {test::SamplePlayerPath("forager"), test::SamplePlayerPath("walker")});
  TLog Growing;
  TTimeline Timeline(Growing);
  for (int32_t i = 0; i < Played.Log.EventCount(); ++i) {
    const TGameEvent* Event = Played.Log.GetEvent(i);
    Growing.Add(TGameEvent::FromText(Event->ToText()));
    if (Event->IsEndTurn()) {
      Timeline.Scan();
      Timeline.IndexTo(Timeline.TurnCount());
      ASSERT_LE(Timeline.KeyframeBytes(), Timeline.LogBytes() / 100 * TTimeline::kKeyframeShare);
    }
  }
  EXPECT_GT(Timeline.KeyframeCount(), 0u);
  EXPECT_EQ(Timeline.IndexedTurn(), 600);
}

TEST(Timeline, IndexingStopsWhenCancelled) {
  TPlayedGame Played;
  Play(Played, 11, 5, 50, {test::SamplePlayerPath("walker")});
  TTimeline Timeline(Played.Log);
  Timeline.Scan();
  std::atomic<bool> Cancel{true};
  Timeline.IndexTo(50, &Cancel);
  EXPECT_EQ(Timeline.IndexedTurn(), -1);
  Cancel = false;
  Timeline.IndexTo(50, &Cancel);
  EXPECT_EQ(Timeline.IndexedTurn(), 50);
}

}  // namespace
}  // namespace zv
