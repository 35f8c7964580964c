// Sends what in-process players print away from the runner's own output: while a
// TOutputRedirect lives, the process's standard output and error (file descriptors 1
// and 2, and the C and C++ streams over them) go to a file; on destruction they are put
// back. The runner writes nothing of its own meanwhile.
#pragma once

#include <string>

namespace zv {

class TOutputRedirect {
 public:
  // Flushes every stream, then points descriptors 1 and 2 at FileName (created or
  // emptied). Raises EInOutError when the file cannot be opened; nothing is redirected
  // then.
  explicit TOutputRedirect(std::string FileName);
  // Flushes every stream into the file, puts descriptors 1 and 2 back and removes the
  // file if nothing was written to it.
  ~TOutputRedirect();
  TOutputRedirect(const TOutputRedirect&) = delete;
  TOutputRedirect& operator=(const TOutputRedirect&) = delete;

 private:
  std::string FileName_;
  int SavedOut_ = -1;
  int SavedErr_ = -1;
};

}  // namespace zv
