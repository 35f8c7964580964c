// TGameState: the whole world of one game (the map of cells, the anthills, the ants, the
// turn counter and the finished flag) and the only place where rules that touch several
// world objects are applied. The engine keeps one state; the world view a mirror that it
// rebuilds from the log through the same operations. TScores holds the standings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Point.h"
#include "sim/Ant.h"
#include "sim/GameMap.h"
#include "sim/Timer.h"

namespace zv {

class TScores;

// The most colonies a game has: one per player, and at most four players. A log may add
// more hills; what is shown of a game (its standings, labels, page) stops at these.
inline constexpr int32_t kMaxHills = 4;
// What a view of a log with HillCount hills says, once, when it shows only the first
// kMaxHills of them; empty when there are no more.
std::string MoreHillsNote(int32_t HillCount);

// The ant that a bite into Cell by an ant of hill HillIndex hits: the first active enemy
// in arrival order; if every enemy is stunned, the one bitten longest ago (the earlier
// arrival on a tie); none (nullptr) if the cell holds no enemy.
TAnt* FindVictim(const TMapCell& Cell, int32_t HillIndex);

class TGameState {
 public:
  static constexpr int32_t kMaxSize = 256;

  // A Size x Size map of empty cells, no hills, no ants, turn 0. A size above 256 raises
  // ERangeError.
  explicit TGameState(int32_t Size);
  TGameState(const TGameState&) = delete;
  TGameState& operator=(const TGameState&) = delete;

  int32_t Size() const { return Size_; }
  const TTimer& Timer() const { return Timer_; }
  bool Finished() const { return Finished_; }

  bool IsInside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < Size_ && y < Size_; }
  bool IsInside(TPoint p) const { return IsInside(p.X, p.Y); }

  // The cell at (x, y). A coordinate outside the map raises ERangeError.
  TMapCell& GetCellXY(int32_t x, int32_t y) const {
    // Entries beyond Size hold no cell: reading them is refused like any index outside
    // the array. Inline, as every step of every ant reads up to nine cells.
    if (!IsInside(x, y)) RaiseRange();
    return Cells_[static_cast<size_t>(x) * static_cast<size_t>(Size_) + static_cast<size_t>(y)];
  }
  TMapCell& GetCell(TPoint p) const { return GetCellXY(p.X, p.Y); }
  // The cells (x, 0) .. (x, Size - 1), one after the other, so that a reader of
  // neighbouring cells tests x once. An x outside the map raises ERangeError.
  const TMapCell* CellsAtX(int32_t x) const {
    if (x < 0 || x >= Size_) RaiseRange();
    return Cells_ + static_cast<size_t>(x) * static_cast<size_t>(Size_);
  }

  int32_t HillCount() const { return static_cast<int32_t>(Hills_.size()); }
  // Raises EListError outside 0 .. HillCount() - 1.
  TAntsHill& GetHill(int32_t i) const;
  // Every hill in list order; owned by the state.
  const std::vector<std::unique_ptr<TAntsHill>>& Hills() const { return Hills_; }
  int32_t AntCount() const { return static_cast<int32_t>(AntList_.size()); }
  // The ant whose Index is i; raises EListError outside 0 .. AntCount() - 1.
  TAnt& GetAnt(int32_t i) const;

  // The operations below are guarded: after Finish they raise "Игра уже закончена!"
  // (a general Exception) and change nothing.

  // Takes over Hill, whose Index must be HillCount(). A position outside the map fails
  // the assertion "Попытка добавить муравейник за пределы карты" and adds nothing.
  void AddHill(std::unique_ptr<TAntsHill> Hill);
  // Takes over Ant, whose Index must be AntCount(), and enters it in its cell's list.
  void AddAnt(std::unique_ptr<TAnt> Ant);
  // Food of cell p grows by Amount (0 is legal). p must be inside the map.
  void AddFood(TPoint p, int32_t Amount);
  // Moves the ant by (dx, dy) to the end of its new cell's list; off the map nothing
  // happens.
  void MoveAnt(int32_t AntIndex, int32_t dx, int32_t dy);
  // Bites FindVictim of the cell at (dx, dy) from the ant; off the map nothing happens.
  void BiteAt(int32_t AntIndex, int32_t dx, int32_t dy);
  // The ant is stunned from this turn on and drops its food into its own cell.
  void BiteAnt(TAnt& Ant);
  // The ant picks up one unit if it carries nothing and its cell has food.
  void GetFood(int32_t AntIndex);
  // The ant puts its food down in its cell, if it carries any.
  void PutFood(int32_t AntIndex) { PutFood(*ListAt(AntList_, AntIndex)); }
  // As above, for an ant of this state at hand. Inline: the answer of a player that leaves
  // the preset, the commonest of all.
  void PutFood(TAnt& Ant) {
    if (Finished_) CheckNotFinished();
    if (!Ant.HasFood()) return;
    TMapCell& Cell = GetCell(Ant.Position());
    Cell.CarrierLosesFood(&Ant);
    Cell.AddFood(Ant.DropFood());
  }
  // The ant's cell gets the mark (Value, 100, current turn).
  void SetSmell(int32_t AntIndex, int32_t Value);
  // Advances the turn counter.
  void NextTurn();

  // The game is over; calling it again changes nothing.
  void Finish() { Finished_ = true; }
  // Raises "Игра уже закончена!" once the game is finished.
  void CheckNotFinished() const;
  // The standings: for each hill in list order, the food lying on the hill's cell. The
  // result refers to the hills of this state and must not outlive it.
  std::unique_ptr<TScores> CalcScores() const;

 private:
  int32_t Size_;
  bool Finished_ = false;
  TTimer Timer_;
  // Owns the Size x Size cells, x-major: cell (x, y) is entry x * Size + y. Cells_ points
  // at the first one (not owning), so that a const state still hands out its cells.
  std::vector<TMapCell> CellStore_;
  TMapCell* Cells_ = nullptr;
  std::vector<std::unique_ptr<TAntsHill>> Hills_;
  std::vector<std::unique_ptr<TAnt>> AntList_;
};

// One line of the standings.
class THillScore {
 public:
  THillScore(const TAntsHill* Hill, int32_t Food) : Hill_(Hill), Food_(Food) {}
  // Not owned; valid as long as the state the scores came from.
  const TAntsHill* Hill() const { return Hill_; }
  int32_t Food() const { return Food_; }

 private:
  const TAntsHill* Hill_;
  int32_t Food_;
};

// The standings, best first; equal food keeps the order of Add (hill order).
class TScores {
 public:
  // Inserts after every line whose food is greater than or equal to Food.
  void Add(const TAntsHill* Hill, int32_t Food);
  int32_t HillCount() const { return static_cast<int32_t>(Lines_.size()); }
  // The i-th line counted from the best; EListError outside the list.
  const TAntsHill* GetHill(int32_t i) const;
  int32_t GetFood(int32_t i) const;

 private:
  std::vector<std::unique_ptr<THillScore>> Lines_;
};

}  // namespace zv
