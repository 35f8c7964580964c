// The seeded food placement: mirrored over both axes, never on the corners, as much food
// as the fractal map of the size, the same map for the same seed and size; and the
// names of the placements the commands accept.
#include "sim/RandomFoodInitializer.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "sim/MapChoice.h"

namespace zv {
namespace {

struct TPlacement {
  int32_t X, Y, Amount;
};

std::vector<TPlacement> Placements(int32_t Size, uint64_t Seed) {
  TRandomFoodInitializer Init(Size, Seed);
  std::vector<TPlacement> Result;
  Init.SetOnAddFood([&](const TPoint& p, int32_t Amount) { Result.push_back({p.X, p.Y, Amount}); });
  Init.Initialize();
  return Result;
}

// FNV-1a over the placements in their order.
uint64_t Hash(const std::vector<TPlacement>& Food) {
  uint64_t h = 14695981039346656037ull;
  for (const TPlacement& p : Food) {
    for (const int32_t v : {p.X, p.Y, p.Amount}) {
      for (int Byte = 0; Byte < 4; ++Byte) {
        h ^= (static_cast<uint32_t>(v) >> (8 * Byte)) & 0xFF;
        h *= 1099511628211ull;
      }
    }
  }
  return h;
}

TEST(RandomFoodTest, MirroredCornersFreeAndTheFractalTotalOverSeedsAndSizes) {
  for (int32_t Size = 3; Size <= 99; Size += 2) {
    const int64_t Fractal = FractalFoodTotal(Size);
    for (uint64_t Seed : {0ull, 1ull, 2ull, 7ull, 12345ull, 18446744073709551615ull}) {
      SCOPED_TRACE(testing::Message() << "size " << Size << ", seed " << Seed);
      std::map<std::pair<int32_t, int32_t>, int32_t> Cells;
      int64_t Total = 0;
      for (const TPlacement& p : Placements(Size, Seed)) {
        ASSERT_TRUE(p.X >= 0 && p.Y >= 0 && p.X < Size && p.Y < Size);
        ASSERT_GT(p.Amount, 0);
        ASSERT_TRUE(Cells.emplace(std::pair{p.X, p.Y}, p.Amount).second) << "a cell twice";
        Total += p.Amount;
      }
      EXPECT_LE(std::abs(Total - Fractal) * 4, Fractal);
      for (const auto& [Cell, Amount] : Cells) {
        const auto [x, y] = Cell;
        EXPECT_EQ(Cells[(std::pair{Size - 1 - x, y})], Amount) << x << "," << y;
        EXPECT_EQ(Cells[(std::pair{x, Size - 1 - y})], Amount) << x << "," << y;
      }
      for (const auto& Corner :
           {std::pair{0, 0}, {Size - 1, 0}, {0, Size - 1}, {Size - 1, Size - 1}})
        EXPECT_EQ(Cells.count(Corner), 0u);
      if (Size >= 7) {
        EXPECT_GT(Cells.size(), 4u);  // clusters, not one heap
      }
    }
  }
}

TEST(RandomFoodTest, SameSeedAndSizeSameMapOtherwiseAnother) {
  EXPECT_EQ(Hash(Placements(31, 1)), Hash(Placements(31, 1)));
  EXPECT_NE(Hash(Placements(31, 1)), Hash(Placements(31, 2)));
  EXPECT_NE(Hash(Placements(31, 1)), Hash(Placements(33, 1)));
  // The map of one seed, fixed for ever: a change of the generator or the layout shows
  // here before it changes anyone's tournament.
  EXPECT_EQ(Hash(Placements(31, 1)), 0x9dfb488d65ae61f8ull) << std::hex << Hash(Placements(31, 1));
}

TEST(RandomFoodTest, SplitMix64KnownSequence) {
  // The first outputs for seed 0 as SplitMix64 defines them.
  TSplitMix64 Random(0);
  EXPECT_EQ(Random.Next(), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(Random.Next(), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(Random.Next(), 0x06C45D188009454Full);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(Random.Below(7), 7u);
}

TEST(MapChoiceTest, NamesAcceptedAndRefused) {
  EXPECT_EQ(ParseMapChoice("fractal"), TMapChoice{});
  EXPECT_EQ(ParseMapChoice("random:42"), (TMapChoice{true, 42}));
  EXPECT_EQ(ParseMapChoice("random:18446744073709551615"),
            (TMapChoice{true, 18446744073709551615ull}));
  EXPECT_EQ(ParseMapChoice("random:42")->Text(), "random:42");
  for (const char* Bad : {"", "Fractal", "random", "random:", "random:-1", "random:1x",
                          "random:18446744073709551616", "random: 1"}) {
    SCOPED_TRACE(Bad);
    EXPECT_FALSE(ParseMapChoice(Bad).has_value());
  }
}

}  // namespace
}  // namespace zv
