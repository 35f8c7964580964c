/*
 * Keeps a map cell's ant list in step with the counts and cached positions derived from it, and
 * applies a hill's birth rule. Removal adjusts the caches, while the const searches refresh them
 * on demand. For a birth, CanCreateAnt is asked first, since CreateAnt does not check.
 */
#include "sim/GameMap.h"

#include <algorithm>

namespace zv {

TMapCell::TMapCell(int32_t Food, std::unique_ptr<TSmell> Smell) : Food_(Food) {
  if (Smell) Smell_ = *Smell;
}

void TMapCell::RemoveAnt(const TAnt* Ant) {
  const auto At = std::find(AntList_.begin(), AntList_.end(), Ant);
  if (At == AntList_.end()) return;
  // Erasing an ant from the stunned prefix moves the rest down one: with ActiveFrom_ 3 and the ant
  // at index 1, it becomes 2. Left at 3, the search would skip an unexamined ant.
  if (At - AntList_.begin() < ActiveFrom_) --ActiveFrom_;
  AntList_.erase(At);
  --AntCount_;
  CountAnt(Ant, -1);
  if (Ant->HasFood()) CarrierLosesFood(Ant);
}

const TAnt* TMapCell::FirstCarrier() const {
  if (Carriers_ == 0) return nullptr;
  if (!FirstCarrierKnown_) {
    // Dereferenced without an end check: Carriers_ above 0 promises a carrier in the list, which
    // holds only while every food change is reported to the cell.
    FirstCarrier_ =
        *std::find_if(AntList_.begin(), AntList_.end(), [](const TAnt* a) { return a->HasFood(); });
    FirstCarrierKnown_ = true;
  }
  return FirstCarrier_;
}

int32_t TMapCell::FirstActiveIndex() const {
  if (AntList_.empty()) return 0;
  // The cell has no timer, so the turn comes from its first ant.
  const int32_t Turn = AntList_.front()->Timer().Turn();
  if (Turn != ActiveTurn_) {
    ActiveTurn_ = Turn;
    ActiveFrom_ = 0;
  }
  while (ActiveFrom_ < AntCount_ && !AntList_[static_cast<size_t>(ActiveFrom_)]->IsActive())
    ++ActiveFrom_;
  return ActiveFrom_;
}

const TAnt* TMapCell::FirstActive() const {
  const int32_t i = FirstActiveIndex();
  return i < AntCount_ ? AntList_[static_cast<size_t>(i)] : nullptr;
}

TAnt* TMapCell::GetAnt(int32_t i) const {
  return ListAt(AntList_, i);
}

TAntsHill::TAntsHill(int32_t Index, std::string Name, TPoint Position, const TTimer* Timer,
                     int32_t MaxAnts)
    : Position_(Position),
      Index_(Index),
      Name_(std::move(Name)),
      Timer_(Timer),
      MaxAnts_(MaxAnts) {}

bool TAntsHill::CanCreateAnt() const {
  if (AntCount() >= MaxAnts_) return false;
  return Timer_->Turn() > CheckedAdd(LastBirth_, 1);
}

// Turn 5 with MaxAnts 10 gives 2, the births of turns 2 and 4. A negative MaxAnts counts as 0,
// keeping the clamp's bounds in order.
int32_t TAntsHill::AntsAfterBirthsOf(int32_t Turn, int32_t MaxAnts) {
  // One birth at every even turn from 2 on, as CanCreateAnt allows with LastBirth 0.
  return std::clamp(Turn / 2, 0, std::max(MaxAnts, 0));
}

std::unique_ptr<TAnt> TAntsHill::CreateAnt(int32_t AntIndex) {
  auto Ant = std::make_unique<TAnt>(AntIndex, Index_, Position_, Timer_);
  // The list keeps a raw pointer, so the returned ant must outlive its use through the hill.
  AntList_.push_back(Ant.get());
  LastBirth_ = Timer_->Turn();
  return Ant;
}

}  // namespace zv
