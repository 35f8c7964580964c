/*
 * Maps failure causes to text keys and back, the reverse lookup trying the forward one on each
 * cause, and builds the exceptions for failed and abandoned calls.
 */
#include "sim/CallFailure.h"

namespace zv {

const char* FailureCauseKey(TFailureCause Cause) {
  switch (Cause) {
    case TFailureCause::Fault:
      return "fault";
    case TFailureCause::Exception:
      return "exception";
    case TFailureCause::Timeout:
      return "timeout";
    case TFailureCause::Ended:
      return "ended";
    case TFailureCause::Disqualified:
      return "disqualified";
    case TFailureCause::Note:
      return "note";
  }
  // Reached only by a value that is no enumerator, such as a cast integer.
  return "fault";
}

std::optional<TFailureCause> FailureCauseFromKey(const std::string& Key) {
  // Relies on causes numbered from 0 without gaps: "timeout" matches at i = 2, and a cause at or
  // past kFailureCauseCount is never found.
  for (int i = 0; i < kFailureCauseCount; ++i) {
    const auto Cause = static_cast<TFailureCause>(i);
    if (Key == FailureCauseKey(Cause)) return Cause;
  }
  return std::nullopt;
}

ECallFailed::ECallFailed(TFailureCause Cause, const std::string& Detail, const std::string& Message)
    : Exception(Message.empty() ? Detail : Message), Cause_(Cause), Detail_(Detail) {}

ECallAbandoned::ECallAbandoned() : Exception("Ход прерван остановкой игры") {}

}  // namespace zv
