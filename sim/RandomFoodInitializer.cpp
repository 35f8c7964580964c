#include "sim/RandomFoodInitializer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/Assert.h"

namespace zv {

uint64_t TSplitMix64::Next() {
  State_ += 0x9E3779B97F4A7C15ull;
  uint64_t z = State_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t TSplitMix64::Below(uint32_t Bound) {
  // The high 32 bits scaled to the bound: no division, and the same on every platform.
  return static_cast<uint32_t>(((Next() >> 32) * static_cast<uint64_t>(Bound)) >> 32);
}

int64_t FractalFoodTotal(int32_t MapSize) {
  TFractalFoodInitializer Fractal(MapSize);
  int64_t Total = 0;
  Fractal.SetOnAddFood([&](const TPoint&, int32_t Amount) { Total += Amount; });
  Fractal.Initialize();
  return Total;
}

TRandomFoodInitializer::TRandomFoodInitializer(int32_t MapSize, uint64_t Seed)
    : TFoodInitializer(MapSize), Seed_(Seed) {
  ZV_ASSERT(MapSize % 2 == 1 && MapSize >= 3);
}

void TRandomFoodInitializer::Initialize() {
  const int32_t Size = MapSize();
  // The food is laid out on one quarter of the map, the cells 0 .. Mid in both
  // directions, and mirrored onto the other three: a quarter cell stands for 4 map cells,
  // one on a middle line for 2, the centre for itself alone. The quarter's corner cell
  // stands for the four corners, where the hills are, and stays empty.
  const int32_t Mid = (Size - 1) / 2;
  const int32_t Side = Mid + 1;
  std::vector<int32_t> Quarter(static_cast<size_t>(Side) * static_cast<size_t>(Side), 0);
  const auto At = [&Quarter, Side](int32_t x, int32_t y) -> int32_t& {
    return Quarter[static_cast<size_t>(y) * static_cast<size_t>(Side) + static_cast<size_t>(x)];
  };
  const auto Copies = [Mid](int32_t x, int32_t y) -> int64_t {
    return (x == Mid ? 1 : 2) * (y == Mid ? 1 : 2);
  };
  TSplitMix64 Random(Seed_ ^ (static_cast<uint64_t>(Size) << 40));
  int64_t Left = FractalFoodTotal(Size);
  const uint32_t MaxRadius = static_cast<uint32_t>(1 + Size / 12);
  // Each cluster places at least one unit while 4 or more are left, so the loop ends
  // well before its bound; what is left at the end goes to the centre.
  for (int Cluster = 0; Left >= 4 && Cluster < 100000; ++Cluster) {
    const int32_t Cx = static_cast<int32_t>(Random.Below(static_cast<uint32_t>(Side)));
    const int32_t Cy = static_cast<int32_t>(Random.Below(static_cast<uint32_t>(Side)));
    const int32_t Radius = static_cast<int32_t>(Random.Below(MaxRadius + 1));
    const int32_t Peak = 1 + static_cast<int32_t>(Random.Below(4));
    for (int32_t dy = -Radius; dy <= Radius; ++dy) {
      for (int32_t dx = -Radius; dx <= Radius; ++dx) {
        const int32_t x = Cx + dx, y = Cy + dy, Distance = std::abs(dx) + std::abs(dy);
        if (x < 0 || y < 0 || x > Mid || y > Mid || (x == 0 && y == 0) || Distance > Radius)
          continue;
        const int64_t Each = Copies(x, y);
        const int64_t Amount =
            std::min<int64_t>(Peak - Distance * Peak / (Radius + 1), Left / Each);
        if (Amount <= 0) continue;
        At(x, y) += static_cast<int32_t>(Amount);
        Left -= Amount * Each;
      }
    }
  }
  At(Mid, Mid) += static_cast<int32_t>(Left);
  for (int32_t y = 0; y < Size; ++y) {
    for (int32_t x = 0; x < Size; ++x) {
      const int32_t qx = std::min(x, Size - 1 - x), qy = std::min(y, Size - 1 - y);
      const int32_t Amount = At(qx, qy);
      if (Amount > 0) DoAddFood(x, y, Amount);
    }
  }
}

}  // namespace zv
