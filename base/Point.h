// A map cell's coordinates: X grows to the right, Y downwards.
#pragma once

#include <cstdint>

namespace zv {

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

}  // namespace zv
