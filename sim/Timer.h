// TTimer: the turn counter of one game state (not a UI timer). Every ant and hill of
// the state reads the current turn from it; none keeps a clock of its own.
#pragma once

#include <cstdint>

#include "base/Checked.h"

namespace zv {

class TTimer {
 public:
  // The turn being played; 0 when created. Turns are numbered 0, 1, 2, ...
  int32_t Turn() const { return Turn_; }
  // Advances to the next turn; raises EIntOverflow beyond the largest int32.
  // Only the game state calls it (TGameState::NextTurn).
  void Tick() { Turn_ = CheckedAdd(Turn_, 1); }

 private:
  int32_t Turn_ = 0;
};

}  // namespace zv
