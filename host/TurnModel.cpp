#include "host/TurnModel.h"

namespace zv::host {

namespace {

// Action codes 0..3 move and 4..7 bite towards these neighbours, as in the engine.
constexpr int32_t kDx[4] = {0, -1, 0, 1};
constexpr int32_t kDy[4] = {-1, 0, 1, 0};

// The view's element of the cell (Dx, Dy) from the ant, each from -1 to +1.
constexpr int Element(int32_t Dx, int32_t Dy) {
  return (Dx + 1) * 3 + (Dy + 1);
}

constexpr uint8_t kFullIntensity = 100;  // a mark just left, as the engine reads it

}  // namespace

TTurnModel::TCell* TTurnModel::Find(uint32_t Key) const {
  for (uint32_t i = (Key * 0x9e3779b1u) >> 19;; i = (i + 1) & (kTableSize - 1)) {
    TCell& Cell = Table_[i];
    if (Cell.Generation != Generation_) return nullptr;
    if (Cell.Key == Key) return &Cell;
  }
}

TTurnModel::TCell& TTurnModel::Insert(uint32_t Key) {
  for (uint32_t i = (Key * 0x9e3779b1u) >> 19;; i = (i + 1) & (kTableSize - 1)) {
    TCell& Cell = Table_[i];
    if (Cell.Generation != Generation_) {
      Cell = TCell{};
      Cell.Key = Key;
      Cell.Generation = Generation_;
      return Cell;
    }
    if (Cell.Key == Key) return Cell;
  }
}

void TTurnModel::Start(const TBatch& Batch) {
  Batch_ = &Batch;
  Changed_ = 0;
  Counted_ = false;
  Copied_ = 1;
  Apart_ = kBatchAnts;
  Views_[0] = Batch.First;
}

void TTurnModel::Count() {
  // Only once an ant changes a cell: until then every view is the one written.
  Counted_ = true;
  if (++Generation_ == 0) {
    // A generation number wrapped round: every entry is forgotten for real.
    for (TCell& Cell : Table_) Cell.Generation = 0;
    Generation_ = 1;
  }
  const TBatch& Batch = *Batch_;
  for (uint32_t i = 0; i < Batch.Count; ++i) {
    X_[i] = Batch.Ants[i].Dx;
    Y_[i] = Batch.Ants[i].Dy;
    ++Insert(KeyOf(X_[i], Y_[i])).OwnAnts;
  }
  for (uint32_t i = 0; i < Batch.OtherCount; ++i)
    ++Insert(KeyOf(Batch.Others[i].Dx, Batch.Others[i].Dy)).OwnAnts;
}

bool TTurnModel::ViewOf(uint32_t Index, TAntView& View) {
  // The next ant's start view is copied one call ahead: the model holds it before the
  // player is called, and the host reads the batch no sooner than it needs to.
  while (Copied_ <= Index + 1 && Copied_ < Batch_->Count) {
    const TBatchAnt& Ant = Batch_->Ants[Copied_];
    // A view that did not pack is no view: the batch stops before its ant.
    if ((Ant.Flags & kAntViewApart) != 0) {
      Apart_ = Copied_;
      Copied_ = Batch_->Count;
      break;
    }
    UnpackView(Ant, Views_[Copied_]);
    ++Copied_;
  }
  if (Index >= Apart_) return false;
  View = Views_[Index];
  if (Changed_ == 0) return true;
  for (int32_t Dx = -1; Dx <= 1; ++Dx) {
    for (int32_t Dy = -1; Dy <= 1; ++Dy) {
      const TCell* Cell = Find(KeyOf(X_[Index] + Dx, Y_[Index] + Dy));
      if (Cell == nullptr || !Cell->Changed) continue;
      if (Cell->FoodUnknown) return false;
      TCellView& Out = View.Cells[Element(Dx, Dy)];
      Out = Cell->Record;
      // The viewer stands in its own cell, the middle one.
      const int32_t Others = Cell->OwnAnts - (Dx == 0 && Dy == 0 ? 1 : 0);
      Out.OwnAnt = Others > 0 ? 1 : 0;
    }
  }
  return true;
}

TTurnModel::TCell& TTurnModel::Change(uint32_t Key, const TCellView& Current) {
  TCell& Cell = Insert(Key);
  if (!Cell.Changed) {
    Cell.Changed = 1;
    Cell.Record = Current;
    ++Changed_;
  }
  return Cell;
}

void TTurnModel::Apply(uint32_t Index, const TAntView& View, const TAntAction& Action) {
  // The last ant of a batch changes nothing anybody in it will see.
  if (Index + 1 >= Batch_->Count) return;
  const TCellView& Here = View.Cells[Element(0, 0)];
  const uint8_t Code = Action.Action;
  const bool HasFood = (Batch_->Ants[Index].Flags & kAntHasFood) != 0;
  // The commonest answer, a put with nothing to put, changes nothing.
  if (Action.PutSmell == 0 && ((Code == 9 && !HasFood) || (Code == 8 && (HasFood || !Here.Food))))
    return;
  if (!Counted_) Count();
  const int32_t X = X_[Index], Y = Y_[Index];
  if (Action.PutSmell != 0) {
    TCell& Cell = Change(KeyOf(X, Y), Here);
    Cell.Record.SmellValue = Action.SmellValue;
    Cell.Record.SmellIntensity = kFullIntensity;
  }
  if (Code <= 7) {
    const int32_t Dx = kDx[Code % 4], Dy = kDy[Code % 4];
    const TCellView& There = View.Cells[Element(Dx, Dy)];
    if (There.Outside) return;  // a move or a bite off the map does nothing
    if (Code <= 3) {
      --Change(KeyOf(X, Y), Here).OwnAnts;
      ++Change(KeyOf(X + Dx, Y + Dy), There).OwnAnts;
      X_[Index] = X + Dx;
      Y_[Index] = Y + Dy;
    } else if (There.EnemyAnt && !There.Food) {
      // The victim drops what it carries: whether food appears no view tells.
      Change(KeyOf(X + Dx, Y + Dy), There).FoodUnknown = 1;
    }
  } else if (Code == 8) {
    // Whether food is left after the pick-up no view tells.
    if (!HasFood && Here.Food) Change(KeyOf(X, Y), Here).FoodUnknown = 1;
  } else if (Code == 9) {
    if (HasFood) Change(KeyOf(X, Y), Here).Record.Food = 1;
  }
}

}  // namespace zv::host
