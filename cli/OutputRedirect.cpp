#include "cli/OutputRedirect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "log/Format.h"
#include "log/ZuviranException.h"

namespace zv {

namespace {

void FlushAll() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

}  // namespace

TOutputRedirect::TOutputRedirect(std::string FileName) : FileName_(std::move(FileName)) {
  const int File = ::open(FileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (File < 0) {
    throw EInOutError(
        Format("Не удалось создать файл \"%s\": %s", FileName_, std::strerror(errno)));
  }
  FlushAll();
  SavedOut_ = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  SavedErr_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  ::dup2(File, 1);
  ::dup2(File, 2);
  ::close(File);
}

TOutputRedirect::~TOutputRedirect() {
  // A player's text still in the C library's buffers belongs in the file, not on the
  // runner's output.
  FlushAll();
  if (SavedOut_ >= 0) {
    ::dup2(SavedOut_, 1);
    ::close(SavedOut_);
  }
  if (SavedErr_ >= 0) {
    ::dup2(SavedErr_, 2);
    ::close(SavedErr_);
  }
  struct stat Info {};
  if (::stat(FileName_.c_str(), &Info) == 0 && Info.st_size == 0) ::unlink(FileName_.c_str());
}

}  // namespace zv
