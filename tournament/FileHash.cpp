#include "tournament/FileHash.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "log/Format.h"
#include "log/SystemError.h"
#include "log/ZuviranException.h"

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

}  // namespace zv
