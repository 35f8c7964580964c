#include "sim/PlayerOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace zv {

void FinishPlayerOutputs(const std::string& Prefix, int32_t Hills) {
  for (int32_t Hill = 0; Hill < Hills; ++Hill) {
    const std::string Name = PlayerOutputFile(Prefix, Hill);
    struct stat Info {};
    if (::lstat(Name.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) continue;
    if (Info.st_size == 0) {
      ::unlink(Name.c_str());
      continue;
    }
    if (static_cast<std::size_t>(Info.st_size) < kPlayerOutputCap) continue;
    const int Fd = ::open(Name.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (Fd < 0) continue;
    // The process that wrote it cut it at the cap without a word (a host's file size
    // limit); a file that ends with the note already was cut by this process.
    std::string Tail(kOutputCutNote.size(), '\0');
    const off_t From = Info.st_size - static_cast<off_t>(Tail.size());
    const bool Noted =
        From >= 0 &&
        ::pread(Fd, Tail.data(), Tail.size(), From) == static_cast<ssize_t>(Tail.size()) &&
        Tail == kOutputCutNote;
    if (!Noted && ::write(Fd, kOutputCutNote.data(), kOutputCutNote.size()) < 0) {
      // A full disk: the file keeps what it holds, which is all that can be done here.
    }
    ::close(Fd);
  }
}

}  // namespace zv
