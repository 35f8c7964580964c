#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"

namespace zv {

namespace {

[[noreturn]] void WriteFailed(const std::string& What, const std::string& Path, int Code) {
  throw EInOutError(Format("Не удалось записать %s \"%s\": %s", What, Path,
                           SystemErrorText(Code)));
}

// Tells apart the temporary files of several saves at once in one process.
std::atomic<unsigned> Saves{0};

}  // namespace

TAtomicFile::TAtomicFile(const std::string& Path, std::string What)
    : Path_(Path), What_(std::move(What)), Target_(Path) {
  namespace fs = std::filesystem;
  std::error_code Error;
  if (fs::is_symlink(Path, Error)) {
    const fs::path Named = fs::canonical(Path, Error);
    if (!Error) Target_ = Named.string();
  }
  struct stat Old {};
  const bool Exists = ::stat(Target_.c_str(), &Old) == 0;
  if (Exists && !S_ISREG(Old.st_mode)) {
    WritePath_ = Target_;
    return;
  }
  const fs::path Target(Target_);
  const fs::path Folder = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
  for (int Attempt = 0; Attempt < 100 && Fd_ < 0; ++Attempt) {
    WritePath_ = (Folder / ("." + Target.filename().string() + ".tmp" + std::to_string(::getpid()) +
                            "-" + std::to_string(Saves++)))
                     .string();
    Fd_ = ::open(WritePath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd_ < 0 && errno != EEXIST) break;
  }
  if (Fd_ < 0) WriteFailed(What_, Path_, errno);
  // The new file keeps the access of the one it replaces (a private file stays private).
  if (Exists) (void)::fchmod(Fd_, Old.st_mode & 07777);
}

TAtomicFile::~TAtomicFile() {
  if (Fd_ >= 0) ::close(Fd_);
  if (!Committed_ && WritePath_ != Target_) ::unlink(WritePath_.c_str());
}

void TAtomicFile::Commit() {
  if (WritePath_ == Target_) {
    Committed_ = true;
    return;
  }
  // The data reaches the disk before the name does, so that a crash right after the
  // rename cannot leave an empty file under the old name.
  if (::fsync(Fd_) != 0) WriteFailed(What_, Path_, errno);
  const int Fd = Fd_;
  Fd_ = -1;
  if (::close(Fd) != 0) WriteFailed(What_, Path_, errno);
  if (::rename(WritePath_.c_str(), Target_.c_str()) != 0) WriteFailed(What_, Path_, errno);
  Committed_ = true;
}

void WriteFileAtomically(const std::string& Path, std::string_view Text, const std::string& What) {
  TAtomicFile File(Path, What);
  struct TCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, TCloser> Out(std::fopen(File.WritePath().c_str(), "wb"));
  if (!Out) WriteFailed(What, Path, errno);
  if (std::fwrite(Text.data(), 1, Text.size(), Out.get()) != Text.size())
    WriteFailed(What, Path, errno);
  if (std::fclose(Out.release()) != 0) WriteFailed(What, Path, errno);
  File.Commit();
}

}  // namespace zv
