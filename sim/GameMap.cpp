#include "sim/GameMap.h"

#include <algorithm>

namespace zv {

TMapCell::TMapCell(int32_t Food, std::unique_ptr<TSmell> Smell) : Food_(Food) {
  if (Smell) Smell_ = *Smell;
}

void TMapCell::RemoveAnt(const TAnt* Ant) {
  const auto It = std::find(AntList_.begin(), AntList_.end(), Ant);
  if (It == AntList_.end()) return;
  AntList_.erase(It);
  --AntCount_;
  CountAnt(Ant, -1);
  if (Ant->HasFood()) --Carriers_;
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

std::unique_ptr<TAnt> TAntsHill::CreateAnt(int32_t AntIndex) {
  auto Ant = std::make_unique<TAnt>(AntIndex, Index_, Position_, Timer_);
  AntList_.push_back(Ant.get());
  LastBirth_ = Timer_->Turn();
  return Ant;
}

}  // namespace zv
