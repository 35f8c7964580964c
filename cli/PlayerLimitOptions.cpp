/*
 * Declares the shared limit options and turns what was parsed into the limits for the child games.
 * Add must run first, then the parse, then Take, because Take reads through the option pointers
 * that Add sets.
 */
#include "cli/PlayerLimitOptions.h"

#include <ostream>

namespace zv {

void TPlayerLimitOptions::Add(CLI::App& Sub) {
  CallTimeout_ = Sub.add_option("--call-timeout", CallTimeoutValue_,
                                "Передаётся каждой партии: время на вызов игрока, мс");
  PlayerTime_ = Sub.add_option("--player-time", PlayerTimeValue_,
                               "Передаётся каждой партии: время игрока на партию, с");
  PlayerMemory_ = Sub.add_option("--player-memory", PlayerMemoryValue_,
                                 "Передаётся каждой партии: память игрока, МиБ");
  Sub.add_flag("--in-process", InProcess_,
               "Передаётся каждой партии: игроки в процессе партии, без изоляции");
}

bool TPlayerLimitOptions::Take(TChildGameLimits& Limits, std::ostream& Err) const {
  Limits = {};
  // The count tells an option left out from one given as 0: the first leaves the limit unset and
  // passes the check below, the second is refused. On a refusal Limits already holds the values
  // given.
  if (CallTimeout_->count()) Limits.CallTimeoutMs = CallTimeoutValue_;
  if (PlayerTime_->count()) Limits.PlayerTimeS = PlayerTimeValue_;
  if (PlayerMemory_->count()) Limits.PlayerMemoryMb = PlayerMemoryValue_;
  Limits.InProcess = InProcess_;
  for (const auto& Limit : {Limits.CallTimeoutMs, Limits.PlayerTimeS, Limits.PlayerMemoryMb}) {
    if (Limit && *Limit <= 0) {
      Err << "Ограничения игроков (--call-timeout, --player-time, --player-memory) должны быть "
             "больше нуля.\n";
      return false;
    }
  }
  return true;
}

}  // namespace zv
