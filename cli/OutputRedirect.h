// Sends what in-process players print away from the runner's own output: while a
// TOutputRedirect lives, the process's standard output and error (file descriptors 1
// and 2, and the C and C++ streams over them) go through a pipe into a file, the first
// kOutputCap bytes of it; on destruction they are put back. The runner writes nothing of
// its own meanwhile. Where no thread may be started to drain the pipe (a process limit),
// the descriptors point at the file itself and the file is cut to the cap at the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "sim/PlayerOutput.h"

namespace zv {

class TOutputRedirect {
 public:
  // As much of the players' output as the file keeps; the rest is dropped, and a last
  // line (kOutputCutNote) says so.
  static constexpr std::size_t kOutputCap = kPlayerOutputCap;

  // Flushes every stream, then points descriptors 1 and 2 at the pipe into FileName
  // (created or emptied), or at the file itself when the thread that drains the pipe
  // cannot be started. Raises EInOutError when the file or the pipe cannot be opened;
  // nothing is redirected then.
  explicit TOutputRedirect(std::string FileName);
  // Flushes every stream, puts descriptors 1 and 2 back, writes what is still in the
  // pipe (or cuts the file to the cap) and removes the file if nothing was written to it.
  ~TOutputRedirect();
  TOutputRedirect(const TOutputRedirect&) = delete;
  TOutputRedirect& operator=(const TOutputRedirect&) = delete;

  // Empty while a thread drains the pipe; otherwise one Russian sentence saying that
  // the output goes straight to the file, and why. For the runner to say once the
  // descriptors are back.
  const std::string& Note() const { return Note_; }

 private:
  void Drain();
  // The file written directly: cut to kOutputCap with the marker line.
  void CutToCap();

  std::string FileName_;
  int File_ = -1;
  int Pipe_ = -1;  // the pipe's reading end
  int SavedOut_ = -1;
  int SavedErr_ = -1;
  std::atomic<bool> Closing_{false};
  std::thread Drainer_;  // not joinable when the output goes straight to the file
  std::string Note_;
};

}  // namespace zv
