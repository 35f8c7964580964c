// A seeded food placement, for maps that differ from game to game: food in clusters,
// mirrored over both axes of the map so that no corner is favoured, never on the four
// corner cells where the hills stand, and as much food in all as the fractal placement
// gives a map of the same size. The same seed and size always give the same placements;
// the generator is our own, so the map is the same with every compiler and library.
#pragma once

#include <cstdint>

#include "sim/FoodInitializers.h"

namespace zv {

// SplitMix64: a small, fast generator of 64-bit values whose sequence is fixed by its
// seed alone.
class TSplitMix64 {
 public:
  explicit TSplitMix64(uint64_t Seed) : State_(Seed) {}
  uint64_t Next();
  // A value from 0 to Bound - 1 (Bound from 1 to 2^32), from the high bits of Next.
  uint32_t Below(uint32_t Bound);

 private:
  uint64_t State_;
};

// The food the fractal placement puts on a map of MapSize (odd), in all.
int64_t FractalFoodTotal(int32_t MapSize);

class TRandomFoodInitializer : public TFoodInitializer {
 public:
  // MapSize must be odd (a failed assertion otherwise).
  TRandomFoodInitializer(int32_t MapSize, uint64_t Seed);

  uint64_t Seed() const { return Seed_; }

  // Reports each cell with food once, row by row from the top, each row from the left.
  void Initialize() override;

 private:
  uint64_t Seed_;
};

}  // namespace zv
