// The rules that touch several world objects: moves, bites, food, smells, the finished
// state and the standings.
#include "sim/GameState.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/ExpectThrow.h"

namespace zv {
namespace {

// A 5 x 5 world with hill 0 at (0, 0) and hill 1 at (4, 4) and no ants yet.
class GameStateTest : public ::testing::Test {
 protected:
  // The hills are handed the address of the timer inside State, so State has to be built first,
  // which the initializer list guarantees.
  GameStateTest() : State(5) {
    State.AddHill(std::make_unique<TAntsHill>(0, "a", TPoint{0, 0}, &State.Timer(), 10));
    State.AddHill(std::make_unique<TAntsHill>(1, "b", TPoint{4, 4}, &State.Timer(), 10));
  }

  // A new ant of Hill standing at P; returns its index.
  int32_t Ant(int32_t Hill, TPoint P) {
    // The count is read before the ant is added, because that number is the position the ant takes
    // in the state's list: the first ant gets 0, the next 1. GetAnt later finds it by that index.
    const int32_t Index = State.AntCount();
    State.AddAnt(std::make_unique<TAnt>(Index, Hill, P, &State.Timer()));
    return Index;
  }

  // Time only runs forward here: a Turn already reached leaves the state alone, and after Finish
  // the NextTurn inside would throw.
  void AdvanceTo(int32_t Turn) {
    while (State.Timer().Turn() < Turn) State.NextTurn();
  }

  // Keeps the order of the cell's own list, so a comparison with the result checks who stands
  // there and also in which order.
  std::vector<int32_t> AntsAt(TPoint P) {
    std::vector<int32_t> Result;
    for (const TAnt* a : State.GetCell(P).Ants()) Result.push_back(a->Index());
    return Result;
  }

