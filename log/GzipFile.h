// Logs kept compressed: a log file may be stored as gzip (a tournament keeps its logs as
// <id>.log.gz), and whoever loads a log reads it as if it were the plain text.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace zv {

// Whether File, open for reading at its start, begins with the gzip magic bytes. Leaves
// the position at the start again.
bool HasGzipMagic(std::FILE* File);

// The most bytes a compressed file may unpack to: about four times what the largest game
// (a 99 by 99 map, four colonies of 50 ants, 10000 turns, a note on every move) writes
// into such a file, a log of 33 MB and a sidecar of 285 MB. A small file made to unpack
// to gigabytes is refused once it passes the bound, before it fills memory.
inline constexpr std::size_t kMaxUnpackedLogBytes = std::size_t{128} << 20;
inline constexpr std::size_t kMaxUnpackedSidecarBytes = std::size_t{1} << 30;

// Reads the gzip stream of File (open for reading at its start; not owned, and it must
// outlive the reader), member after member, as one text of at most Limit bytes.
class TGzipReader {
 public:
  TGzipReader(std::FILE* File, std::string FileName, std::size_t Limit);
  ~TGzipReader();
  TGzipReader(const TGzipReader&) = delete;
  TGzipReader& operator=(const TGzipReader&) = delete;

  // Up to Size decompressed bytes into Buffer; 0 at the end. Raises EInOutError
  // "Ошибка чтения файла \"%s\": %s" on a read error, a damaged or a cut-off stream, and
  // "Файл \"%s\" распаковывается больше чем в %d МиБ: столько не пишет ни одна игра."
  // (the Limit) once more than Limit bytes would be unpacked.
  std::size_t Read(char* Buffer, std::size_t Size);
  // Whether the last Read raised because the stream ends before its end (a file cut short,
  // as by a full disk); everything before the cut has been handed out.
  bool CutOff() const;

 private:
  struct TState;
  TState* State_;
};

// The text of the file FileName (a sidecar's: unpacked when it is gzip, up to
// kMaxUnpackedSidecarBytes): all of it, or with FirstLine
// only what comes before its first LF (all of it when there is none), read no further.
// Raises EInOutError "Не удалось открыть файл \"%s\": %s" when it cannot be opened,
// and as TGzipReader::Read or with "Ошибка чтения файла \"%s\": %s" when it cannot be read.
// With CutShort given, a compressed stream that ends before its end gives the text
// unpacked up to the cut and sets *CutShort (false otherwise) instead of raising.
std::string ReadTextFile(const std::string& FileName, bool FirstLine = false,
                         bool* CutShort = nullptr);

// Compression levels. Logs compress well at any level; level 4 takes less than half the
// time of the default 6 for files about a quarter larger. A sidecar full of notes, its
// lines more alike still, shrinks tenfold at the fastest level already, and a tournament
// compresses one per game.
inline constexpr int kLogLevel = 4;
inline constexpr int kSidecarLevel = 1;

// Writes a gzip stream into File (open for writing; not owned, and it must outlive the
// writer), a piece at a time, compressed at Level (1 to 9).
class TGzipWriter {
 public:
  // FileName names the file in messages.
  TGzipWriter(std::FILE* File, std::string FileName, int Level);
  ~TGzipWriter();
  TGzipWriter(const TGzipWriter&) = delete;
  TGzipWriter& operator=(const TGzipWriter&) = delete;

  // Compresses Text onto the stream. Raises EInOutError "Ошибка записи в файл \"%s\": %s"
  // when the file cannot be written.
  void Write(std::string_view Text);
  // Ends the stream and hands what is left to File (which the caller flushes and closes).
  // Raises as Write. Nothing may be written after it.
  void Finish();

 private:
  struct TState;
  TState* State_;
};

// Whether FileName names a compressed file (it ends with ".gz"), which the writers of logs
// and sidecars then write as gzip.
bool IsGzipName(std::string_view FileName);
// FileName without its ".gz" when IsGzipName, else FileName: the name of the plain file
// that a compressed one holds ("0001.log" for "0001.log.gz").
std::string PlainName(const std::string& FileName);

// Compresses the file Source into Target as gzip at Level (1 to 9). Target is written
// as a TAtomicFile, so a Target that exists is complete; Source stays. Raises EInOutError
// naming the file that could not be read or written.
void CompressFile(const std::string& Source, const std::string& Target, int Level = kLogLevel);

}  // namespace zv
