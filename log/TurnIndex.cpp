#include "log/TurnIndex.h"

#include <algorithm>

#include "base/Format.h"
#include "base/ZuviranException.h"
#include "log/GameEvents.h"
#include "log/Log.h"

namespace zv {

TTurnIndex::TTurnIndex(const TLog& Log) : Log_(Log) {
  Scan();
}

void TTurnIndex::Scan() {
  if (GameEnd_ >= 0) return;  // nothing after the end of the game belongs to a turn
  const int32_t Count = Log_.EventCount();
  for (; Scanned_ < Count; ++Scanned_) {
    const TGameEvent* Event = Log_.GetEvent(Scanned_);
    if (!Event->IsEndTurn()) continue;
    if (Event->Kind() == TEventKind::EndGame) {
      GameEnd_ = Scanned_;
      // Events after the end are never replayed as part of a turn; they still count as
      // scanned (towards the log's memory).
      Scanned_ = Count;
      return;
    }
    Ends_.push_back(Scanned_);
  }
}

int32_t TTurnIndex::EventsUpTo(int32_t Turn) const {
  if (Turn < 0 || Turn > CompleteTurns())
    throw Exception("В логе только " + CompleteTurnsText(CompleteTurns()) + ".");
  if (Turn > 0) return Ends_[static_cast<size_t>(Turn - 1)] + 1;
  if (!Ends_.empty()) return Ends_.front();
  return GameEnd_ >= 0 ? GameEnd_ : Scanned_;
}

int32_t TTurnIndex::TurnOf(int32_t EventIndex) const {
  if (!Ends_.empty() && EventIndex < Ends_.front()) {
    // Before the first end of turn: the set-up, unless it follows the set-up's events.
    const TEventKind Kind = Log_.GetEvent(EventIndex)->Kind();
    if (Kind == TEventKind::InitMap || Kind == TEventKind::AddFood || Kind == TEventKind::AddHill)
      return 0;
    return 1;
  }
  const auto At = std::lower_bound(Ends_.begin(), Ends_.end(), EventIndex);
  return static_cast<int32_t>(At - Ends_.begin()) + 1;
}

}  // namespace zv
