/*
 * Counts single faults into a seat's record and adds such records into a tally; nothing stores a
 * total, both kinds work it out from their counts through one shared sum.
 */
#include "sim/SeatFailures.h"

#include "base/Format.h"

namespace zv {

namespace {

// A template because the seat's counts are 32-bit and the tally's 64-bit; the sum is 64-bit for
// both.
template <typename TCounts>
int64_t FailureSum(const TCounts& Counts) {
  int64_t Sum = 0;
  for (int i = 0; i < kFailureCauseCount; ++i)
    if (CountsAsFailure(static_cast<TFailureCause>(i))) Sum += Counts[static_cast<size_t>(i)];
  return Sum;
}

}  // namespace

int64_t TSeatFailures::Total() const {
  return FailureSum(Counts);
}

void TSeatFailures::Add(const TFaultRecord& Fault) {
  ++Counts[static_cast<size_t>(Fault.Cause)];
  // The lowest turn wins whatever the order of calls: refusals added for turns 37, 36, 38 leave
  // 36.
  if (Fault.Cause == TFailureCause::Disqualified &&
      (!Disqualified || Fault.Turn < DisqualifiedTurn)) {
    Disqualified = true;
    DisqualifiedTurn = Fault.Turn;
  }
  // Strictly less, so among faults of the same turn the one added first stays.
  if (!First || Fault.Turn < First->Turn) First = Fault;
}

std::string TSeatFailures::Cell() const {
  std::string Text = std::to_string(Total());
  if (Disqualified) Text += Format(", дискв. в ходе %d", DisqualifiedTurn);
  return Text;
}

int64_t TFailureTally::Total() const {
  return FailureSum(Counts);
}

void TFailureTally::Add(const TSeatFailures& Game) {
  for (size_t i = 0; i < Counts.size(); ++i) Counts[i] += Game.Counts[i];
  // One per game, however many calls were refused in it.
  if (Game.Disqualified) ++DisqualifiedGames;
}

std::string TFailureTally::Cell() const {
  std::string Text = std::to_string(Total());
  if (DisqualifiedGames > 0) Text += Format(", дискв. %d", DisqualifiedGames);
  return Text;
}

}  // namespace zv
