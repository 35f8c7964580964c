/*
 * Applies the rules of one game to its map, keeping an ant's position, its place in a cell's list
 * and the cell's food in step. Hills and ants are owned by the lists here, while score lines hold
 * plain pointers to the hills. Moves, bites, food, smells and turns are refused once the game is
 * finished; the standings can still be computed then.
 */
#include "sim/GameState.h"

#include "base/Assert.h"
#include "base/Checked.h"
#include "base/Format.h"
#include "base/ZuviranException.h"

namespace zv {

TAnt* FindVictim(const TMapCell& Cell, int32_t HillIndex) {
  // The ants before the cell's first active one are all stunned, so the first active enemy
  // comes at or after it: a cell crowded with stunned ants is not walked at every bite.
  const std::vector<TAnt*>& Ants = Cell.Ants();
  // IsActive is still tested, as stunned ants may stand behind the first active one. For hill 0
  // and the list (stunned 1, active 0, stunned 1, active 2), the walk starts at index 1 and
  // returns the last ant.
  for (auto i = static_cast<size_t>(Cell.FirstActiveIndex()); i < Ants.size(); ++i) {
    TAnt* Ant = Ants[i];
    if (Ant->HillIndex() != HillIndex && Ant->IsActive()) return Ant;
  }
  // Every enemy is stunned: the one bitten longest ago, the earlier arrival on a tie.
  TAnt* Candidate = nullptr;
  for (TAnt* Ant : Ants) {
    if (Ant->HillIndex() == HillIndex) continue;
    // Strictly less, so BittenAt values 7, 4, 4 pick the second ant.
    if (!Candidate || Ant->BittenAt() < Candidate->BittenAt()) Candidate = Ant;
  }
  return Candidate;
}

TGameState::TGameState(int32_t Size) : Size_(Size) {
  // The map holds at most 256 x 256 cells; a larger one is refused like an index beyond
  // that range.
  if (Size > kMaxSize) RaiseRange();
  // With no cells Cells_ stays null; IsInside is then false for every point, so GetCellXY raises
  // before it would use the pointer.
  if (Size <= 0) return;
  CellStore_.resize(static_cast<size_t>(Size) * static_cast<size_t>(Size));
  Cells_ = CellStore_.data();
}

TAntsHill& TGameState::GetHill(int32_t i) const {
  return *ListAt(Hills_, i);
}

TAnt& TGameState::GetAnt(int32_t i) const {
  return *ListAt(AntList_, i);
}

void TGameState::CheckNotFinished() const {
  if (Finished_) throw Exception("Игра уже закончена!");
}

void TGameState::AddHill(std::unique_ptr<TAntsHill> Hill) {
  CheckNotFinished();
  ZV_ASSERT(Hill != nullptr);
  ZV_ASSERT_MSG(IsInside(Hill->Position()), "Попытка добавить муравейник за пределы карты");
  Hills_.push_back(std::move(Hill));
}

std::string MoreHillsNote(int32_t HillCount) {
  // The text spells the limit out in words, so it must change together with kMaxHills.
  if (HillCount <= kMaxHills) return {};
  return Format("В логе муравейников: %d, а в игре их не больше четырёх: показаны первые четыре.",
                HillCount);
}

void TGameState::AddAnt(std::unique_ptr<TAnt> Ant) {
  CheckNotFinished();
  ZV_ASSERT(Ant != nullptr);
  TMapCell& Cell = GetCell(Ant->Position());
  Cell.AddAnt(Ant.get());
  AntList_.push_back(std::move(Ant));
}

void TGameState::AddFood(TPoint p, int32_t Amount) {
  CheckNotFinished();
  GetCell(p).AddFood(Amount);
}

void TGameState::MoveAnt(int32_t AntIndex, int32_t dx, int32_t dy) {
  CheckNotFinished();
  TAnt& Ant = GetAnt(AntIndex);
  const TPoint To{CheckedAdd(Ant.X(), dx), CheckedAdd(Ant.Y(), dy)};
  if (!IsInside(To)) return;
  // The old cell is found through the ant's position, so the ant must leave it before SetPosition.
  // A move by (0, 0) also goes through here and puts the ant at the end of its own cell's list.
  GetCell(Ant.Position()).RemoveAnt(&Ant);
  Ant.SetPosition(To);
  GetCell(To).AddAnt(&Ant);
}

void TGameState::BiteAt(int32_t AntIndex, int32_t dx, int32_t dy) {
  CheckNotFinished();
  const TAnt& Biter = GetAnt(AntIndex);
  const TPoint Target{CheckedAdd(Biter.X(), dx), CheckedAdd(Biter.Y(), dy)};
  if (!IsInside(Target)) return;
  if (TAnt* Victim = FindVictim(GetCell(Target), Biter.HillIndex())) BiteAnt(*Victim);
}

void TGameState::BiteAnt(TAnt& Ant) {
  CheckNotFinished();
  Ant.SetBitten();
  TMapCell& Cell = GetCell(Ant.Position());
  // HasFood is asked before DropFood takes the load away; afterwards the cell could not be told
  // that it lost a carrier.
  if (Ant.HasFood()) Cell.CarrierLosesFood(&Ant);
  Cell.AddFood(Ant.DropFood());
}

void TGameState::GetFood(int32_t AntIndex) {
  CheckNotFinished();
  TAnt& Ant = GetAnt(AntIndex);
  TMapCell& Cell = GetCell(Ant.Position());
  if (Ant.HasFood() || Cell.Food() <= 0) return;
  Ant.TakeFood();
  Cell.CarrierTakesFood(&Ant);
  Cell.AddFood(-1);
}

void TGameState::SetSmell(int32_t AntIndex, int32_t Value) {
  CheckNotFinished();
  const TAnt& Ant = GetAnt(AntIndex);
  GetCell(Ant.Position()).Smell().SetSmell(Value, Ant.SmellStrength(), Timer_.Turn());
}

void TGameState::NextTurn() {
  CheckNotFinished();
  Timer_.Tick();
}

std::unique_ptr<TScores> TGameState::CalcScores() const {
  auto Scores = std::make_unique<TScores>();
  // Only food lying on the hill's cell counts, not what ants still carry.
  for (const auto& Hill : Hills_) Scores->Add(Hill.get(), GetCell(Hill->Position()).Food());
  return Scores;
}

// Keeps Lines_ sorted at each insertion: adding food 5, 8, 5 gives 8, 5, 5, with the first 5 ahead
// of the later one.
void TScores::Add(const TAntsHill* Hill, int32_t Food) {
  auto At = Lines_.begin();
  while (At != Lines_.end() && (*At)->Food() >= Food) ++At;
  Lines_.insert(At, std::make_unique<THillScore>(Hill, Food));
}

const TAntsHill* TScores::GetHill(int32_t i) const {
  return ListAt(Lines_, i)->Hill();
}

int32_t TScores::GetFood(int32_t i) const {
  return ListAt(Lines_, i)->Food();
}

}  // namespace zv
