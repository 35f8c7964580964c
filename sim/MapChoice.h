// Which food placement a game uses, as the commands name it: "fractal" (the fixed fractal
// placement) or "random:SEED" (the seeded one, SEED a decimal number below 2^64).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/FoodInitializers.h"

namespace zv {

struct TMapChoice {
  bool Random = false;
  uint64_t Seed = 0;

  // "fractal" or "random:SEED" with the seed in plain decimal.
  std::string Text() const;
  friend bool operator==(const TMapChoice&, const TMapChoice&) = default;
};

// The choice named by Text, or none when Text names no placement.
std::optional<TMapChoice> ParseMapChoice(const std::string& Text);

// The Russian message for a Text that ParseMapChoice refuses.
std::string BadMapMessage(const std::string& Text);

// The initializer of Choice for a map of MapSize (odd).
std::unique_ptr<TFoodInitializer> MakeFoodInitializer(const TMapChoice& Choice, int32_t MapSize);

}  // namespace zv
