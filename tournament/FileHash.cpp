#include "tournament/FileHash.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "sim/PlayerOptions.h"

namespace zv {

namespace {

std::string Hex(const sha256_ctx& Context) {
  // sha256_digest resets the context it works on, so it gets a copy and the caller's stays as it
  // was.
  sha256_ctx Copy = Context;
  uint8_t Digest[SHA256_DIGEST_SIZE];
  sha256_digest(&Copy, SHA256_DIGEST_SIZE, Digest);
  static const char kDigits[] = "0123456789abcdef";
  std::string Text;
  for (const uint8_t b : Digest) {
    // High half first: the byte 0xa7 becomes "a7".
    Text += kDigits[b >> 4];
    Text += kDigits[b & 15];
  }
  return Text;
}

}  // namespace

std::string Sha256Of(const std::string& Bytes) {
  sha256_ctx Context;
  sha256_init(&Context);
  sha256_update(&Context, Bytes.size(), reinterpret_cast<const uint8_t*>(Bytes.data()));
  return Hex(Context);
}

std::string Sha256OfFile(const std::string& Path) {
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    throw EInOutError(Format("Не удалось прочитать файл \"%s\": %s", Path,
                             SystemErrorText(errno)));
  }
  struct TCloser {
    int Fd;
    ~TCloser() { close(Fd); }
  } Closer{Fd};
  return Sha256OfDescriptor(Fd, Path);
}

std::string Sha256OfLoaded(const std::string& Path, const std::function<void()>& Load) {
  if (IsPythonPlayer(Path)) {
    // A Python player may import any module of its folder: all of them are hashed, once
    // loaded, as the tournament hashed them when it began.
    Load();
    return Sha256OfPlayer(Path);
  }
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    const int Code = errno;
    Load();  // a file that cannot be opened is told in the loader's own words
    throw EInOutError(Format("Не удалось прочитать файл \"%s\": %s", Path,
                             SystemErrorText(Code)));
  }
  struct TCloser {
    int Fd;
    ~TCloser() { close(Fd); }
  } Closer{Fd};
  struct stat Before {};
  fstat(Fd, &Before);
  const std::string Hash = Sha256OfDescriptor(Fd, Path);
  Load();
  // The loader opened Path itself: it loaded the bytes hashed only if Path still names
  // the inode held open here and nobody wrote to it since.
  struct stat Held {};
  struct stat Named {};
  const bool Same = fstat(Fd, &Held) == 0 && stat(Path.c_str(), &Named) == 0 &&
                    Held.st_dev == Named.st_dev && Held.st_ino == Named.st_ino &&
                    Held.st_size == Before.st_size &&
                    Held.st_mtim.tv_sec == Before.st_mtim.tv_sec &&
                    Held.st_mtim.tv_nsec == Before.st_mtim.tv_nsec;
  if (!Same) throw Exception(Format("Файл игрока \"%s\" изменился во время загрузки.", Path));
  return Hash;
}

std::string Sha256OfDescriptor(int Fd, const std::string& Path) {
  sha256_ctx Context;
  sha256_init(&Context);
  std::vector<uint8_t> Buffer(1 << 16);
  for (;;) {
    const ssize_t Read = read(Fd, Buffer.data(), Buffer.size());
    if (Read < 0 && errno == EINTR) continue;
    if (Read < 0) {
      throw EInOutError(Format("Не удалось прочитать файл \"%s\": %s", Path,
                               SystemErrorText(errno)));
    }
    if (Read == 0) break;
    sha256_update(&Context, static_cast<size_t>(Read), Buffer.data());
  }
  return Hex(Context);
}

std::string Sha256OfPlayer(const std::string& Path) {
  if (!IsPythonPlayer(Path)) return Sha256OfFile(Path);
  namespace fs = std::filesystem;
  const fs::path Folder = fs::path(Path).parent_path();
  std::vector<std::string> Names;
  std::error_code Error;
  for (fs::directory_iterator It(Folder.empty() ? fs::path(".") : Folder, Error), End;
       !Error && It != End; It.increment(Error)) {
    const std::string Name = It->path().filename().string();
    if (IsPythonPlayer(Name) && It->is_regular_file(Error)) Names.push_back(Name);
  }
  if (Error) {
    throw EInOutError(
        Format("Не удалось прочитать папку \"%s\": %s", Folder.string(), Error.message()));
  }
  std::sort(Names.begin(), Names.end());
  // The player's own file is read even when the listing missed it, so that it is never
  // left out of its hash.
  std::string Listing = Sha256OfFile(Path) + "\n";
  for (const std::string& Name : Names) {
    Listing += Name + '\0' + Sha256OfFile((Folder / Name).string()) + "\n";
  }
  return Sha256Of(Listing);
}

}  // namespace zv
