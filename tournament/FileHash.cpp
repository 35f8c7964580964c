#include "tournament/FileHash.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "log/Format.h"
#include "log/SystemError.h"
#include "log/ZuviranException.h"
#include "sim/PlayerOptions.h"

namespace zv {

namespace {

std::string Hex(const sha256_ctx& Context) {
  sha256_ctx Copy = Context;
  uint8_t Digest[SHA256_DIGEST_SIZE];
  sha256_digest(&Copy, SHA256_DIGEST_SIZE, Digest);
  static const char kDigits[] = "0123456789abcdef";
  std::string Text;
  for (const uint8_t b : Digest) {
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
  struct TCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  const auto Fail = [&](int Code) {
    throw EInOutError(Format("Не удалось прочитать файл \"%s\": %s", Path, SystemErrorText(Code)));
  };
  const std::unique_ptr<std::FILE, TCloser> File(std::fopen(Path.c_str(), "rb"));
  if (!File) Fail(errno);
  sha256_ctx Context;
  sha256_init(&Context);
  std::vector<uint8_t> Buffer(1 << 16);
  for (;;) {
    const size_t Read = std::fread(Buffer.data(), 1, Buffer.size(), File.get());
    if (Read > 0) sha256_update(&Context, Read, Buffer.data());
    if (Read < Buffer.size()) {
      if (std::ferror(File.get())) Fail(errno ? errno : EIO);
      break;
    }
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
