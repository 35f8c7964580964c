// The host's model of a hill's turn shows every ant the view the engine builds at its
// step, or stops before an ant whose view it cannot know.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/TurnModel.h"
#include "sim/Game.h"
#include "sim/GameState.h"

namespace zv {
namespace {

using host::TBatch;
using host::TTurnModel;

// A small world: two hills on a map of Size, ants placed by hand.
struct TWorld {
  explicit TWorld(int32_t Size) : State(Size) {
    State.AddHill(std::make_unique<TAntsHill>(0, "a", TPoint{0, 0}, &State.Timer(), 50));
    State.AddHill(
        std::make_unique<TAntsHill>(1, "b", TPoint{Size - 1, Size - 1}, &State.Timer(), 50));
    for (int i = 0; i < 12; ++i) State.NextTurn();
  }
  int32_t Ant(int32_t Hill, TPoint P, bool Food = false, bool Stunned = false) {
    const int32_t Index = State.AntCount();
    State.AddAnt(std::make_unique<TAnt>(Index, Hill, P, &State.Timer()));
    if (Food) {
      State.AddFood(P, 1);
      State.GetFood(Index);
    }
    if (Stunned) State.BiteAnt(State.GetAnt(Index));
    return Index;
  }
  TGameState State;
};

// The batch the engine writes for hill 0 from its active ant First on: its active ants
// and the places of all its other ants.
std::unique_ptr<TBatch> BatchOf(const TGameState& State, int32_t First) {
  auto Batch = std::make_unique<TBatch>();
  const TAnt& Lead = State.GetAnt(First);
  for (int32_t i = 0; i < State.AntCount(); ++i) {
    const TAnt& Ant = State.GetAnt(i);
    if (Ant.HillIndex() != 0) continue;
    const int32_t Dx = Ant.X() - Lead.X(), Dy = Ant.Y() - Lead.Y();
    if (i >= First && Ant.IsActive()) {
      host::TBatchAnt& Entry = Batch->Ants[Batch->Count];
      Entry.Flags = Ant.HasFood() ? host::kAntHasFood : 0;
      Entry.Dx = static_cast<int16_t>(Dx);
      Entry.Dy = static_cast<int16_t>(Dy);
      TAntView View;
      BuildAntView(State, Ant, View);
      if (Batch->Count == 0) Batch->First = View;
      EXPECT_TRUE(host::PackView(View, Entry));
      ++Batch->Count;
    } else {
      Batch->Others[Batch->OtherCount++] = {Dx, Dy};
    }
  }
  return Batch;
}

// What an answer does in the engine.
void Act(TGameState& State, int32_t Index, const TAntAction& Action) {
  static constexpr int32_t kDx[4] = {0, -1, 0, 1}, kDy[4] = {-1, 0, 1, 0};
  if (Action.PutSmell != 0) State.SetSmell(Index, Action.SmellValue);
  const uint8_t Code = Action.Action;
  if (Code <= 3)
    State.MoveAnt(Index, kDx[Code], kDy[Code]);
  else if (Code <= 7)
    State.BiteAt(Index, kDx[Code - 4], kDy[Code - 4]);
  else if (Code == 8)
    State.GetFood(Index);
  else
    State.PutFood(Index);
}

// Plays hill 0's active ants from First on with Actions (one per ant, in order) on the
// model and in the engine; the number of ants the model showed a view to before it
// stopped. Every view it showed must be the engine's, byte for byte.
// Apart: the entry whose view the engine could not pack, if any.
size_t PlayBatch(TGameState& State, int32_t First, const std::vector<TAntAction>& Actions,
                 int Apart = -1) {
  const auto Batch = BatchOf(State, First);
  if (Apart >= 0) Batch->Ants[Apart].Flags |= host::kAntViewApart;
  auto Model = std::make_unique<TTurnModel>();
  Model->Start(*Batch);
  std::vector<int32_t> Ants;
  for (int32_t i = First; i < State.AntCount(); ++i)
    if (State.GetAnt(i).HillIndex() == 0 && State.GetAnt(i).IsActive()) Ants.push_back(i);
  for (size_t k = 0; k < Ants.size() && k < Actions.size(); ++k) {
    TAntView Shown, Real;
    if (!Model->ViewOf(static_cast<uint32_t>(k), Shown)) return k;
    BuildAntView(State, State.GetAnt(Ants[k]), Real);
    EXPECT_EQ(std::memcmp(&Shown, &Real, sizeof Real), 0) << "ant " << Ants[k];
    Model->Apply(static_cast<uint32_t>(k), Shown, Actions[k]);
    Act(State, Ants[k], Actions[k]);
  }
  return std::min(Ants.size(), Actions.size());
}

TAntAction Do(uint8_t Code, int32_t Smell = 0, bool Mark = false) {
  TAntAction Action{};
  Action.Action = Code;
  Action.PutSmell = Mark ? 1 : 0;
  Action.SmellValue = Smell;
  return Action;
}

TEST(TurnModelTest, ViewsFollowTheAntsBeforeAndStopWhereFoodIsHidden) {
  struct TCase {
    const char* Name;
    std::vector<TAntAction> Actions;  // for ants 0, 1, 2 of hill 0, all active
    size_t Shown;                     // views shown before the model stops
    bool FoodUnder1 = false;          // food in ant 1's cell
    bool EnemyBeside0 = false;        // an enemy ant left of ant 0, without food
    bool Carrying0 = false;           // ant 0 carries food
    int Apart = -1;                   // the ant whose view did not pack
  };
  // Ants 0 and 1 share cell (3, 3), ant 2 stands at (4, 3); a stunned ant of hill 0 at
  // (3, 2).
  const std::vector<TCase> Cases = {
      {"moves away, into a cell of the hill's stunned ant, back", {Do(0), Do(2), Do(3)}, 3},
      {"a mark seen at full strength by the next ants",
       {Do(9, 77, true), Do(3, -5, true), Do(9)},
       3},
      {"food put down, seen at once", {Do(9), Do(9), Do(9)}, 3, false, false, true},
      {"a move off the map does nothing", {Do(1), Do(1), Do(9)}, 3},
      {"a pick-up from a cell with food hides what is left", {Do(9), Do(8), Do(9)}, 2, true},
      {"a pick-up with food in hand takes nothing", {Do(8), Do(9), Do(9)}, 3, false, false, true},
      {"a bite into an enemy without food hides what it dropped",
       {Do(5), Do(9), Do(9)},
       1,
       false,
       true},
      {"a bite into nobody changes nothing", {Do(7), Do(6), Do(9)}, 3},
      {"a view that did not pack stops the batch before its ant",
       {Do(9), Do(9), Do(9)},
       2,
       false,
       false,
       false,
       2},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TWorld World(5);
    World.Ant(0, {3, 3}, Case.Carrying0);
    World.Ant(0, {3, 3});
    World.Ant(0, {4, 3});
    World.Ant(0, {3, 2}, false, true);
    if (Case.FoodUnder1) World.State.AddFood({3, 3}, 1);
    if (Case.EnemyBeside0) World.Ant(1, {2, 3});
    EXPECT_EQ(PlayBatch(World.State, 0, Case.Actions, Case.Apart), Case.Shown);
  }
}

// Random worlds and answers: every view the model shows is the engine's.
TEST(TurnModelTest, RandomTurnsShowTheEnginesViews) {
  std::mt19937 Random(20270104);
  size_t Shown = 0;
  for (int Round = 0; Round < 3000; ++Round) {
    TWorld World(7);
    const auto Place = [&] {
      return TPoint{static_cast<int32_t>(Random() % 7), static_cast<int32_t>(Random() % 7)};
    };
    for (int i = 0; i < 6; ++i) World.State.AddFood(Place(), static_cast<int32_t>(Random() % 3));
    const int Ants = 1 + static_cast<int>(Random() % 12);
    for (int i = 0; i < Ants; ++i)
      World.Ant(static_cast<int32_t>(Random() % 3 == 0), Place(), Random() % 3 == 0,
                Random() % 5 == 0);
    int32_t First = 0;
    while (First < World.State.AntCount() &&
           (World.State.GetAnt(First).HillIndex() != 0 || !World.State.GetAnt(First).IsActive()))
      ++First;
    if (First == World.State.AntCount()) continue;
    std::vector<TAntAction> Actions;
    for (int i = 0; i < Ants; ++i)
      Actions.push_back(Do(static_cast<uint8_t>(Random() % 10), static_cast<int32_t>(Random() % 5),
                           Random() % 4 == 0));
    SCOPED_TRACE(Round);
    Shown += PlayBatch(World.State, First, Actions);
    if (HasFailure()) break;
  }
  EXPECT_GT(Shown, 10000u);
}

}  // namespace
}  // namespace zv
