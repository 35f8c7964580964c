// The JSON form of a player's failures, written and read in this one place: the
// "faults" object of a standings entry (play --json, play --result, score) and of a
// tournament player's entry (standings.json), read back by the tournament from the
// result files and by its report from standings.json.
//
// A game's object: {"fault": n, "exception": n, "timeout": n, "ended": n, "note": n,
// "total": n, "disqualified": bool, "disqualified_turn": n (when disqualified), "first":
// {"turn", "hill", "ant", "cause", "detail"} (when any call failed)}. A tournament's: the
// same counts summed over the games, "total", and "disqualified": the games the player
// was disqualified in.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "sim/CallFailure.h"
#include "sim/MetaFormat.h"
#include "sim/SeatFailures.h"

namespace zv {

namespace failure_keys {
inline constexpr const char* kTotal = "total";
inline constexpr const char* kDisqualified = "disqualified";
inline constexpr const char* kDisqualifiedTurn = "disqualified_turn";
inline constexpr const char* kFirst = "first";
}  // namespace failure_keys

// The counts of Counts under their causes' keys, the refusals after disqualification
// left out; TJson is nlohmann::json or nlohmann::ordered_json.
template <typename TJson, typename TCounts>
void PutFailureCounts(TJson& Object, const TCounts& Counts, int64_t Total) {
  for (int i = 0; i < kFailureCauseCount; ++i) {
    const auto Cause = static_cast<TFailureCause>(i);
    if (CountsAsFailure(Cause)) Object[FailureCauseKey(Cause)] = Counts[static_cast<size_t>(i)];
  }
  Object[failure_keys::kTotal] = Total;
}

template <typename TJson>
TJson FailuresToJson(const TSeatFailures& Failures) {
  TJson Object = TJson::object();
  PutFailureCounts(Object, Failures.Counts, Failures.Total());
  Object[failure_keys::kDisqualified] = Failures.Disqualified;
  if (Failures.Disqualified) Object[failure_keys::kDisqualifiedTurn] = Failures.DisqualifiedTurn;
  if (Failures.First) {
    const TFaultRecord& f = *Failures.First;
    TJson First = TJson::object();
    First[meta_keys::kTurn] = f.Turn;
    First[meta_keys::kHill] = f.Hill;
    First[meta_keys::kAnt] = f.Ant;
    First[meta_keys::kCause] = FailureCauseKey(f.Cause);
    First[meta_keys::kDetail] = f.Detail;
    Object[failure_keys::kFirst] = std::move(First);
  }
  return Object;
}

template <typename TJson>
TJson TallyToJson(const TFailureTally& Tally) {
  TJson Object = TJson::object();
  PutFailureCounts(Object, Tally.Counts, Tally.Total());
  Object[failure_keys::kDisqualified] = Tally.DisqualifiedGames;
  return Object;
}

// The record FailuresToJson wrote; what is missing or of another type counts as nothing
// (a result file of an older version has no "note", "total" or "first"). The refused
// calls are not in the file: Counts[Disqualified] stays 0.
TSeatFailures FailuresFromJson(const nlohmann::json& Object);
// The tally TallyToJson wrote, read as FailuresFromJson reads a game's.
TFailureTally TallyFromJson(const nlohmann::json& Object);

}  // namespace zv
