// The map's passive objects: TSmell (the one smell mark of a cell), TMapCell (one square
// of the map) and TAntsHill (one player's anthill). The game state owns all of them and
// makes every change that touches more than one object.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Point.h"
#include "sim/Ant.h"
#include "sim/Timer.h"

namespace zv {

class TSmell {
 public:
  // Never marked: value 0, strength 0, mark turn -1.
  TSmell() = default;

  int32_t Value() const { return Value_; }
  int32_t Strength() const { return Strength_; }
  // The turn of marking; -1 means never.
  int32_t MarkTurn() const { return MarkTurn_; }

  // Replaces the whole mark.
  void SetSmell(int32_t Value, int32_t Strength, int32_t Turn) {
    Value_ = Value;
    Strength_ = Strength;
    MarkTurn_ = Turn;
    const int64_t End = int64_t{Strength} + Turn;
    End_ = Turn < 0 ? 0 : End >= -1 && End <= INT32_MAX ? static_cast<int32_t>(End) : kChecked;
  }
  // The strength left at Turn: 0 if never marked, else max(0, Strength - (Turn -
  // MarkTurn)). A mark of 100 left at turn m reads 100 at m and 0 from m + 100 on.
  int32_t Intensity(int32_t Turn) const {
    // Inline: every ant's view reads nine of these each turn.
    if (MarkTurn_ < 0) return 0;
    const int32_t Left = CheckedSub(Strength_, CheckedSub(Turn, MarkTurn_));
    return Left > 0 ? Left : 0;
  }
  // Intensity(Turn) for a Turn >= 0 (a game's turn), in one step where the checked steps
  // cannot fail, as for every mark a game makes: every ant's view reads nine of these.
  int32_t IntensityFromTurn(int32_t Turn) const {
    if (End_ == kChecked) [[unlikely]]
      return Intensity(Turn);
    // No overflow: End_ >= -1 and Turn >= 0.
    const int32_t Left = End_ - Turn;
    return Left > 0 ? Left : 0;
  }

 private:
  static constexpr int32_t kChecked = INT32_MIN;

  int32_t Value_ = 0;
  int32_t Strength_ = 0;
  int32_t MarkTurn_ = -1;
  // Strength + MarkTurn, the turn the mark is gone, when Strength - (Turn - MarkTurn)
  // equals End_ - Turn for every Turn >= 0 without an overflow (then -1 <= End_); 0 for
  // no mark, which reads 0 from turn 0 on; kChecked for a mark that needs the checked
  // steps.
  int32_t End_ = 0;
};

class TMapCell {
 public:
  // No food, a fresh smell, no ants.
  TMapCell() = default;
  // Takes over the given smell (a null one counts as a fresh smell); no ants.
  TMapCell(int32_t Food, std::unique_ptr<TSmell> Smell);

  // Units of food lying in the cell.
  int32_t Food() const { return Food_; }
  // Adds Amount (may be negative); raises EIntOverflow outside int32.
  void AddFood(int32_t Amount) { Food_ = CheckedAdd(Food_, Amount); }

  // The cell's own smell mark; lives as long as the cell.
  TSmell& Smell() { return Smell_; }
  const TSmell& Smell() const { return Smell_; }

  // The ants standing here, in order of arrival; the cell does not own them.
  void AddAnt(TAnt* Ant) {
    AntList_.push_back(Ant);
    ++AntCount_;
    CountAnt(Ant, 1);
    if (Ant->HasFood()) CarrierArrives(Ant, true);
  }
  // Removes the first occurrence of Ant; the others keep their order. An ant that is not
  // in the list is ignored.
  void RemoveAnt(const TAnt* Ant);
  // Raises EListError outside 0 .. AntCount() - 1.
  TAnt* GetAnt(int32_t i) const;
  // Kept beside the list, as every ant's view asks it of nine cells.
  int32_t AntCount() const { return AntCount_; }
  const std::vector<TAnt*>& Ants() const { return AntList_; }

