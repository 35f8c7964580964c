// TSmellOwners: whose smell each cell holds. The world keeps only a mark's value and
// age; the log says which ant laid it, and the ant names its hill. Applied as the
// listener of a replay, it hands every event on to a mirror first and then notes, for
// each smell event, the hill of the ant that marked its cell. Qt-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Point.h"
#include "log/GameListener.h"

namespace zv {

class TWorldMirror;

class TSmellOwners : public IGameListener {
 public:
  // Mirror receives every event before the owners are noted; not owned, it must outlive
  // this object.
  explicit TSmellOwners(TWorldMirror& Mirror) : Mirror_(Mirror) {}

  // The hill whose ant laid the last mark on P; -1 for a cell never marked or outside
  // the map.
  int32_t Owner(TPoint P) const;
  int32_t Size() const { return Size_; }
  // The owners of all cells, row by row, for a copy kept beside a copy of the mirror's
  // world; Restore puts such a copy back (with the mirror's world restored alongside).
  const std::vector<int8_t>& Grid() const { return Owners_; }
  void Restore(int32_t Size, std::vector<int8_t> Grid);

  void InitMap(int32_t Size) override;
  void AddHill(const TPoint& Position, const std::string& Name) override;
  void AddFood(const TPoint& Position, int32_t Amount) override;
  void AddAnt(int32_t HillIndex) override;
  void Move(int32_t AntIndex, int32_t Dx, int32_t Dy) override;
  void Bite(int32_t AntIndex, int32_t Dx, int32_t Dy) override;
  void Get(int32_t AntIndex) override;
  void Put(int32_t AntIndex) override;
  // After the mirror's mark, the cell of the ant is noted as its hill's.
  void Smell(int32_t AntIndex, int32_t SmellValue) override;
  void EndTurn() override;
  void EndGame() override;

 private:
  TWorldMirror& Mirror_;
  int32_t Size_ = 0;
  std::vector<int8_t> Owners_;
};

}  // namespace zv
