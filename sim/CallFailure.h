// How a player call can fail: the causes counted per player, and the errors a player
// call raises. Shared by the in-process guard, the player hosts and the engine.
#pragma once

#include <optional>
#include <string>

#include "base/ZuviranException.h"

namespace zv {

// Why a player call failed. Counted per player and written to the log's sidecar; the
// keys of FailureCauseKey are those of the files and the JSON.
enum class TFailureCause {
  Fault,         // a signal inside the call (the detail names it: "SIGSEGV")
  Exception,     // an exception left the call (the detail is its message)
  Timeout,       // the call ran past its time limit
  Ended,         // the player's host process died during the call
  Disqualified,  // the player is out of the game; its calls fail without running it
  Note,          // the call for a note on a move failed or gave a bad record (the detail
                 // says how); the note is lost, the ant keeps its move
};
constexpr int kFailureCauseCount = 6;
// "fault", "exception", "timeout", "ended", "disqualified", "note".
const char* FailureCauseKey(TFailureCause Cause);
// The cause whose FailureCauseKey is Key; none for a key this version does not know.
std::optional<TFailureCause> FailureCauseFromKey(const std::string& Key);

// A player call that failed; the ant is punished as the rules say for a failed call.
// Detail is the short reason shown to the user ("SIGSEGV", an exception's message).
class ECallFailed : public Exception {
 public:
  // The message (what()) is Message, or Detail when Message is empty.
  ECallFailed(TFailureCause Cause, const std::string& Detail, const std::string& Message = {});
  TFailureCause Cause() const { return Cause_; }
  const std::string& Detail() const { return Detail_; }

 private:
  TFailureCause Cause_;
  std::string Detail_;
};

// A call cut off because the game is being stopped (TPlayer::Interrupt): nobody is
// punished for it; the turn in progress is abandoned.
class ECallAbandoned : public Exception {
 public:
  ECallAbandoned();
};

}  // namespace zv
