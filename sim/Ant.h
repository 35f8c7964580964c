// TAnt: one ant of a game. It knows its cell, its hill, whether it carries food, when it
// was last bitten, and its player's private 32 bytes of memory. Its cell membership,
// food and bites change only through the game state, which owns every ant.
#pragma once

#include <array>
#include <cstdint>

#include "base/Point.h"
#include "sim/Timer.h"

namespace zv {

class TAnt {
 public:
  static constexpr int32_t kSmellStrength = 100;
  static constexpr int32_t kStunTurns = 9;  // counting the turn of the bite
  using TMemory = std::array<uint8_t, 32>;

  // Stands at Position, carries nothing, never bitten, memory all zero. Timer is the
  // game state's turn counter and must outlive the ant.
  TAnt(int32_t Index, int32_t HillIndex, TPoint Position, const TTimer* Timer);

  int32_t Y() const { return Y_; }
  int32_t X() const { return X_; }
  TPoint Position() const { return {X_, Y_}; }
  int32_t HillIndex() const { return HillIndex_; }
  bool HasFood() const { return HasFood_; }
  // The turn of the last bite; -1 when never bitten.
  int32_t BittenAt() const { return BittenAt_; }
  // The ant's place in the game state's list of all ants.
  int32_t Index() const { return Index_; }
  const TTimer& Timer() const { return *Timer_; }

  // The ant's own memory block (not a copy); what the player writes there stays for the
  // ant's next turn.
  uint8_t* GetMemory() { return Memory_.data(); }
  const uint8_t* GetMemory() const { return Memory_.data(); }

  // 1 if the ant carried food, else 0; it carries nothing afterwards.
  int32_t DropFood();
  // The ant now carries food. Only the game state calls it (TGameState::GetFood), or whoever
  // makes an ant before it enters a cell.
  void TakeFood() { HasFood_ = true; }
  // BittenAt := the current turn; the ant is stunned for nine turns from now on.
  void SetBitten() { BittenAt_ = Timer_->Turn(); }
  // Whether the ant may act this turn: never bitten, or bitten more than 8 turns ago.
  // Inline: asked for every ant at every step.
  bool IsActive() const {
    if (BittenAt_ < 0) return true;
    return CheckedSub(Timer_->Turn(), BittenAt_) > kStunTurns - 1;
  }
  int32_t SmellStrength() const { return kSmellStrength; }
  // Moves the ant's coordinates to P. Only the game state calls it, together with the
  // cells' lists (TGameState::MoveAnt).
  void SetPosition(TPoint P) {
    X_ = P.X;
    Y_ = P.Y;
  }

 private:
  int32_t Y_;
  int32_t X_;
  alignas(8) TMemory Memory_{};  // handed to players as their 4-byte aligned TAntMemory
  int32_t HillIndex_;
  bool HasFood_ = false;
  int32_t BittenAt_ = -1;
  int32_t Index_;
  const TTimer* Timer_;
};

}  // namespace zv