  // The ants of the hills with an index below this are also counted by hill, so that a
  // crowded cell (a hill's own, where a colony gathers) need not be walked to tell own
  // ants from enemies.
  static constexpr int32_t kCountedHills = 4;
  // The number of ants here whose HillIndex is HillIndex. Only 0 <= HillIndex <
  // kCountedHills is counted; the caller keeps to that range and walks Ants() otherwise.
  int32_t HillAntCount(int32_t HillIndex) const {
    return HillAnts_[static_cast<size_t>(HillIndex)];
  }
  // The number of ants here that carry food, and the first of them in the order of
  // arrival (none without one), so that a drawing of a crowded cell need not walk all of
  // its ants: the first carrier is looked for only after a change that may have moved it.
  // The game state tells the cell when an ant of its list takes food or loses it.
  int32_t CarrierCount() const { return Carriers_; }
  const TAnt* FirstCarrier() const;
  // The first ant of the list that is active now; none when all are stunned. Searched from
  // where the last search of the same turn stopped: within a turn an ant only ever becomes
  // stunned, so the ants passed stay stunned, and each bite keeps one ant stunned for nine
  // turns at most, so the searches cost no more than the bites.
  const TAnt* FirstActive() const;
  // Its index in the list; AntCount() when all are stunned.
  int32_t FirstActiveIndex() const;
  void CarrierTakesFood(const TAnt* Ant) { CarrierArrives(Ant, false); }
  void CarrierLosesFood(const TAnt* Ant) {
    --Carriers_;
    if (Carriers_ == 0 || Ant == FirstCarrier_) FirstCarrierKnown_ = false;
  }

 private:
  void CountAnt(const TAnt* Ant, int32_t Change) {
    const int32_t Hill = Ant->HillIndex();
    if (Hill >= 0 && Hill < kCountedHills) HillAnts_[static_cast<size_t>(Hill)] += Change;
  }

  int32_t Food_ = 0;
  TSmell Smell_;
  int32_t AntCount_ = 0;  // the size of AntList_
  std::vector<TAnt*> AntList_;
  // A carrier more, the last in the list when AtEnd: it is the first only when alone.
  void CarrierArrives(const TAnt* Ant, bool AtEnd) {
    if (Carriers_++ == 0) {
      FirstCarrier_ = Ant;
      FirstCarrierKnown_ = true;
    } else if (!AtEnd) {
      FirstCarrierKnown_ = false;
    }
  }

  std::array<int32_t, kCountedHills> HillAnts_{};
  int32_t Carriers_ = 0;
  // FirstCarrier's answer while FirstCarrierKnown_, found again when asked otherwise.
  mutable const TAnt* FirstCarrier_ = nullptr;
  mutable bool FirstCarrierKnown_ = false;
  // Every ant before ActiveFrom_ in the list is stunned at turn ActiveTurn_.
  mutable int32_t ActiveFrom_ = 0;
  mutable int32_t ActiveTurn_ = INT32_MIN;
};

class TAntsHill {
 public:
  // Timer is the game state's turn counter and must outlive the hill. MaxAnts is the
  // most ants the hill may ever have (0 in a mirror, which never gives birth).
  TAntsHill(int32_t Index, std::string Name, TPoint Position, const TTimer* Timer, int32_t MaxAnts);

  TPoint Position() const { return Position_; }
  // The hill's number: its player's index and its place in the state's list of hills.
  int32_t Index() const { return Index_; }
  // The player's display name.
  const std::string& Name() const { return Name_; }
  // The turn of the last birth; 0 when created.
  int32_t LastBirth() const { return LastBirth_; }
  int32_t MaxAnts() const { return MaxAnts_; }

  // The birth rule: fewer than MaxAnts ants and the current turn beyond LastBirth + 1,
  // so the first ant is born at turn 2 and then one every second turn.
  bool CanCreateAnt() const;
  // How many ants a hill of MaxAnts has in turn Turn (the timer's, from 0) once that
  // turn's birth is done, the birth rule followed from the hill's creation on: what a
  // caller needs to know which ants a game can have before it is played.
  static int32_t AntsAfterBirthsOf(int32_t Turn, int32_t MaxAnts);
  // A new ant of this hill on the hill's cell, appended to the hill's list; LastBirth
  // becomes the current turn. Checks neither the birth rule nor registers the ant with
  // the state or the cell: the caller hands the ant to TGameState::AddAnt, which owns it.
  // AntIndex must be the number of ants the state holds before this one.
  std::unique_ptr<TAnt> CreateAnt(int32_t AntIndex);

  // The ants born here, in birth order; not owned. Raises EListError outside the list.
  TAnt* GetAnt(int32_t i) const { return ListAt(AntList_, i); }
  int32_t AntCount() const { return static_cast<int32_t>(AntList_.size()); }

 private:
  TPoint Position_;
  int32_t Index_;
  std::string Name_;
  std::vector<TAnt*> AntList_;
  const TTimer* Timer_;
  int32_t LastBirth_ = 0;
  int32_t MaxAnts_;
};

}  // namespace zv
