// TSignalStop: while it lives, SIGINT and SIGTERM ask the running command to stop instead
// of ending the process; a second such signal ends it the default way, so a command that
// no longer looks can still be stopped.
#pragma once

#include "base/ExitCode.h"
#include <atomic>

namespace zv {

class TSignalStop {
 public:
  // Installs the handlers; the previous ones come back when the object is destroyed.
  // At most one object may live at a time.
  TSignalStop();
  ~TSignalStop();
  TSignalStop(const TSignalStop&) = delete;
  TSignalStop& operator=(const TSignalStop&) = delete;

  // The signal that asked to stop (SIGINT or SIGTERM), 0 while none has.
  int Signal() const noexcept;
  // The exit code for a stop by Signal(): 128 + the signal's number (130, 143).
  int ExitCode() const noexcept { return kExitSignalBase + Signal(); }
  // The signal's name as a user knows it ("SIGINT").
  const char* SignalName() const noexcept;

  // For a command that cannot look at Signal() while it works (a game played on the
  // calling thread): from now on a stop signal also stores true into Flag, which must
  // outlive this object or be replaced first; nullptr stops that. A signal that came
  // already is passed on at once.
  void RaiseOnSignal(std::atomic<bool>* Flag) noexcept;
};

}  // namespace zv
