#include "cli/OutputRedirect.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <system_error>

#include "base/Format.h"
#include "base/StartFailure.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"

namespace zv {

namespace {

void FlushAll() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

}  // namespace

TOutputRedirect::TOutputRedirect(std::string FileName) : FileName_(std::move(FileName)) {
  File_ = ::open(FileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (File_ < 0) {
    throw EInOutError(
        Format("Не удалось создать файл \"%s\": %s", FileName_, SystemErrorText(errno)));
  }
  int Ends[2];
  if (::pipe2(Ends, O_CLOEXEC) != 0) {
    const int Error = errno;
    ::close(File_);
    throw EInOutError(
        Format("Не удалось создать канал для вывода игроков: %s", SystemErrorText(Error)));
  }
  Pipe_ = Ends[0];
  // The drainer first: once the descriptors point at the pipe, a pipe nobody reads would
  // swallow the runner's own messages, and the players' output with them.
  try {
    Drainer_ = std::thread([this] { Drain(); });
  } catch (const std::system_error& e) {
    ::close(Ends[0]);
    ::close(Ends[1]);
    Pipe_ = -1;
    Ends[1] = -1;
    Note_ = Format(
        "Не удалось запустить поток для вывода игроков (%s): их вывод пишется прямо в "
        "файл \"%s\".",
        StartFailureReason(e.code().value()), FileName_);
  }
  const int Target = Drainer_.joinable() ? Ends[1] : File_;
  FlushAll();
  SavedOut_ = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  SavedErr_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  ::dup2(Target, 1);
  ::dup2(Target, 2);
  if (Ends[1] >= 0) ::close(Ends[1]);
}

void TOutputRedirect::Drain() {
  std::size_t Written = 0;
  bool Cut = false;
  char Buffer[65536];
  for (;;) {
    pollfd Wait{Pipe_, POLLIN, 0};
    // A player may have handed the pipe to a process of its own, which keeps it open:
    // once closing, whatever is there is taken and no more is waited for.
    const int Ready = ::poll(&Wait, 1, Closing_.load() ? 0 : 100);
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready <= 0) {
      if (Closing_.load()) break;
      continue;
    }
    const ssize_t Got = ::read(Pipe_, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) break;
    const std::size_t Keep =
        std::min<std::size_t>(static_cast<std::size_t>(Got), kOutputCap - Written);
    if (Keep > 0 && ::write(File_, Buffer, Keep) == static_cast<ssize_t>(Keep)) Written += Keep;
    if (Keep < static_cast<std::size_t>(Got)) Cut = true;
  }
  if (Cut && ::write(File_, kOutputCutNote.data(), kOutputCutNote.size()) < 0) {
    // Nothing more can be done about a full disk here.
  }
}

void TOutputRedirect::CutToCap() {
  struct stat Info {};
  if (::fstat(File_, &Info) != 0 || static_cast<std::size_t>(Info.st_size) <= kOutputCap) return;
  if (::ftruncate(File_, static_cast<off_t>(kOutputCap)) != 0 ||
      ::pwrite(File_, kOutputCutNote.data(), kOutputCutNote.size(),
               static_cast<off_t>(kOutputCap)) < 0) {
    // Nothing more can be done about a full disk here.
  }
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
  if (Drainer_.joinable()) {
    Closing_.store(true);
    Drainer_.join();
    ::close(Pipe_);
  } else {
    CutToCap();
  }
  ::close(File_);
  struct stat Info {};
  if (::stat(FileName_.c_str(), &Info) == 0 && Info.st_size == 0) ::unlink(FileName_.c_str());
}

}  // namespace zv
