/*
 * Keeps one byte per map cell, row by row, holding the index of the hill whose ant marked it last,
 * or -1. Only InitMap, Restore and Smell change this grid. The other events go straight to the
 * mirror, whose ants must be up to date when Smell looks up a position and a hill.
 */
#include "sim/SmellOwners.h"

#include "sim/WorldMirror.h"

namespace zv {

// With Size_ 5, the cell (2, 3) is at 3 * 5 + 2 = 17.
int32_t TSmellOwners::Owner(TPoint P) const {
  if (P.X < 0 || P.Y < 0 || P.X >= Size_ || P.Y >= Size_) return -1;
  return Owners_[static_cast<size_t>(P.Y) * static_cast<size_t>(Size_) + static_cast<size_t>(P.X)];
}

// A short Grid is filled up with -1 and a long one cut, so Owner's index stays in range.
void TSmellOwners::Restore(int32_t Size, std::vector<int8_t> Grid) {
  Size_ = Size;
  Owners_ = std::move(Grid);
  Owners_.resize(static_cast<size_t>(Size) * static_cast<size_t>(Size), -1);
}

// The mirror swallows its errors, so success is judged by its state's size.
void TSmellOwners::InitMap(int32_t Size) {
  Mirror_.InitMap(Size);
  // As the mirror: a map it could not make leaves the old one.
  const TGameState* State = Mirror_.State();
  if (!State || State->Size() != Size) return;
  Size_ = Size;
  Owners_.assign(static_cast<size_t>(Size) * static_cast<size_t>(Size), -1);
}

void TSmellOwners::AddHill(const TPoint& Position, const std::string& Name) {
  Mirror_.AddHill(Position, Name);
}

void TSmellOwners::AddFood(const TPoint& Position, int32_t Amount) {
  Mirror_.AddFood(Position, Amount);
}

void TSmellOwners::AddAnt(int32_t HillIndex) {
  Mirror_.AddAnt(HillIndex);
}

void TSmellOwners::Move(int32_t AntIndex, int32_t Dx, int32_t Dy) {
  Mirror_.Move(AntIndex, Dx, Dy);
}

void TSmellOwners::Bite(int32_t AntIndex, int32_t Dx, int32_t Dy) {
  Mirror_.Bite(AntIndex, Dx, Dy);
}

void TSmellOwners::Get(int32_t AntIndex) {
  Mirror_.Get(AntIndex);
}

void TSmellOwners::Put(int32_t AntIndex) {
  Mirror_.Put(AntIndex);
}

void TSmellOwners::Smell(int32_t AntIndex, int32_t SmellValue) {
  Mirror_.Smell(AntIndex, SmellValue);
  const TGameState* State = Mirror_.State();
  // An event the mirror dropped (no such ant) marks nothing here either.
  if (!State || AntIndex < 0 || AntIndex >= State->AntCount() || State->Size() != Size_) return;
  const TAnt& Ant = State->GetAnt(AntIndex);
  const TPoint P = Ant.Position();
  if (P.X < 0 || P.Y < 0 || P.X >= Size_ || P.Y >= Size_) return;
  const int32_t Hill = Ant.HillIndex();
  // Hills 0 to 126 are stored; 127 would become -1, as if unmarked.
  Owners_[static_cast<size_t>(P.Y) * static_cast<size_t>(Size_) + static_cast<size_t>(P.X)] =
      static_cast<int8_t>(Hill >= 0 && Hill < 127 ? Hill : -1);
}

void TSmellOwners::EndTurn() {
  Mirror_.EndTurn();
}

void TSmellOwners::EndGame() {
  Mirror_.EndGame();
}

}  // namespace zv
