#include "sim/FoodInitializers.h"

#include <algorithm>

#include "base/Assert.h"
#include "base/Checked.h"

namespace zv {

void TFoodInitializer::DoAddFood(int32_t x, int32_t y, int32_t Amount) {
  if (OnAddFood_) OnAddFood_(TPoint{x, y}, Amount);
}

TFractalFoodInitializer::TFractalFoodInitializer(int32_t MapSize) : TFoodInitializer(MapSize) {
  ZV_ASSERT(MapSize % 2 == 1);
}

void TFractalFoodInitializer::Initialize() {
  int32_t a = 1;
  int32_t Level = 1;
  while (CheckedMul(3, a) <= MapSize()) {
    a = CheckedMul(3, a);
    Level = CheckedAdd(Level, 1);
  }
  // Only a map at most 2 cells wider than the power of 3 uses that square; otherwise
  // the next, larger square is centred over the map and clipped by it.
  if (a < CheckedSub(MapSize(), 2)) {
    a = CheckedMul(3, a);
    Level = CheckedAdd(Level, 1);
  }
  const int32_t Offset = CheckedSub(MapSize(), a) / 2;
  PlaceFractal(Offset, Offset, a, Level);
}

void TFractalFoodInitializer::PlaceFractal(int32_t x, int32_t y, int32_t Step, int32_t Level) {
  if (Step == 1) {
    if (x >= 0 && x < MapSize() && y >= 0 && y < MapSize()) DoAddFood(x, y, std::max(0, Level));
    return;
  }
  ZV_ASSERT(Step % 3 == 0);
  const int32_t d = Step / 3;
  const int32_t Arm = CheckedSub(Level, 1);
  PlaceFractal(CheckedAdd(x, d), y, d, Arm);
  PlaceFractal(x, CheckedAdd(y, d), d, Arm);
  PlaceFractal(CheckedAdd(x, d), CheckedAdd(y, d), d, Level);
  PlaceFractal(CheckedAdd(x, 2 * d), CheckedAdd(y, d), d, Arm);
  PlaceFractal(CheckedAdd(x, d), CheckedAdd(y, 2 * d), d, Arm);
}

}  // namespace zv
