// The rules of the passive world objects: smell decay, stun and birth timing, cells'
// arrival order.
#include <gtest/gtest.h>

#include "sim/Ant.h"
#include "sim/GameMap.h"
#include "sim/Timer.h"

namespace zv {
namespace {

// Ticks Timer forward until it reads Turn. A Turn already reached leaves the timer as it is, since
// time here only runs forward.
void AdvanceTo(TTimer& Timer, int32_t Turn) {
  while (Timer.Turn() < Turn) Timer.Tick();
}

TEST(SmellTest, NeverMarkedReadsZero) {
  const TSmell Smell;
  // Turn -5 matters: fading by the turns since a mark would turn 0 - (-5 - 0) into 5, so an
  // unmarked smell has to read zero before turn 0 too.
  for (int32_t Turn : {-5, 0, 7, 1000}) {
    EXPECT_EQ(Smell.Intensity(Turn), 0);
    EXPECT_EQ(Smell.Value(), 0);
  }
}

TEST(SmellTest, MarkFadesOneStepPerTurn) {
  TSmell Smell;
  // Value 42, strength 100, marked on turn 5. The strength read on a turn is 100 less the turns
  // since the mark: 100 - (104 - 5) = 1 on turn 104, then 0 from 105 on, never below.
  Smell.SetSmell(42, 100, 5);
  const struct {
    int32_t Turn, Intensity;
  } Cases[] = {{5, 100}, {6, 99}, {104, 1}, {105, 0}, {2000, 0}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Turn);
    EXPECT_EQ(Smell.Intensity(c.Turn), c.Intensity);
  }
  EXPECT_EQ(Smell.Value(), 42);  // still readable after fading
}

TEST(AntTest, StunLastsNineTurnsAndRestartsOnRebite) {
  TTimer Timer;
  TAnt Ant(0, 0, {1, 1}, &Timer);
  EXPECT_TRUE(Ant.IsActive());
  AdvanceTo(Timer, 10);
  Ant.SetBitten();
  // The timer ticks in the loop's step, so the body sees turn t and the loop leaves the timer at
  // 15, the turn of the second bite.
  for (int32_t t = 10; t <= 14; ++t, Timer.Tick()) EXPECT_FALSE(Ant.IsActive()) << t;
  Ant.SetBitten();  // at 15, while stunned
  // The first bite alone would wear off on turn 19 (10 + 9). Turns 19 to 23 therefore show that
  // the second bite restarts the count and does not merely get ignored.
  for (int32_t t = 15; t <= 23; ++t, Timer.Tick()) EXPECT_FALSE(Ant.IsActive()) << t;
  EXPECT_EQ(Timer.Turn(), 24);
  EXPECT_TRUE(Ant.IsActive());
}

TEST(AntTest, DropFoodReportsWhatWasCarried) {
  TTimer Timer;
  TAnt Ant(3, 1, {4, 5}, &Timer);
  EXPECT_EQ(Ant.X(), 4);
  EXPECT_EQ(Ant.Y(), 5);
  EXPECT_EQ(Ant.DropFood(), 0);
  Ant.TakeFood();
  EXPECT_EQ(Ant.DropFood(), 1);
  EXPECT_FALSE(Ant.HasFood());
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Ant.GetMemory()[i], 0);
}

TEST(AntsHillTest, BirthEverySecondTurnFromTurnTwo) {
  TTimer Timer;
  TAntsHill Hill(0, "h", {0, 0}, &Timer, 2);
  std::vector<std::unique_ptr<TAnt>> Born;
  std::vector<int32_t> BirthTurns;
  for (int32_t t = 0; t < 10; ++t, Timer.Tick()) {
    if (Hill.CanCreateAnt()) {
      // The caller owns the ant; the hill hands back the same object through GetAnt, so Born keeps
      // the ants alive while the hill is asked about them.
      Born.push_back(Hill.CreateAnt(static_cast<int32_t>(Born.size())));
      BirthTurns.push_back(t);
    }
  }
  EXPECT_EQ(BirthTurns, (std::vector<int32_t>{2, 4}));  // then full for ever
  EXPECT_EQ(Hill.AntCount(), 2);
  EXPECT_EQ(Hill.GetAnt(1), Born[1].get());
  EXPECT_EQ(Born[1]->Position(), (TPoint{0, 0}));
  EXPECT_EQ(Born[1]->HillIndex(), 0);
  EXPECT_EQ(Hill.LastBirth(), 4);
  EXPECT_THROW(Hill.GetAnt(2), EListError);
}

// The count a caller computes ahead (the break option's check) follows the hills' rule.
TEST(AntsHillTest, AntsKnownAheadMatchTheBirthRule) {
  for (const int32_t MaxAnts : {0, 1, 3, 50}) {
    SCOPED_TRACE(MaxAnts);
    TTimer Timer;
    TAntsHill Hill(0, "h", {0, 0}, &Timer, MaxAnts);
    std::vector<std::unique_ptr<TAnt>> Born;
    for (int32_t t = 0; t < 120; ++t, Timer.Tick()) {
      if (Hill.CanCreateAnt()) Born.push_back(Hill.CreateAnt(static_cast<int32_t>(Born.size())));
      // Compared after the birth of turn t, so the forecast includes that turn's own ant. With
      // room for 50 the last birth falls on turn 100, and the 120 turns also cover the full hill.
      ASSERT_EQ(TAntsHill::AntsAfterBirthsOf(t, MaxAnts), Hill.AntCount()) << "turn " << t;
    }
  }
}

TEST(AntsHillTest, NoBirthWithoutRoom) {
  TTimer Timer;
  TAntsHill Hill(0, "h", {0, 0}, &Timer, 0);
  for (int32_t t = 0; t < 6; ++t, Timer.Tick()) EXPECT_FALSE(Hill.CanCreateAnt());
}

TEST(MapCellTest, RemoveAntKeepsArrivalOrder) {
  TTimer Timer;
  TAnt A(0, 0, {}, &Timer), B(1, 0, {}, &Timer), C(2, 0, {}, &Timer), D(3, 0, {}, &Timer);
  TMapCell Cell;
  // B stands in the cell twice, so the removal has to pick one: taking the first leaves A, C, B,
  // while filling the gap with the last ant would give A, B, C.
  for (TAnt* Ant : {&A, &B, &C, &B}) Cell.AddAnt(Ant);
  Cell.RemoveAnt(&B);  // the first occurrence only
  Cell.RemoveAnt(&D);  // not there: nothing
  EXPECT_EQ(Cell.Ants(), (std::vector<TAnt*>{&A, &C, &B}));
  EXPECT_THROW(Cell.GetAnt(3), EListError);
  EXPECT_THROW(Cell.GetAnt(-1), EListError);
}

TEST(SmellTest, ArithmeticOutsideInt32Overflows) {
  TSmell Smell;
  // Storing the lowest int32 is accepted. Reading it one turn later needs INT32_MIN - 1, which
  // must throw instead of wrapping round to a large strength.
  Smell.SetSmell(1, INT32_MIN, 0);
  EXPECT_THROW(Smell.Intensity(1), EIntOverflow);
}

}  // namespace
}  // namespace zv
