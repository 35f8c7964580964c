// Food placement before the first turn. TFoodInitializer is the strategy: it knows the
// map size and reports every placement through OnAddFood. TFractalFoodInitializer lays
// the food out as a cross-shaped fractal centred on the map, with no randomness: a given
// size always yields the same placements in the same order.
#pragma once

#include <cstdint>
#include <functional>

#include "base/Point.h"

namespace zv {

class TFoodInitializer {
 public:
  using TAddFoodCallback = std::function<void(const TPoint& Position, int32_t Amount)>;

  explicit TFoodInitializer(int32_t MapSize) : MapSize_(MapSize) {}
  virtual ~TFoodInitializer() = default;
  TFoodInitializer(const TFoodInitializer&) = delete;
  TFoodInitializer& operator=(const TFoodInitializer&) = delete;

  int32_t MapSize() const { return MapSize_; }
  // The receiver of the placements; unset, every placement is dropped silently.
  void SetOnAddFood(TAddFoodCallback Callback) { OnAddFood_ = std::move(Callback); }

  // Reports every placement through DoAddFood; running it again reports the same again.
  virtual void Initialize() = 0;

 protected:
  void DoAddFood(int32_t x, int32_t y, int32_t Amount);

 private:
  int32_t MapSize_;
  TAddFoodCallback OnAddFood_;
};

class TFractalFoodInitializer : public TFoodInitializer {
 public:
  // MapSize must be odd (a failed assertion otherwise, negative sizes included).
  explicit TFractalFoodInitializer(int32_t MapSize);

  // Five cells of every 3 x 3 block, recursively, the centre of the map getting the most.
  void Initialize() override;

 private:
  void PlaceFractal(int32_t x, int32_t y, int32_t Step, int32_t Level);
};

}  // namespace zv
