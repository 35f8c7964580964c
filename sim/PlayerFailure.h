// The one wording in which a player's failure is named everywhere (the runner's
// messages, the errors that stop a game, the window): the player by its seat and name,
// the turn being played and the ant, then the reason. And the errors that stop a game
// because of a player.
#pragma once

#include <cstdint>
#include <string>

#include "base/ZuviranException.h"
#include "sim/CallFailure.h"

// Marks a function with a handler for abi::__forced_unwind (pthread_exit's unwinding):
// such a handler binds a reference to an object the unwinding does not have, which the
// undefined-behaviour sanitizer's null check would report.
#if defined(__GNUC__)
#define ZV_CATCHES_FORCED_UNWIND __attribute__((no_sanitize("null")))
#else
#define ZV_CATCHES_FORCED_UNWIND
#endif

namespace zv {

// "Игрок 2 (имя), ход 12, муравей 5: Reason". Hill is the player's seat counted from 0
// (shown from 1), Name its display name (the name its hill carries in the log), Turn the
// turn being played counted from 1, Ant the ant's index in the log. Bytes of the name or
// the reason that are not UTF-8 are shown as ShownText shows them (base/Utf8.h).
std::string PlayerFailureText(int32_t Hill, const std::string& Name, int32_t Turn, int32_t Ant,
                              const std::string& Reason);

// The reason shown for a failed call: Detail, or when it is empty a few words for Cause
// ("превышено время хода", ...).
std::string FailureReason(TFailureCause Cause, const std::string& Detail);

// An error of a player that stops the game (an unknown action code, a failure that the
// in-process mode cannot contain). Its message is PlayerFailureText of its fields.
class EPlayerFailure : public EZuviranException {
 public:
  EPlayerFailure(int32_t Hill, const std::string& Name, int32_t Turn, int32_t Ant,
                 const std::string& Reason);
  int32_t Hill() const { return Hill_; }
  int32_t Turn() const { return Turn_; }
  int32_t Ant() const { return Ant_; }
  const std::string& Reason() const { return Reason_; }

 private:
  int32_t Hill_, Turn_, Ant_;
  std::string Reason_;
};

// An EPlayerFailure after which this process may not be sound any more (an ECallFatal,
// a player that ended the game thread): whoever runs the game tells the user at once.
class EPlayerFatal : public EPlayerFailure {
 public:
  using EPlayerFailure::EPlayerFailure;
};

// A player call that failed in a way this process cannot survive safely: a fault
// outside the player's own library (a system library may hold its locks). The engine
// turns it into an EPlayerFatal that ends the game; the message is the reason. (A
// forced unwind, pthread_exit, cannot be turned into anything: see TGame::UnwindError.)
class ECallFatal : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace zv
