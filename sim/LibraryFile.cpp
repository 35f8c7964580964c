/*
 * Explains why a player library did not load, preferring what the file itself shows to what the
 * system loader said. The first bytes are read and compared with the class, byte order and
 * processor this program was built for, and the first mismatch becomes the reason. The loader's
 * text is used when the header shows no problem, and on Windows, where no header is read.
 */
#include "sim/LibraryFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <type_traits>

#ifndef _WIN32
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/Format.h"
#include "base/SystemError.h"
#include "sim/Player.h"
#include "sim/PlayerOptions.h"

namespace zv {

namespace {

#ifndef _WIN32

#if defined(__x86_64__)
constexpr unsigned char kClass = ELFCLASS64;
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__i386__)
constexpr unsigned char kClass = ELFCLASS32;
constexpr uint16_t kMachine = EM_386;
#elif defined(__aarch64__)
constexpr unsigned char kClass = ELFCLASS64;
constexpr uint16_t kMachine = EM_AARCH64;
#else
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr uint16_t kMachine = EM_NONE;  // not checked
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

using TElfHeader = std::conditional_t<kClass == ELFCLASS64, Elf64_Ehdr, Elf32_Ehdr>;

// Null makes the caller print the number instead. A processor added to the kMachine choices above
// needs a name here too, since that name goes into the message without a null test.
const char* MachineName(uint16_t Machine) {
  switch (Machine) {
    case EM_386:
      return "x86";
    case EM_X86_64:
      return "x86-64";
    case EM_AARCH64:
      return "AArch64";
    case EM_ARM:
      return "ARM";
    default:
      return nullptr;
  }
}

// The first bytes of File, enough for its ELF header, or the errno that stopped them.
int ReadHead(const std::string& File, std::string& Bytes) {
  const int Fd = open(File.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return errno;
  struct stat Info {};
  // A folder can be opened for reading, so it is recognised here, on the open descriptor. If fstat
  // fails, the reading is still tried.
  if (fstat(Fd, &Info) == 0 && S_ISDIR(Info.st_mode)) {
    close(Fd);
    return EISDIR;
  }
  Bytes.resize(sizeof(TElfHeader));
  size_t Got = 0;
  int Error = 0;
  while (Got < Bytes.size()) {
    const ssize_t n = read(Fd, Bytes.data() + Got, Bytes.size() - Got);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any byte came; it is simply repeated.
      if (errno == EINTR) continue;
      Error = errno;
      break;
    }
    Got += static_cast<size_t>(n);
  }
  close(Fd);
  // Cut to what was read, so that a short file is not padded with zeros: 40 bytes of a 64-byte
  // header come back as 40 with error 0, and LibraryHeaderProblem reports the cut.
  Bytes.resize(Got);
  return Error;
}

#endif

}  // namespace

std::string LibraryHeaderProblem(std::string_view Bytes) {
#ifdef _WIN32
  (void)Bytes;
  return {};
#else
  // The size is tested first, as memcmp and the Ident reads below need these bytes to exist.
  if (Bytes.size() < EI_NIDENT || std::memcmp(Bytes.data(), ELFMAG, SELFMAG) != 0)
    return "не библиотека ELF";
  const auto Ident = reinterpret_cast<const unsigned char*>(Bytes.data());
  if (Ident[EI_CLASS] != kClass)
    return Format("библиотека %d-битная, а программа %d-битная",
                  Ident[EI_CLASS] == ELFCLASS64 ? 64 : 32, kClass == ELFCLASS64 ? 64 : 32);
  // Must precede the reading of e_machine, a two-byte field: in the other byte order 62 (x86-64)
  // would read as 15872 and be reported as an unknown processor.
  if (Ident[EI_DATA] != kData) return "другой порядок байтов";
  TElfHeader Header;
  if (Bytes.size() < sizeof Header) return "заголовок ELF обрезан";
  // Copied rather than cast, because Bytes may start at an address not aligned for the header's
  // fields.
  std::memcpy(&Header, Bytes.data(), sizeof Header);
  if (kMachine != EM_NONE && Header.e_machine != kMachine) {
    const char* Name = MachineName(Header.e_machine);
    return Name ? Format("библиотека для процессора %s, а эта машина %s", Name,
                         MachineName(kMachine))
                : Format("библиотека для другого процессора (машина ELF %d)",
                         static_cast<int32_t>(Header.e_machine));
  }
  // Position-independent executables are ET_DYN as well and pass, so an empty result does not
  // promise that loading works.
  if (Header.e_type != ET_DYN) return "не разделяемая библиотека (ELF не ET_DYN)";
  return {};
#endif
}

std::string PlayerLoadFailure(const std::string& File, const std::string& LoaderText) {
  // A Python player is no library: its host's words are the reason.
  if (IsPythonPlayer(File)) return Format("%s\r\n%s", Format(kLoadFailedMessage, File), LoaderText);
  std::string Reason;
#ifndef _WIN32
  // The loader says "No such file or directory" of a library for another processor, and
  // names neither the file nor its header; the file itself tells the truth.
  std::string Head;
  if (const int Error = ReadHead(File, Head); Error != 0)
    Reason = SystemErrorText(Error);
  else
    Reason = LibraryHeaderProblem(Head);
#endif
  // Reached with an empty Reason when the header fits but loading failed for another cause, such
  // as a missing dependency.
  if (Reason.empty()) Reason = LoaderErrorText(LoaderText, File);
  return Format("%s\r\n%s: %s", Format(kLoadFailedMessage, File), File, Reason);
}

}  // namespace zv
