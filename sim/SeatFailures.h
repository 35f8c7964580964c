// The one record of what a player did wrong in one game: its failed calls counted by
// cause, its disqualification with the turn it happened in, its first failure. Every
// table, file and page that shows a player's failures is made from this record (or from
// the sum of such records over a tournament's games), so that no two views count apart.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/CallFailure.h"

namespace zv {

// One failed player call, as the sidecar keeps it.
struct TFaultRecord {
  int32_t Turn = 0;  // the turn being played, counted from 1
  int32_t Hill = 0;  // the seat of the ant's player, from 0
  int32_t Ant = 0;   // the ant's index in the log
  TFailureCause Cause = TFailureCause::Fault;
  std::string Detail;  // the signal's name or the message
  bool operator==(const TFaultRecord&) const = default;
};

// What one seat's player has done wrong in a game so far, and what it used.
struct TSeatFailures {
  // Failed calls by cause. The calls refused to a disqualified player are counted under
  // Disqualified but are not failures of the player's own (Total leaves them out): the
  // disqualification itself is told by Disqualified and DisqualifiedTurn.
  std::array<int32_t, kFailureCauseCount> Counts{};
  bool Disqualified = false;     // the player was put out of the game
  int32_t DisqualifiedTurn = 0;  // the turn (from 1) of its first refused call; 0 if none
  int64_t CpuMs = 0;
  int64_t PeakKb = 0;
  std::optional<TFaultRecord> First;  // its first failed call, whatever its cause

  int32_t Count(TFailureCause Cause) const { return Counts[static_cast<size_t>(Cause)]; }
  // The player's own failed calls: every cause but the refusals after disqualification.
  int64_t Total() const;
  // Counts Fault (whose Hill is this seat).
  void Add(const TFaultRecord& Fault);
  // The failures as a table's cell shows them: "3", or "3, дискв. в ходе 36".
  std::string Cell() const;
};

// The failures of one player summed over the games of a tournament.
struct TFailureTally {
  std::array<int64_t, kFailureCauseCount> Counts{};  // Disqualified: refused calls
  int64_t DisqualifiedGames = 0;                     // games it was put out of

  int64_t Count(TFailureCause Cause) const { return Counts[static_cast<size_t>(Cause)]; }
  // As TSeatFailures::Total, over all the games: the sum of the games' totals.
  int64_t Total() const;
  void Add(const TSeatFailures& Game);
  // "12", or "12, дискв. 2" (the games it was disqualified in).
  std::string Cell() const;
};

// Whether Cause counts in Total: every cause but Disqualified.
constexpr bool CountsAsFailure(TFailureCause Cause) {
  return Cause != TFailureCause::Disqualified;
}

}  // namespace zv
