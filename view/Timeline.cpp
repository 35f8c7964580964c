/*
 * Rebuilds the world at any turn of a log by replaying events over saved copies of earlier turns.
 * IndexTo applies events to Indexer_ one turn at a time and, after each turn, adds a row to Food_
 * and may store a TKeyframe. Restore first brings the index up to the wanted turn, then starts the
 * caller's mirror from a stored copy or from nothing and applies the remaining events to it. Both
 * take their event ranges from Position, so the turns found by Scan limit how far they go.
 */
#include "view/Timeline.h"

#include <algorithm>
#include <numeric>

#include "log/GameEvents.h"
#include "sim/GameState.h"

namespace zv {

TKeyframe::TKeyframe(const TGameState& State) : Size_(State.Size()), Turn_(State.Timer().Turn()) {
  // A negative size becomes 0 first, since cast straight to size_t it would wrap to a huge value.
  const auto S = static_cast<std::size_t>(std::max(Size_, 0));
  Cells_.reserve(S * S);
  CellOrder_.reserve(static_cast<std::size_t>(State.AntCount()));
  // Build reads Cells_ back with a running counter in this same x-then-y order, so the two loops
  // must change together.
  for (int32_t x = 0; x < Size_; ++x) {
    for (int32_t y = 0; y < Size_; ++y) {
      const TMapCell& Cell = State.GetCellXY(x, y);
      const TSmell& Smell = Cell.Smell();
      Cells_.push_back({Cell.Food(), Smell.Value(), Smell.Strength(), Smell.MarkTurn()});
      for (const TAnt* Ant : Cell.Ants()) CellOrder_.push_back(Ant->Index());
    }
  }
  Hills_.reserve(static_cast<std::size_t>(State.HillCount()));
  for (const auto& Hill : State.Hills()) Hills_.push_back({Hill->Name(), Hill->Position()});
  Ants_.reserve(static_cast<std::size_t>(State.AntCount()));
  for (int32_t i = 0; i < State.AntCount(); ++i) {
    const TAnt& Ant = State.GetAnt(i);
    Ants_.push_back({Ant.X(), Ant.Y(), Ant.HillIndex(), Ant.BittenAt(), Ant.HasFood()});
  }
}

std::size_t TKeyframe::BytesFor(const TGameState& State) {
  const auto S = static_cast<std::size_t>(std::max(State.Size(), 0));
  std::size_t Names = 0;
  for (const auto& Hill : State.Hills()) Names += Hill->Name().capacity();
  // Adds up the same parts as Bytes before any copy exists, so KeepKeyframe can turn one down
  // without making it. The extra int32_t per ant is its entry in CellOrder_. A new member that
  // owns memory has to be counted in both methods.
  return sizeof(TKeyframe) + S * S * sizeof(TCell) +
         static_cast<std::size_t>(State.AntCount()) * (sizeof(TAntCopy) + sizeof(int32_t)) +
         static_cast<std::size_t>(State.HillCount()) * sizeof(THillCopy) + Names;
}

std::size_t TKeyframe::Bytes() const {
  std::size_t Names = 0;
  for (const THillCopy& Hill : Hills_) Names += Hill.Name.capacity();
  return sizeof(TKeyframe) + Cells_.capacity() * sizeof(TCell) +
         Ants_.capacity() * sizeof(TAntCopy) + CellOrder_.capacity() * sizeof(int32_t) +
         Hills_.capacity() * sizeof(THillCopy) + Names;
}

std::unique_ptr<TGameState> TKeyframe::Build() const {
  auto State = std::make_unique<TGameState>(Size_);
  // The hills and ants point to the new state's own timer. The state lives on the heap, so the
  // pointer stays valid when the unique_ptr is returned.
  const TTimer* Timer = &State->Timer();
  for (std::size_t i = 0; i < Hills_.size(); ++i)
    State->AddHill(std::make_unique<TAntsHill>(static_cast<int32_t>(i), Hills_[i].Name,
                                               Hills_[i].Position, Timer, 0));
  for (std::size_t i = 0; i < Ants_.size(); ++i) {
    const TAntCopy& a = Ants_[i];
    auto Ant = std::make_unique<TAnt>(static_cast<int32_t>(i), a.Hill, TPoint{a.X, a.Y}, Timer);
    // Before it enters its cell, which counts the ants carrying food.
    if (a.HasFood) Ant->TakeFood();
    State->AddAnt(std::move(Ant));
  }
  // A move by (0, 0) puts an ant at the end of its own cell's list: moving every ant so,
  // in the copied order, gives each cell its copied order of arrival.
  for (const int32_t Index : CellOrder_) State->MoveAnt(Index, 0, 0);
  std::size_t k = 0;
  for (int32_t x = 0; x < Size_; ++x) {
    for (int32_t y = 0; y < Size_; ++y, ++k) {
      const TCell& c = Cells_[k];
      TMapCell& Cell = State->GetCellXY(x, y);
      Cell.AddFood(c.Food);
      if (c.SmellTurn >= 0 || c.SmellStrength != 0 || c.SmellValue != 0)
        Cell.Smell().SetSmell(c.SmellValue, c.SmellStrength, c.SmellTurn);
    }
  }
  // A bite records the turn it happens in, so the turn counter is advanced past each
  // copied bite turn with the bitten ants bitten at it.
  std::vector<int32_t> Bitten;
  for (std::size_t i = 0; i < Ants_.size(); ++i)
    if (Ants_[i].BittenAt >= 0) Bitten.push_back(static_cast<int32_t>(i));
  // Ordered by turn, the bites can be replayed in one pass with the counter only moving forward.
  std::sort(Bitten.begin(), Bitten.end(), [this](int32_t a, int32_t b) {
    return Ants_[static_cast<std::size_t>(a)].BittenAt <
           Ants_[static_cast<std::size_t>(b)].BittenAt;
  });
  std::size_t Next = 0;
  for (int32_t Turn = 0;; ++Turn) {
    while (Next < Bitten.size() && Ants_[static_cast<std::size_t>(Bitten[Next])].BittenAt == Turn)
      State->GetAnt(Bitten[Next++]).SetBitten();
    // Tested after the bites, so ants bitten in turn Turn_ itself are included. With Turn_ 16 and
    // bites at 3 and 16, the first ant is bitten after three NextTurn calls and the second after
    // sixteen.
    if (Turn >= Turn_) break;
    State->NextTurn();
  }
  return State;
}

TTimeline::TTimeline(const TLog& Log) : Log_(Log), Index_(Log) {}

int32_t TTimeline::Position(int32_t Turn) const {
  return Index_.EventsUpTo(std::clamp(Turn, 0, TurnCount()));
}

void TTimeline::IndexTo(int32_t Turn, const std::atomic<bool>* Cancel) {
  if (!HasTurns()) return;
  Turn = std::min(Turn, TurnCount());
  while (IndexedTurn_ < Turn) {
    // Checked only between turns, so Indexer_, IndexPosition_ and Food_ agree on the last finished
    // turn and a later call resumes from there.
    if (Cancel && Cancel->load(std::memory_order_relaxed)) return;
    const int32_t Next = IndexedTurn_ + 1;
    const int32_t End = Position(Next);
    for (; IndexPosition_ < End; ++IndexPosition_) Log_.GetEvent(IndexPosition_)->Apply(Indexer_);
    IndexedTurn_ = Next;
    RecordFood();
    if (Next > 0 && Next % Stride_ == 0) KeepKeyframe();
  }
}

void TTimeline::RecordFood() {
  std::vector<int32_t> Row;
  if (const TGameState* State = Indexer_.State()) {
    Row.reserve(static_cast<std::size_t>(State->HillCount()));
    for (const auto& Hill : State->Hills()) Row.push_back(State->GetCell(Hill->Position()).Food());
  }
  // A row is added even without a state, which keeps Food_[t] the row of turn t.
  Food_.push_back(std::move(Row));
}

std::size_t TTimeline::KeyframeBytes() const {
  std::size_t Bytes = 0;
  for (const auto& Keyframe : Keyframes_) Bytes += Keyframe->Bytes();
  return Bytes;
}

void TTimeline::KeepKeyframe() {
  const TGameState* State = Indexer_.State();
  if (!State) return;
  const std::size_t Budget = LogBytes() / 100 * kKeyframeShare;
  const std::size_t Bytes = TKeyframe::BytesFor(*State);
  // Too little room: every second keyframe goes and the stride doubles, until the new
  // one fits beside the others or does not belong to the wider stride.
  while (KeyframeBytes() + Bytes > Budget) {
    if (Keyframes_.empty()) return;
    // With keyframes at 8 and 16 and turn 24 arriving, the stride becomes 16, keyframe 8 is erased
    // and 24 is not stored, as 24 % 16 is 8.
    Stride_ *= 2;
    std::erase_if(Keyframes_, [this](const auto& k) { return k->Turn() % Stride_ != 0; });
    if (IndexedTurn_ % Stride_ != 0) return;
  }
  Keyframes_.push_back(std::make_unique<TKeyframe>(*State));
}

int32_t TTimeline::Restore(TWorldMirror& Mirror, int32_t Turn) {
  Turn = std::clamp(Turn, 0, TurnCount());
  IndexTo(Turn);
  // Has to follow IndexTo, which can add and erase keyframes. The search finds the first keyframe
  // past Turn, so the one before it is at or before Turn: with 8, 16 and 24 stored, turn 20 starts
  // from 16, and turn 16 replays no events.
  const auto After = std::upper_bound(Keyframes_.begin(), Keyframes_.end(), Turn,
                                      [](int32_t t, const auto& k) { return t < k->Turn(); });
  int32_t From = 0;
  if (After != Keyframes_.begin()) {
    const TKeyframe& Keyframe = **std::prev(After);
    Mirror.Adopt(Keyframe.Build());
    From = Position(Keyframe.Turn());
  } else {
    Mirror.Reset();
  }
  const int32_t End = Position(Turn);
  for (int32_t i = From; i < End; ++i) Log_.GetEvent(i)->Apply(Mirror);
  return End;
}

}  // namespace zv
