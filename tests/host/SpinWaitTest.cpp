// The spinning half of the channel's handoff: bounded by the clock, and shrinking to
// nothing while the other side does not answer in time.
#include <gtest/gtest.h>

#include <chrono>

#include "host/HostProtocol.h"

namespace zv {

namespace {

using TClock = std::chrono::steady_clock;

TEST(SpinWaitTest, AFailedSpinEndsByTheClockAndHalvesTheBudget) {
  host::TSpinWait Spin(8000);
  int Looks = 0;
  const auto Begin = TClock::now();
  EXPECT_FALSE(Spin.Spin([&] {
    ++Looks;
    return false;
  }));
  const auto Spent = TClock::now() - Begin;
  EXPECT_GE(Spent, std::chrono::nanoseconds(8000));
  // Bounded in time: far below a scheduler's slice even on a loaded machine.
  EXPECT_LT(Spent, std::chrono::milliseconds(50));
  EXPECT_GT(Looks, 1);
  EXPECT_EQ(Spin.BudgetNs(), 4000u);
}

TEST(SpinWaitTest, UnansweredSpinsStopAndAProbeBringsTheBudgetBack) {
  host::TSpinWait Spin(8000);
  const auto Never = [] { return false; };
  for (int i = 0; i < 8 && Spin.BudgetNs() > 0; ++i) Spin.Spin(Never);
  ASSERT_EQ(Spin.BudgetNs(), 0u);
  // With no budget a wait looks once and spins not at all, except every probe.
  int Spinning = 0;
  for (int i = 0; i < 64; ++i) {
    int Looks = 0;
    EXPECT_FALSE(Spin.Spin([&] {
      ++Looks;
      return false;
    }));
    if (Looks > 1) ++Spinning;
  }
  EXPECT_GE(Spinning, 1);
  EXPECT_LE(Spinning, 4);
  // A probe that sees the answer gives the budget back, growing to the longest.
  int Until = 0;
  for (int i = 0; i < 64 && Spin.BudgetNs() == 0; ++i) {
    Spin.Spin([&] { return ++Until > 2; });
    Until = 0;
  }
  EXPECT_GT(Spin.BudgetNs(), 0u);
  for (int i = 0; i < 8; ++i) Spin.Spin([] { return true; });
  EXPECT_EQ(Spin.BudgetNs(), 8000u);
}

TEST(SpinWaitTest, AWaitAfterAWakeLeavesTheBudget) {
  host::TSpinWait Spin(8000);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Spin.Spin([] { return false; }, false));
  EXPECT_EQ(Spin.BudgetNs(), 8000u);
}

TEST(SpinWaitTest, NoLongestSpinMeansNoSpinAtAll) {
  host::TSpinWait Spin(0);
  for (int i = 0; i < 100; ++i) {
    int Looks = 0;
    EXPECT_FALSE(Spin.Spin([&] {
      ++Looks;
      return false;
    }));
    EXPECT_EQ(Looks, 1);
  }
  EXPECT_TRUE(Spin.Spin([] { return true; }));
}

}  // namespace

}  // namespace zv
