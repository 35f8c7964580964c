/*
 * Creates an ant and turns its carried food into a count.
 */
#include "sim/Ant.h"

namespace zv {

TAnt::TAnt(int32_t Index, int32_t HillIndex, TPoint Position, const TTimer* Timer)
    : Y_(Position.Y), X_(Position.X), HillIndex_(HillIndex), Index_(Index), Timer_(Timer) {}

int32_t TAnt::DropFood() {
  // Read before the flag is cleared; a repeat call gives 0.
  const int32_t Dropped = HasFood_ ? 1 : 0;
  HasFood_ = false;
  return Dropped;
}

}  // namespace zv
