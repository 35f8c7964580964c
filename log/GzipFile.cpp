/*
 * Reads and writes gzip streams over an open C file with zlib, and builds whole-file loading and
 * compressing on top. Reading goes from the file through a 64 KiB input buffer into inflate and
 * out to the caller's buffer, with the state kept between calls. ReadTextFile checks the magic
 * bytes to choose between that path and plain fread. Writing runs the other way: each Write drains
 * deflate into the file, and Finish must come last to end the stream. CompressFile joins a plain
 * source to such a writer and commits the target only after a successful close.
 */
#include "log/GzipFile.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/AtomicFile.h"
#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"

namespace zv {

namespace {

constexpr std::size_t kChunk = 1 << 16;
// Window bits for inflateInit2/deflateInit2: the largest window, with the gzip wrapper.
constexpr int kGzipWindow = 15 + 16;

[[noreturn]] void ReadFailed(const std::string& FileName, const std::string& Why) {
  throw EInOutError(Format("Ошибка чтения файла \"%s\": %s", FileName, Why));
}

}  // namespace

// A file shorter than two bytes gives false. The rewind matters because inflate parses the gzip
// header itself and must see these two bytes again.
bool HasGzipMagic(std::FILE* File) {
  unsigned char Magic[2] = {0, 0};
  const std::size_t Read = std::fread(Magic, 1, 2, File);
  std::clearerr(File);
  std::rewind(File);
  return Read == 2 && Magic[0] == 0x1F && Magic[1] == 0x8B;
}

struct TGzipReader::TState {
  std::FILE* File;
  std::string FileName;
  z_stream Stream{};
  std::vector<unsigned char> Input = std::vector<unsigned char>(kChunk);
  bool AtEndOfFile = false;
  // Starts true, so a file with no bytes at all counts as cut off, not as an empty text.
  bool InMember = true;  // inside a gzip member, its end not yet reached
  bool Done = false;
  bool CutOff = false;
  std::size_t Limit = 0;
  // Never exceeds Limit, so the subtraction Limit - Unpacked in Read cannot wrap around.
  std::size_t Unpacked = 0;
};

TGzipReader::TGzipReader(std::FILE* File, std::string FileName, std::size_t Limit)
    : State_(new TState{File, std::move(FileName)}) {
  State_->Limit = Limit;
  if (inflateInit2(&State_->Stream, kGzipWindow) != Z_OK) {
    // The destructor does not run when a constructor throws, so the state is freed here, after
    // copying the name the message still needs.
    const std::string Name = State_->FileName;
    delete State_;
    ReadFailed(Name, "zlib не запускается");
  }
}

TGzipReader::~TGzipReader() {
  inflateEnd(&State_->Stream);
  delete State_;
}

std::size_t TGzipReader::Read(char* Buffer, std::size_t Size) {
  TState& s = *State_;
  if (s.Done || Size == 0) return 0;
  z_stream& z = s.Stream;
  z.next_out = reinterpret_cast<Bytef*>(Buffer);
  // zlib counts in uInt, so a request above 1 GiB is cut to 1 GiB; the caller just gets a shorter
  // read.
  z.avail_out = static_cast<uInt>(std::min<std::size_t>(Size, 1u << 30));
  const uInt Wanted = z.avail_out;
  // Loops until at least one byte comes out. Input that holds only a header or an empty member
  // yields nothing, and returning 0 for it would look like the end of the text.
  while (z.avail_out == Wanted) {
    if (z.avail_in == 0 && !s.AtEndOfFile) {
      const std::size_t Got = std::fread(s.Input.data(), 1, s.Input.size(), s.File);
      if (Got == 0 && std::ferror(s.File)) ReadFailed(s.FileName, SystemErrorText(errno));
      if (Got == 0) s.AtEndOfFile = true;
      z.next_in = s.Input.data();
      z.avail_in = static_cast<uInt>(Got);
    }
    if (z.avail_in == 0 && s.AtEndOfFile) {
      if (s.InMember) {
        // What came before the cut is handed out first; the next call raises.
        if (z.avail_out != Wanted) break;
        // Set only for a stream that stops early, which lets ReadTextFile tell this error from
        // damage or the size limit.
        s.CutOff = true;
        ReadFailed(s.FileName, "сжатый файл обрывается");
      }
      s.Done = true;
      break;
    }
    // Reached only when more input is waiting, so a file that ends right after a member finishes
    // normally. The reset keeps next_in and avail_in, and with them the bytes of the next member
    // already buffered.
    if (!s.InMember) {
      // Another member follows the one that ended: gzip files may be concatenated.
      if (inflateReset(&z) != Z_OK) ReadFailed(s.FileName, "zlib не запускается");
      s.InMember = true;
    }
    const int Status = inflate(&z, Z_NO_FLUSH);
    if (Status == Z_STREAM_END) {
      s.InMember = false;
    } else if (Status != Z_OK && Status != Z_BUF_ERROR) {
      ReadFailed(s.FileName, Format("сжатый файл повреждён (%s)", z.msg ? z.msg : "zlib"));
    }
  }
  const std::size_t Got = Wanted - z.avail_out;
  // Counted as it is unpacked, so a file made to unpack to gigabytes stops here, having
  // cost no more memory than the bound.
  if (Got > s.Limit - s.Unpacked) {
    // Later calls return 0. The message gives the limit in MiB: 1 << 30 bytes shifted right by 20
    // is 1024.
    s.Done = true;
    throw EInOutError(
        Format("Файл \"%s\" распаковывается больше чем в %d МиБ: столько не "
               "пишет ни одна игра.",
               s.FileName, static_cast<int64_t>(s.Limit >> 20)));
  }
  s.Unpacked += Got;
  return Got;
}

bool TGzipReader::CutOff() const {
  return State_->CutOff;
}

std::string ReadTextFile(const std::string& FileName, bool FirstLine, bool* CutShort) {
  if (CutShort) *CutShort = false;
  struct TCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  const std::unique_ptr<std::FILE, TCloser> File(std::fopen(FileName.c_str(), "rb"));
  if (!File) {
    throw EInOutError(
        Format("Не удалось открыть файл \"%s\": %s", FileName, SystemErrorText(errno)));
  }
  // Declared after File, so the reader is destroyed before the file it points to is closed.
  std::unique_ptr<TGzipReader> Gzip;
  if (HasGzipMagic(File.get()))
    Gzip = std::make_unique<TGzipReader>(File.get(), FileName, kMaxUnpackedSidecarBytes);
  std::string Text;
  std::vector<char> Buffer(kChunk);
  for (;;) {
    std::size_t Got = 0;
    if (Gzip) {
      try {
        Got = Gzip->Read(Buffer.data(), Buffer.size());
      } catch (const EInOutError&) {
        // Damage and an exceeded limit are raised even when CutShort is given; only a cut keeps
        // the pieces already in Text.
        if (!CutShort || !Gzip->CutOff()) throw;
        *CutShort = true;
        break;
      }
    } else {
      Got = std::fread(Buffer.data(), 1, Buffer.size(), File.get());
      if (Got == 0 && std::ferror(File.get())) ReadFailed(FileName, SystemErrorText(errno));
    }
    if (Got == 0) break;
    const std::string_view Piece(Buffer.data(), Got);
    // Searching each piece alone is enough, since earlier pieces had no LF and are already in
    // Text: "ab" then "c\nd" gives "abc".
    if (const std::size_t End = FirstLine ? Piece.find('\n') : Piece.npos; End != Piece.npos) {
      Text.append(Piece.substr(0, End));
      break;
    }
    Text.append(Piece);
  }
  return Text;
}

struct TGzipWriter::TState {
  std::FILE* File;
  std::string FileName;
  z_stream Stream{};
  std::vector<unsigned char> Output = std::vector<unsigned char>(kChunk);
};

TGzipWriter::TGzipWriter(std::FILE* File, std::string FileName, int Level)
    : State_(new TState{File, std::move(FileName)}) {
  if (deflateInit2(&State_->Stream, Level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    const std::string Name = State_->FileName;
    delete State_;
    throw EInOutError(Format("Ошибка записи в файл \"%s\": %s", Name, "zlib не запускается"));
  }
}

TGzipWriter::~TGzipWriter() {
  // Only frees zlib's memory. Output still pending is dropped, so a stream without Finish has no
  // proper end.
  deflateEnd(&State_->Stream);
  delete State_;
}

namespace {

// Runs deflate with Flush over what the stream holds, writing every piece it makes.
void Deflate(z_stream& z, std::vector<unsigned char>& Output, std::FILE* File,
             const std::string& FileName, int Flush) {
  // A completely filled buffer means deflate may hold more, so it runs again; space left over
  // means all the input was taken. An extra round that produces 0 bytes passes the fwrite check,
  // as 0 equals 0.
  do {
    z.next_out = Output.data();
    z.avail_out = static_cast<uInt>(Output.size());
    deflate(&z, Flush);
    const std::size_t Produced = Output.size() - z.avail_out;
    if (std::fwrite(Output.data(), 1, Produced, File) != Produced)
      throw EInOutError(Format("Ошибка записи в файл \"%s\": %s", FileName, SystemErrorText(errno)));
  } while (z.avail_out == 0);
}

}  // namespace

void TGzipWriter::Write(std::string_view Text) {
  TState& s = *State_;
  while (!Text.empty()) {
    // Keeps the length within uInt: a text of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB.
    const std::size_t Piece = std::min<std::size_t>(Text.size(), 1u << 30);
    s.Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Text.data()));
    s.Stream.avail_in = static_cast<uInt>(Piece);
    Deflate(s.Stream, s.Output, s.File, s.FileName, Z_NO_FLUSH);
    Text.remove_prefix(Piece);
  }
}

