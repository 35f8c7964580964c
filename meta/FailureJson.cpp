/*
 * Reads failure records back from JSON without rejecting them: a field that is absent or of the
 * wrong type falls back to a default. FailuresFromJson handles one game and TallyFromJson a sum
 * over games; both fill their counts through GetFailureCounts, which rests on the clamping number
 * readers.
 */
#include "meta/FailureJson.h"

#include <algorithm>
#include <limits>

namespace zv {

namespace {

// Gives 0 for a missing key, a non-integer or a negative number: -3 and 2.0 both read as 0.
int64_t Int64Of(const nlohmann::json& Object, const char* Key) {
  const auto It = Object.find(Key);
  if (It == Object.end() || !It->is_number_integer()) return 0;
  return std::max<int64_t>(It->get<int64_t>(), 0);
}

// Caps before narrowing, so 5000000000 becomes 2147483647 instead of wrapping.
int32_t IntOf(const nlohmann::json& Object, const char* Key) {
  return static_cast<int32_t>(std::min<int64_t>(Int64Of(Object, Key), INT32_MAX));
}

// The counts PutFailureCounts wrote, into Counts.
template <typename TCounts>
void GetFailureCounts(const nlohmann::json& Object, TCounts& Counts) {
  for (int i = 0; i < kFailureCauseCount; ++i) {
    const auto Cause = static_cast<TFailureCause>(i);
    // Causes that do not count as failures keep the value already in Counts. Larger numbers are
    // capped at the counter type's maximum.
    if (CountsAsFailure(Cause))
      Counts[static_cast<size_t>(i)] = static_cast<typename TCounts::value_type>(
          std::min<int64_t>(Int64Of(Object, FailureCauseKey(Cause)),
                            std::numeric_limits<typename TCounts::value_type>::max()));
  }
}

}  // namespace

TSeatFailures FailuresFromJson(const nlohmann::json& Object) {
  TSeatFailures Failures;
  if (!Object.is_object()) return Failures;
  GetFailureCounts(Object, Failures.Counts);
  const auto Disqualified = Object.find(failure_keys::kDisqualified);
  // Older files wrote the flag as a count of games.
  Failures.Disqualified = Disqualified != Object.end() &&
                          ((Disqualified->is_boolean() && Disqualified->get<bool>()) ||
                           (Disqualified->is_number_integer() && Disqualified->get<int64_t>() > 0));
  if (Failures.Disqualified)
    Failures.DisqualifiedTurn = IntOf(Object, failure_keys::kDisqualifiedTurn);
  const auto First = Object.find(failure_keys::kFirst);
  if (First != Object.end() && First->is_object()) {
    TFaultRecord f;
    f.Turn = IntOf(*First, meta_keys::kTurn);
    f.Hill = IntOf(*First, meta_keys::kHill);
    f.Ant = IntOf(*First, meta_keys::kAnt);
    const auto Cause = First->find(meta_keys::kCause);
    // A cause key that is not recognised becomes Fault, so the record is kept; a missing one
    // leaves the default of TFaultRecord.
    if (Cause != First->end() && Cause->is_string())
      f.Cause = FailureCauseFromKey(Cause->get<std::string>()).value_or(TFailureCause::Fault);
    const auto Detail = First->find(meta_keys::kDetail);
    if (Detail != First->end() && Detail->is_string()) f.Detail = Detail->get<std::string>();
    Failures.First = std::move(f);
  }
  return Failures;
}

TFailureTally TallyFromJson(const nlohmann::json& Object) {
  TFailureTally Tally;
  if (!Object.is_object()) return Tally;
  GetFailureCounts(Object, Tally.Counts);
  // Here the key holds a number of games, so a boolean under it reads as 0.
  Tally.DisqualifiedGames = Int64Of(Object, failure_keys::kDisqualified);
  return Tally;
}

}  // namespace zv
