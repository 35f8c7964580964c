// Why a thread or a process of ours could not be started, in the user's words. A
// machine at its limits (a container's pids limit, a cluster job's, `ulimit -u`) refuses
// new threads and processes alike with EAGAIN; that is the machine's doing, never a
// player's or an input's, and the texts say so.
#pragma once

#include <string>

#include "base/ZuviranException.h"

namespace zv {

// The reason for Error, an errno value from starting a thread or a process: for EAGAIN
// the limit on a user's processes and threads; otherwise the system's own text.
std::string StartFailureReason(int Error);

// A thread or a process that something needs could not be started: the machine's
// failure, not that of a player or a file. Its message names what could not be started
// and why.
class EStartFailed : public EZuviranException {
 public:
  using EZuviranException::EZuviranException;
};

}  // namespace zv