  TGameState State;
};

TEST_F(GameStateTest, IsInsideMeansZeroToSizeMinusOne) {
  EXPECT_TRUE(State.IsInside(0, 0));
  EXPECT_TRUE(State.IsInside(4, 4));
  EXPECT_FALSE(State.IsInside(-1, 0));
  EXPECT_FALSE(State.IsInside(0, 5));
  EXPECT_FALSE(State.IsInside(5, 4));
  EXPECT_THROW(State.GetCellXY(5, 0), ERangeError);
  // Cut down to eight bits, 256 would read as 0, a valid coordinate, so the range check has to see
  // the full value.
  EXPECT_THROW(State.GetCellXY(0, 256), ERangeError);
}

TEST_F(GameStateTest, MoveGoesToTheEndOfTheNewCellsList) {
  const int32_t A = Ant(0, {1, 1}), B = Ant(0, {2, 1}), C = Ant(1, {1, 1});
  State.MoveAnt(B, -1, 0);
  // B steps from (2, 1) to (1, 1), where A and C already stand. It lands behind C although its
  // index is lower, so the list runs by arrival and not by index.
  EXPECT_EQ(AntsAt({1, 1}), (std::vector<int32_t>{A, C, B}));
  EXPECT_TRUE(AntsAt({2, 1}).empty());
  EXPECT_EQ(State.GetAnt(B).Position(), (TPoint{1, 1}));
}

TEST_F(GameStateTest, MovesAndBitesOffTheMapChangeNothing) {
  // The enemy shares the corner with A and B on purpose: if an off-map offset were clamped back to
  // (0, 0), the bite would hit it and the last check would fail.
  const int32_t A = Ant(0, {0, 0}), B = Ant(0, {0, 0}), Enemy = Ant(1, {0, 0});
  // A is first of three here. A move that removed and re-appended it would give B, Enemy, A, which
  // the comparison below would catch even though the position stays the same.
  const std::vector<int32_t> Before = AntsAt({0, 0});
  const struct { int32_t dx, dy; } OffMap[] = {{-1, 0}, {0, -1}};
  for (const auto& d : OffMap) {
    State.MoveAnt(A, d.dx, d.dy);
    State.BiteAt(B, d.dx, d.dy);
  }
  EXPECT_EQ(AntsAt({0, 0}), Before);  // A keeps its place in the list
  EXPECT_EQ(State.GetAnt(A).Position(), (TPoint{0, 0}));
  EXPECT_TRUE(State.GetAnt(Enemy).IsActive());
}

TEST_F(GameStateTest, VictimIsFirstActiveEnemyElseLongestStunned) {
  AdvanceTo(3);
  const int32_t Biter = Ant(0, {2, 1});
  const int32_t Own = Ant(0, {2, 2});
  // The later-bitten ant arrives first, so arrival order and bite order disagree and the checks
  // can tell which of them picks the victim.
  const int32_t Stunned5 = Ant(1, {2, 2});
  const int32_t Stunned3 = Ant(1, {2, 2});
  const int32_t Active = Ant(1, {2, 2});
  State.BiteAnt(State.GetAnt(Stunned3));
  AdvanceTo(5);
  State.BiteAnt(State.GetAnt(Stunned5));
  // A bite stuns for nine turns, so the ant bitten at 3 stays stunned through turn 11. Turns 10
  // and 11 therefore still find both earlier victims stunned; a later turn would make them active
  // and change the choice.
  AdvanceTo(10);
  // An active enemy that arrived after stunned ones is chosen first.
  State.BiteAt(Biter, 0, 1);
  EXPECT_EQ(State.GetAnt(Active).BittenAt(), 10);
  // -1 is the value of an ant that was never bitten. Own stands first in the cell's list, so it
  // was passed over and not merely reached too late.
  EXPECT_EQ(State.GetAnt(Own).BittenAt(), -1);  // never its own side
  // All enemies stunned: Active (10), Stunned5 (5), Stunned3 (3) -> the one bitten at 3.
  State.BiteAt(Biter, 0, 1);
  EXPECT_EQ(State.GetAnt(Stunned3).BittenAt(), 10);
  EXPECT_EQ(State.GetAnt(Stunned5).BittenAt(), 5);
  // Now Stunned5, bitten at 5, is the one bitten longest ago.
  State.BiteAt(Biter, 0, 1);
  EXPECT_EQ(State.GetAnt(Stunned5).BittenAt(), 10);
  // All three bitten at 10: the earlier arrival (Stunned5) wins the tie.
  State.NextTurn();
  // The turn had to advance first: a bite still at turn 10 would write the 10 that all three
  // already hold, and the victim could not be told apart.
  State.BiteAt(Biter, 0, 1);
  EXPECT_EQ(State.GetAnt(Stunned5).BittenAt(), 11);
  EXPECT_EQ(State.GetAnt(Stunned3).BittenAt(), 10);
}

TEST_F(GameStateTest, BiteIntoOwnSideOnlyChangesNothing) {
  const int32_t Biter = Ant(0, {1, 1}), Friend = Ant(0, {1, 2});
  State.BiteAt(Biter, 0, 1);
  EXPECT_TRUE(State.GetAnt(Friend).IsActive());
  // A cell with no ants at all gives a null victim, so callers have to test the result before
  // using it.
  EXPECT_EQ(FindVictim(State.GetCell({3, 3}), 0), nullptr);
}

TEST_F(GameStateTest, BittenAntDropsItsFoodWhereItStands) {
  const int32_t Biter = Ant(0, {1, 1}), Victim = Ant(1, {2, 1});
  State.AddFood({2, 1}, 1);
  State.GetFood(Victim);
  ASSERT_TRUE(State.GetAnt(Victim).HasFood());
  // The cell must be empty at this point, or the 1 found after the bite would not prove that the
  // food came back from the victim.
  ASSERT_EQ(State.GetCell({2, 1}).Food(), 0);
  State.BiteAt(Biter, 1, 0);
  EXPECT_FALSE(State.GetAnt(Victim).HasFood());
  EXPECT_EQ(State.GetCell({2, 1}).Food(), 1);
  EXPECT_FALSE(State.GetAnt(Victim).IsActive());
  EXPECT_FALSE(State.GetAnt(Biter).HasFood());
}

// A cell counts the ants that carry food and knows the first of them, through every way an
// ant takes food, loses it, arrives or leaves, so that a drawing need not walk a crowded
// cell to find them.
TEST_F(GameStateTest, EachCellCountsTheAntsCarryingFoodAndKnowsTheFirst) {
  const int32_t A = Ant(0, {1, 1}), B = Ant(0, {1, 1}), C = Ant(0, {1, 1}), Enemy = Ant(1, {2, 1});
  State.AddFood({1, 1}, 5);
  constexpr int32_t kNone = -1;
  const struct {
    const char* Step;
    std::function<void()> Do;
    int32_t At11, At21;  // carriers at (1, 1) and (2, 1) afterwards
    int32_t First11;     // the first carrier at (1, 1)
  } Steps[] = {
      {"C takes food", [&] { State.GetFood(C); }, 1, 0, C},
      {"A takes food, ahead of C", [&] { State.GetFood(A); }, 2, 0, A},
      {"A takes again (it carries already)", [&] { State.GetFood(A); }, 2, 0, A},
      {"B takes food", [&] { State.GetFood(B); }, 3, 0, A},
      {"A carries it away", [&] { State.MoveAnt(A, 1, 0); }, 2, 1, B},
      {"A against the edge", [&] { State.MoveAnt(A, 0, -5); }, 2, 1, B},
      {"A puts it down", [&] { State.PutFood(A); }, 2, 0, B},
      {"A puts again (nothing)", [&] { State.PutFood(A); }, 2, 0, B},
      {"the enemy bites B, who drops it", [&] { State.BiteAt(Enemy, -1, 0); }, 1, 0, C},
      {"C puts it down", [&] { State.PutFood(C); }, 0, 0, kNone},
      {"A takes the food put down", [&] { State.GetFood(A); }, 0, 1, kNone},
      {"A carries it back, behind B and C", [&] { State.MoveAnt(A, -1, 0); }, 1, 0, A},
      {"C takes food, ahead of A", [&] { State.GetFood(C); }, 2, 0, C},
  };
  for (const auto& s : Steps) {
    SCOPED_TRACE(s.Step);
    s.Do();
    EXPECT_EQ(State.GetCell({1, 1}).CarrierCount(), s.At11);
    EXPECT_EQ(State.GetCell({2, 1}).CarrierCount(), s.At21);
    const TAnt* First = State.GetCell({1, 1}).FirstCarrier();
    EXPECT_EQ(First ? First->Index() : kNone, s.First11);
  }
}

// A cell knows its first active ant as its ants are stunned, leave, arrive and wake, so that
// a drawing need not walk past every stunned ant of a crowded cell.
TEST_F(GameStateTest, EachCellKnowsItsFirstActiveAnt) {
  const int32_t A = Ant(0, {1, 1}), B = Ant(0, {1, 1}), C = Ant(0, {1, 1});
  constexpr int32_t kNone = -1;
  const struct {
    const char* Step;
    std::function<void()> Do;
    int32_t First;  // the first active ant at (1, 1)
  } Steps[] = {
      {"all active", [] {}, A},
      {"A stunned", [&] { State.BiteAnt(State.GetAnt(A)); }, B},
      {"B stunned", [&] { State.BiteAnt(State.GetAnt(B)); }, C},
      {"A leaves", [&] { State.MoveAnt(A, 1, 0); }, C},
      {"C stunned too", [&] { State.BiteAnt(State.GetAnt(C)); }, kNone},
      {"A comes back, still stunned", [&] { State.MoveAnt(A, -1, 0); }, kNone},
      {"B leaves", [&] { State.MoveAnt(B, 0, 1); }, kNone},
      {"nine turns on all wake", [&] { AdvanceTo(9); }, C},
      {"B comes back behind A", [&] { State.MoveAnt(B, 0, -1); }, C},
      {"C stunned again", [&] { State.BiteAnt(State.GetAnt(C)); }, A},
  };
  for (const auto& s : Steps) {
    SCOPED_TRACE(s.Step);
    s.Do();
    const TAnt* First = State.GetCell({1, 1}).FirstActive();
    EXPECT_EQ(First ? First->Index() : kNone, s.First);
  }
}

TEST_F(GameStateTest, FoodMovesOneUnitAtATime) {
  const int32_t A = Ant(0, {1, 1});
  State.AddFood({1, 1}, 0);  // legal, changes nothing
  State.GetFood(A);          // empty cell: nothing
  EXPECT_FALSE(State.GetAnt(A).HasFood());
  State.PutFood(A);  // carries nothing: nothing
  EXPECT_EQ(State.GetCell({1, 1}).Food(), 0);
  State.AddFood({1, 1}, 2);
  State.GetFood(A);
  State.GetFood(A);  // already carries: nothing
  EXPECT_EQ(State.GetCell({1, 1}).Food(), 1);
  // The load travels with the ant: of the two units one stays at (1, 1), and the other is put down
  // at (2, 1).
  State.MoveAnt(A, 1, 0);
  State.PutFood(A);
  EXPECT_EQ(State.GetCell({2, 1}).Food(), 1);
  EXPECT_FALSE(State.GetAnt(A).HasFood());
}

TEST_F(GameStateTest, SmellMarksTheAntsCellAtTheCurrentTurn) {
  const int32_t A = Ant(0, {3, 2});
  AdvanceTo(7);
  State.SetSmell(A, -9);
  const TSmell& Smell = State.GetCell({3, 2}).Smell();
  EXPECT_EQ(Smell.Value(), -9);
  // The caller gives only the value; the strength of 100 and the mark turn are filled in by the
  // state.
  EXPECT_EQ(Smell.Strength(), 100);
  EXPECT_EQ(Smell.MarkTurn(), 7);
}

// The view's one-step intensity must read exactly what the checked steps read, and fall
// back on them where they would overflow.
TEST(SmellTest, IntensityFromTurnIsTheCheckedIntensity) {
  const int32_t Edges[] = {INT32_MIN, INT32_MIN + 1, -101, -100, -2, -1, 0, 1, 99, 100, 101,
                           INT32_MAX - 100, INT32_MAX - 1, INT32_MAX};
  const int32_t Turns[] = {0, 1, 99, 100, 101, 1000, INT32_MAX - 100, INT32_MAX - 1, INT32_MAX};
  for (const int32_t Strength : Edges) {
    for (const int32_t Mark : Edges) {
      TSmell Smell;
      Smell.SetSmell(7, Strength, Mark);
      for (const int32_t Turn : Turns) {
        SCOPED_TRACE(testing::Message() << Strength << " " << Mark << " " << Turn);
        // Intensity runs first as the reference and leaves either a number or the overflow flag.
        // IntensityFromTurn must then match that outcome, for 14 strengths, 14 marks and 9 turns.
        int32_t Checked = 0;
        bool Overflow = false;
        try {
          Checked = Smell.Intensity(Turn);
        } catch (const EIntOverflow&) {
          Overflow = true;
        }
        if (Overflow)
          EXPECT_THROW(Smell.IntensityFromTurn(Turn), EIntOverflow);
        else
          EXPECT_EQ(Smell.IntensityFromTurn(Turn), Checked);
      }
    }
  }
  // A fresh smell, and one copied into a cell, read nothing.
  EXPECT_EQ(TSmell().IntensityFromTurn(0), 0);
  EXPECT_EQ(TSmell().IntensityFromTurn(INT32_MAX), 0);
}

TEST_F(GameStateTest, FoodOverflowRaises) {
  State.AddFood({2, 2}, INT32_MAX);
  EXPECT_THROW(State.AddFood({2, 2}, 1), EIntOverflow);
  // The refused addition leaves the old amount in place, so the sum is checked before it is
  // stored.
  EXPECT_EQ(State.GetCell({2, 2}).Food(), INT32_MAX);
}

TEST_F(GameStateTest, GuardedOperationsRaiseAfterFinish) {
  const int32_t A = Ant(0, {1, 1});
  State.AddFood({1, 1}, 3);
  AdvanceTo(4);
  State.Finish();
  State.Finish();  // again: nothing
  const char* kOver = "Игра уже закончена!";
  EXPECT_THROW_MESSAGE(State.NextTurn(), Exception, kOver);
  EXPECT_THROW_MESSAGE(State.MoveAnt(A, 1, 0), Exception, kOver);
  // The target cell (2, 1) is empty, and in a running game this bite would pass silently. It
  // throws here because the finished check comes before the search for a victim.
  EXPECT_THROW_MESSAGE(State.BiteAt(A, 1, 0), Exception, kOver);
  EXPECT_THROW_MESSAGE(State.BiteAnt(State.GetAnt(A)), Exception, kOver);
  EXPECT_THROW_MESSAGE(State.GetFood(A), Exception, kOver);
  EXPECT_THROW_MESSAGE(State.PutFood(A), Exception, kOver);
  EXPECT_THROW_MESSAGE(State.SetSmell(A, 1), Exception, kOver);
  EXPECT_THROW_MESSAGE(State.AddFood({1, 1}, 1), Exception, kOver);
  EXPECT_THROW_MESSAGE(State.AddAnt(std::make_unique<TAnt>(1, 0, TPoint{}, &State.Timer())),
                       Exception, kOver);
  EXPECT_THROW_MESSAGE(
      State.AddHill(std::make_unique<TAntsHill>(2, "c", TPoint{}, &State.Timer(), 0)), Exception,
      kOver);
  // Not the system's own failure class.
  EXPECT_THROW(
      try { State.NextTurn(); } catch (const EZuviranException&) { FAIL(); }, Exception);
  // Nothing changed, and reading still works.
  EXPECT_EQ(State.Timer().Turn(), 4);
  EXPECT_EQ(State.GetAnt(A).Position(), (TPoint{1, 1}));
  EXPECT_EQ(State.GetCell({1, 1}).Food(), 3);
  EXPECT_EQ(State.HillCount(), 2);
  EXPECT_EQ(State.AntCount(), 1);
  EXPECT_EQ(State.CalcScores()->HillCount(), 2);
}

TEST_F(GameStateTest, HillOutsideTheMapIsRefusedByAssertion) {
  try {
    State.AddHill(std::make_unique<TAntsHill>(2, "c", TPoint{5, 0}, &State.Timer(), 0));
    FAIL();
  } catch (const EAssertionFailed& e) {
    // Only the start of the message is compared, since it goes on with a source line number that
    // shifts whenever GameState is edited.
    EXPECT_TRUE(std::string(e.what()).starts_with(
        "Попытка добавить муравейник за пределы карты (GameState, line "))
        << e.what();
  }
  EXPECT_EQ(State.HillCount(), 2);
}

TEST_F(GameStateTest, ListsRaiseTheirIndexError) {
  EXPECT_THROW(State.GetAnt(0), EListError);
  EXPECT_THROW(State.GetHill(2), EListError);
  // With no ants, even index 0 is out of range, and the move reports the list's own error.
  EXPECT_THROW(State.MoveAnt(0, 1, 0), EListError);
}

TEST(GameStateSizeTest, TwoHundredFiftySixIsTheLargest) {
  const TGameState Big(256);
  EXPECT_TRUE(Big.IsInside(255, 255));
  EXPECT_EQ(Big.GetCellXY(255, 255).Food(), 0);
  EXPECT_THROW(TGameState(257), ERangeError);
}

TEST(ScoresTest, DescendingWithTiesInHillOrder) {
  TGameState State(9);
  const struct {
    TPoint At;
    int32_t Food;
  } Hills[] = {{{0, 0}, 7}, {{8, 8}, 9}, {{8, 0}, 7}, {{0, 8}, 0}};
  for (const auto& h : Hills) {
    // HillCount is evaluated before the hill is added, so the hills get indices 0 to 3 in table
    // order.
    State.AddHill(std::make_unique<TAntsHill>(State.HillCount(), "h", h.At, &State.Timer(), 0));
    State.AddFood(h.At, h.Food);
  }
  // Carried food does not count.
  State.AddAnt(std::make_unique<TAnt>(0, 3, TPoint{0, 8}, &State.Timer()));
  // The unit is laid on hill 3's cell and picked up again by ant 0, so that cell is back at 0 and
  // the hill scores 0, not 1.
  State.AddFood({0, 8}, 1);
  State.GetFood(0);
  const auto Scores = State.CalcScores();
  ASSERT_EQ(Scores->HillCount(), 4);
  // Hill 1 leads with 9. Hills 0 and 2 tie at 7 and keep their index order, and hill 3 comes last
  // with 0.
  const int32_t ExpectedHill[] = {1, 0, 2, 3}, ExpectedFood[] = {9, 7, 7, 0};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Scores->GetHill(i)->Index(), ExpectedHill[i]);
    EXPECT_EQ(Scores->GetFood(i), ExpectedFood[i]);
  }
  EXPECT_THROW(Scores->GetFood(4), EListError);
}

}  // namespace
}  // namespace zv
