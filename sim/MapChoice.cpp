/*
 * Converts between a map's text and a TMapChoice and builds the food initializer the choice calls
 * for; a parsed choice's Text() parses back to an equal choice.
 */
#include "sim/MapChoice.h"

#include "base/Format.h"
#include "sim/RandomFoodInitializer.h"

namespace zv {

std::string TMapChoice::Text() const {
  return Random ? "random:" + std::to_string(Seed) : "fractal";
}

std::optional<TMapChoice> ParseMapChoice(const std::string& Text) {
  if (Text == "fractal") return TMapChoice{};
  const std::string Prefix = "random:";
  if (Text.compare(0, Prefix.size(), Prefix) != 0) return std::nullopt;
  const std::string Digits = Text.substr(Prefix.size());
  // UINT64_MAX has 20 digits, so longer text is refused, even when the extra digits are leading
  // zeros.
  if (Digits.empty() || Digits.size() > 20) return std::nullopt;
  uint64_t Seed = 0;
  for (const char c : Digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t Digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying: after 1844674407370955161 a digit 5 still fits, a 6
    // is refused.
    if (Seed > (UINT64_MAX - Digit) / 10) return std::nullopt;
    Seed = Seed * 10 + Digit;
  }
  return TMapChoice{true, Seed};
}

std::string BadMapMessage(const std::string& Text) {
  return Format(
      "Неизвестная карта \"%s\": укажите fractal или random:ЧИСЛО (число от 0 до "
      "18446744073709551615).",
      Text);
}

std::unique_ptr<TFoodInitializer> MakeFoodInitializer(const TMapChoice& Choice, int32_t MapSize) {
  if (Choice.Random) return std::make_unique<TRandomFoodInitializer>(MapSize, Choice.Seed);
  return std::make_unique<TFractalFoodInitializer>(MapSize);
}

}  // namespace zv