void TGzipWriter::Finish() {
  TState& s = *State_;
  s.Stream.avail_in = 0;
  Deflate(s.Stream, s.Output, s.File, s.FileName, Z_FINISH);
}

bool IsGzipName(std::string_view FileName) {
  constexpr std::string_view kPacked = ".gz";
  // The name must be longer than the suffix, so ".gz" alone is not a compressed name and PlainName
  // never strips a name to nothing. The match is case-sensitive.
  return FileName.size() > kPacked.size() && FileName.ends_with(kPacked);
}

std::string PlainName(const std::string& FileName) {
  return IsGzipName(FileName) ? FileName.substr(0, FileName.size() - 3) : FileName;
}

void CompressFile(const std::string& Source, const std::string& Target, int Level) {
  struct TCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  const std::unique_ptr<std::FILE, TCloser> In(std::fopen(Source.c_str(), "rb"));
  if (!In) {
    throw EInOutError(Format("Не удалось открыть файл \"%s\": %s", Source, SystemErrorText(errno)));
  }
  TAtomicFile File(Target);
  std::unique_ptr<std::FILE, TCloser> Out(std::fopen(File.WritePath().c_str(), "wb"));
  const auto WriteFailed = [&](int Code) {
    throw EInOutError(Format("Ошибка записи в файл \"%s\": %s", Target, SystemErrorText(Code)));
  };
  if (!Out) WriteFailed(errno);
  {
    // The inner block destroys the writer before its file is closed below.
    TGzipWriter Gzip(Out.get(), Target, Level);
    std::vector<char> Input(kChunk);
    for (;;) {
      const std::size_t Got = std::fread(Input.data(), 1, Input.size(), In.get());
      if (Got == 0 && std::ferror(In.get())) ReadFailed(Source, SystemErrorText(errno));
      if (Got == 0) break;
      Gzip.Write({Input.data(), Got});
    }
    Gzip.Finish();
  }
  // Closing flushes what stdio still buffers, so a full disk may show only here; hence the check
  // before Commit. Releasing first keeps the deleter from closing the file twice.
  if (std::fclose(Out.release()) != 0) WriteFailed(errno);
  File.Commit();
}

}  // namespace zv
