/*
 * Runs TFractalFoodInitializer for various map sizes and compares the food it reports through its
 * callback, including the order of the reports. Expected values are written out for small maps,
 * while larger ones are checked by totals and by properties such as empty corners and equal
 * repeated runs. Sizes the constructor must refuse and a run with no callback are covered as well.
 */
#include "sim/FoodInitializers.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/ZuviranException.h"

namespace zv {
namespace {

struct TPlacement {
  int32_t X, Y, Amount;
  friend bool operator==(const TPlacement&, const TPlacement&) = default;
};

// The callback is set before Initialize(), which makes the reports, and they are kept in the order
// they arrive, so comparing two results also compares order.
std::vector<TPlacement> Placements(int32_t Size) {
  TFractalFoodInitializer Init(Size);
  std::vector<TPlacement> Result;
  Init.SetOnAddFood([&](const TPoint& p, int32_t Amount) { Result.push_back({p.X, p.Y, Amount}); });
  Init.Initialize();
  return Result;
}

TEST(FractalFoodTest, SmallMapsInOrder) {
  // Cells come row by row, X rising within each Y. Size 5 gives the size 3 pattern moved by one in
  // both directions: (1, 0) becomes (2, 1), and the outer ring stays empty.
  EXPECT_EQ(Placements(3),
            (std::vector<TPlacement>{{1, 0, 1}, {0, 1, 1}, {1, 1, 2}, {2, 1, 1}, {1, 2, 1}}));
  EXPECT_EQ(Placements(5),
            (std::vector<TPlacement>{{2, 1, 1}, {1, 2, 1}, {2, 2, 2}, {3, 2, 1}, {2, 3, 1}}));
}

TEST(FractalFoodTest, CountsTotalsCentreAndCorners) {
  const struct {
    // Cells counts placements and Total sums their amounts: for size 3, five cells hold 1 + 1 + 2
    // + 1 + 1 = 6.
    int32_t Size, Cells, Total, Centre;
  } Cases[] = {{3, 5, 6, 2},    {5, 5, 6, 2},    {7, 21, 31, 3},    {9, 25, 35, 3},
               {11, 25, 35, 3}, {13, 41, 80, 4}, {99, 725, 1890, 6}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Size);
    const auto Food = Placements(c.Size);
    std::map<std::pair<int32_t, int32_t>, int32_t> Cells;
    int32_t Total = 0, Largest = 0;
    for (const auto& p : Food) {
      EXPECT_GE(p.Amount, 1);  // no zero amounts
      EXPECT_TRUE(p.X >= 0 && p.Y >= 0 && p.X < c.Size && p.Y < c.Size);
      // emplace refuses a key already present, which exposes a cell reported twice even if the
      // totals happen to match.
      EXPECT_TRUE(Cells.emplace(std::pair{p.X, p.Y}, p.Amount).second) << "cell reached twice";
      Total += p.Amount;
      Largest = std::max(Largest, p.Amount);
    }
    EXPECT_EQ(static_cast<int32_t>(Food.size()), c.Cells);
    EXPECT_EQ(Total, c.Total);
    const int32_t Mid = c.Size / 2;
    // A centre that was never reported would be read as 0 here and fail.
    EXPECT_EQ((Cells[{Mid, Mid}]), c.Centre);
    EXPECT_EQ(Largest, c.Centre);
    const int32_t Last = c.Size - 1;
    for (auto Corner :
         {std::pair{0, 0}, std::pair{Last, 0}, std::pair{0, Last}, std::pair{Last, Last}})
      EXPECT_EQ(Cells.count(Corner), 0u);
  }
}

TEST(FractalFoodTest, SevenReadsTwoOneTwoThreeAcrossTheMiddle) {
  std::map<std::pair<int32_t, int32_t>, int32_t> Cells;
  for (const auto& p : Placements(7)) Cells[{p.X, p.Y}] = p.Amount;
  // One list serves both the middle row and the middle column, so it also checks that they match;
  // it reads the same from either end.
  const int32_t Expected[] = {2, 1, 2, 3, 2, 1, 2};
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ((Cells[{i, 3}]), Expected[i]) << "row " << i;
    EXPECT_EQ((Cells[{3, i}]), Expected[i]) << "column " << i;
  }
}

TEST(FractalFoodTest, ElevenIsNineShiftedByOne) {
  auto Nine = Placements(9);
  // Amounts and order stay as they are, so size 11 must report the same sequence with only the
  // coordinates moved.
  for (auto& p : Nine) ++p.X, ++p.Y;
  EXPECT_EQ(Placements(11), Nine);
}

TEST(FractalFoodTest, EveryOddSizeIsDeterministicAndKeepsCornersEmpty) {
  for (int32_t Size = 3; Size <= 99; Size += 2) {
    SCOPED_TRACE(Size);
    const auto First = Placements(Size);
    EXPECT_EQ(First, Placements(Size));
    for (const auto& p : First) {
      EXPECT_GE(p.Amount, 1);
      const bool Corner = (p.X == 0 || p.X == Size - 1) && (p.Y == 0 || p.Y == Size - 1);
      EXPECT_FALSE(Corner);
    }
  }
}

TEST(FractalFoodTest, EvenOrNegativeSizeFailsTheAssertion) {
  // The sizes fail for different reasons: 4 is even, 0 is even and not positive, and -3 is odd but
  // negative, so a test for an odd remainder alone would let it through. The constructor itself
  // must throw.
  for (int32_t Size : {4, 0, -3}) {
    EXPECT_THROW(TFractalFoodInitializer Init(Size), EAssertionFailed);
  }
}

TEST(FractalFoodTest, WithoutCallbackPlacementsAreDropped) {
  TFractalFoodInitializer Init(31);
  EXPECT_NO_THROW(Init.Initialize());
}

}  // namespace
}  // namespace zv
