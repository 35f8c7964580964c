// TLog's loader: a log file or text parsed into events, in pieces on helper threads.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Assert.h"
#include "base/Checked.h"
#include "base/Format.h"
#include "base/SystemError.h"
#include "base/Utf8.h"
#include "base/ZuviranException.h"
#include "log/GzipFile.h"
#include "log/Log.h"
#include "log/LogHelpers.h"

namespace zv {

using log_helpers::CheckHelpersMayStart;
using log_helpers::MaxHelpers;
using log_helpers::TFile;

namespace {

constexpr const char* kLoadError = "Ошибка при загрузке лога в строке %d <%s>.\r\n%s";

// The line as quoted in a load error: a huge line is cut after kMaxQuotedLength
// characters, never inside a UTF-8 sequence, and marked with an ellipsis.
std::string QuoteLine(std::string_view Line) {
  size_t End = 0;
  for (size_t Characters = 0; End < Line.size(); ++Characters) {
    if (Characters == TLog::kMaxQuotedLength) return std::string(Line.substr(0, End)) + "…";
    End += Utf8CharacterAt(Line, End).size();
  }
  return std::string(Line);
}

// A line beyond any event's length is refused before the whole of it has been read, so
// that a huge file without line breaks cannot exhaust the memory.
[[noreturn]] void RaiseTooLong(int32_t LineNumber, std::string_view Line) {
  throw Exception(Format(kLoadError, LineNumber, QuoteLine(Line),
                         Format("Строка длиннее %d байт", TLog::kMaxLineLength)));
}

// The first LF in [p, End), or End. Lines are short, so the usual answer lies in the first
// sixteen bytes, which one comparison looks at without the cost of a call.
const char* FindLineFeed(const char* p, const char* End) noexcept {
#if defined(__SSE2__)
  const __m128i Lf = _mm_set1_epi8('\n');
  while (End - p >= 16) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (const int Mask = _mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, Lf)))
      return p + __builtin_ctz(static_cast<unsigned>(Mask));
    p += 16;
  }
#endif
  const void* Found = std::memchr(p, '\n', static_cast<size_t>(End - p));
  return Found ? static_cast<const char*>(Found) : End;
}

// Makes the pages of Size bytes of fresh memory at Data present in one call rather than
// a fault each at the first write. Faults are slow while helper threads map memory for
// their events; a buffer the loading thread reads into is better made present at once.
void MakePresent(char* Data, size_t Size) noexcept {
#ifdef MADV_POPULATE_WRITE
  const auto Page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto Begin = (reinterpret_cast<std::uintptr_t>(Data) + Page - 1) & ~(Page - 1);
  const auto End = (reinterpret_cast<std::uintptr_t>(Data) + Size) & ~(Page - 1);
  // Where the kernel does not know this, the faults stay.
  if (End > Begin) ::madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_POPULATE_WRITE);
#else
  (void)Data, (void)Size;
#endif
}

}  // namespace

void TLog::LoadFromFile(const std::string& FileName) {
  LoadFromFile(FileName, TLoadProgress{});
}

void TLog::LoadFromFile(const std::string& FileName, const TLoadProgress& Progress) {
  TurnCount_.store(0, std::memory_order_relaxed);
  const TFile File(std::fopen(FileName.c_str(), "rb"));
  if (!File) {
    throw EInOutError(
        Format("Не удалось открыть файл \"%s\": %s", FileName, SystemErrorText(errno)));
  }
  // Opening a folder for reading succeeds on some systems; only the read would fail.
  std::error_code Ignored;
  if (std::filesystem::is_directory(std::filesystem::path(FileName), Ignored)) {
    throw EInOutError(
        Format("Не удалось открыть файл \"%s\": %s", FileName, SystemErrorText(EISDIR)));
  }
  // The stream reads straight into the loader's buffer; a buffer of its own would only
  // add a copy.
  std::setvbuf(File.get(), nullptr, _IONBF, 0);
  if (HasGzipMagic(File.get())) {
    TGzipReader Gzip(File.get(), FileName, kMaxUnpackedLogBytes);
    int64_t Unpacked = 0;
    LoadFromStream([&](char* Buffer, size_t Size) -> size_t {
      if (Progress.Cancel && Progress.Cancel->load(std::memory_order_relaxed))
        throw ELoadCancelled();
      const size_t Read = Gzip.Read(Buffer, Size);
      Unpacked += static_cast<int64_t>(Read);
      // The file's size says nothing of the text it unpacks to: the total is unknown.
      if (Progress.Report && Read > 0) Progress.Report(Unpacked, 0);
      return Read;
    });
    return;
  }
  int64_t Total = 0, Done = 0;
  if (Progress.Report) {
    const auto Size = std::filesystem::file_size(std::filesystem::path(FileName), Ignored);
    if (!Ignored) Total = static_cast<int64_t>(Size);
  }
  LoadFromStream([&](char* Buffer, size_t Size) -> size_t {
    if (Progress.Cancel && Progress.Cancel->load(std::memory_order_relaxed)) throw ELoadCancelled();
    const size_t Read = std::fread(Buffer, 1, Size, File.get());
    if (Read == 0 && std::ferror(File.get())) {
      throw EInOutError(Format("Ошибка чтения файла \"%s\": %s", FileName, SystemErrorText(errno)));
    }
    Done += static_cast<int64_t>(Read);
    if (Progress.Report && Read > 0) Progress.Report(Done, Total);
    return Read;
  });
}

void TLog::LoadFromText(std::string_view Text) {
  LoadFromStream(
      [&](char* Buffer, size_t Size) -> size_t {
        const size_t Piece = std::min(Size, Text.size());
        std::memcpy(Buffer, Text.data(), Piece);
        Text.remove_prefix(Piece);
        return Piece;
      },
      std::min(kBufferSize, Text.size() + 1));
}

// Whole lines of the text being loaded and the events parsing them gave.
struct TLog::TLoadPiece {
  // Holds the read buffer that Text views while the piece is in flight.
  std::shared_ptr<char[]> Buffer;
  // Whole lines; only the input's last one may lack its LF.
  std::string_view Text;
  std::vector<std::unique_ptr<TGameEvent>> Events;
  // The end-of-turn events among Events.
  int32_t Turns = 0;
  // A line that does not parse ends the piece: the line after Events, too long or with
  // the error it raised.
  std::exception_ptr Error;
  bool TooLong = false;
  std::string_view FailedLine;
  // Set once parsed; guarded by the pieces' mutex while helpers run.
  bool Parsed = false;

  // Parses the lines as the loader always has: the blanks and control characters before
  // a line are skipped, a CR before its LF is dropped. Stops at the first failure.
  void Parse() noexcept {
    Events.clear();
    // Room for a pointer per line of about the usual length, kept from piece to piece.
    if (Events.capacity() == 0) Events.reserve(Text.size() / 8 + 1);
    Turns = 0;
    Error = nullptr;
    TooLong = false;
    const char* p = Text.data();
    const char* const End = p + Text.size();
    for (;;) {
      while (p < End && static_cast<unsigned char>(*p) <= 32) ++p;
      if (p == End) break;
      const char* Lf = FindLineFeed(p, End);
      std::string_view Line(p, static_cast<size_t>(Lf - p));
      if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
      if (Line.size() > kMaxLineLength) {
        TooLong = true;
        FailedLine = Line;
        return;
      }
      try {
        std::unique_ptr<TGameEvent> Event = TGameEvent::FromText(Line);
        // Only the lines of the turns' ends begin with E: most lines need no asking.
        const bool EndsTurn = Line[0] == 'E' && Event->IsEndTurn();
        Events.push_back(std::move(Event));
        Turns += EndsTurn;
      } catch (...) {
        Error = std::current_exception();
        FailedLine = Line;
        return;
      }
      if (Lf == End) break;
      p = Lf + 1;
    }
  }
};

// The pieces of a load between reading and appending, in the order they were read, and
// the helper threads that parse them. The loading thread fills a piece, publishes it and
// takes the oldest back once it is parsed; a piece no helper has taken up by then it
// parses itself, so that without helpers (none could be started, or the input is small)
// it parses every piece in turn. Destroying the pieces stops and joins the helpers.
class TLog::TLoadPieces {
 public:
  // Helpers are started only for reads of at least kMinParallelRead bytes, and a read is
  // parsed in pieces of about kParallelPiece bytes: less would cost more to hand over
  // than to parse, more would leave the helpers idle at the end of the text for longer
  // and keep more memory in flight.
  static constexpr size_t kMinParallelRead = size_t{64} << 10;
  static constexpr size_t kParallelPiece = size_t{256} << 10;

  explicit TLoadPieces(size_t ReadSize)
      : MaxHelpers_(ReadSize >= kMinParallelRead ? MaxHelpers() : 0),
        // A piece for each helper to parse and those of one read more: every piece in
        // flight holds memory that is fresh the first time it is used.
        Order_(MaxHelpers_ + ReadSize / kParallelPiece + 2) {}

  ~TLoadPieces() {
    {
      const std::lock_guard<std::mutex> Guard(Mutex_);
      Stop_ = true;
    }
    Work_.notify_all();
    Helpers_.clear();
  }

  TLoadPieces(const TLoadPieces&) = delete;
  TLoadPieces& operator=(const TLoadPieces&) = delete;

  // Whether a read of Size bytes is parsed in pieces by helpers.
  bool Splits(size_t Size) const noexcept {
    return MaxHelpers_ > 0 && !NoMoreHelpers_ && Size >= 2 * kParallelPiece;
  }
  bool HasHelpers() const noexcept { return !Helpers_.empty(); }
  bool MayHaveHelpers() const noexcept { return MaxHelpers_ > 0 && !NoMoreHelpers_; }
  // Published pieces not taken back yet.
  bool Pending() const noexcept { return Taken_ < Published_; }
  // No piece can be filled before the oldest is taken back.
  bool Full() const noexcept { return Published_ - Taken_ == Order_.size(); }

  // A free piece for Text, viewing Buffer, to be published next. Not when Full.
  TLoadPiece& Fill(const std::shared_ptr<char[]>& Buffer, std::string_view Text) {
    if (Free_.empty()) {
      Owned_.push_back(std::make_unique<TLoadPiece>());
      Free_.push_back(Owned_.back().get());
    }
    TLoadPiece& Piece = *Free_.back();
    Free_.pop_back();
    Piece.Buffer = Buffer;
    Piece.Text = Text;
    Piece.Parsed = false;
    return Piece;
  }

  // Hands Piece, just filled, to the parsing. While more input follows, a helper is
  // started for it unless as many run as may.
  void Publish(TLoadPiece& Piece, bool InputGoesOn) {
    {
      const std::lock_guard<std::mutex> Guard(Mutex_);
      Order_[Published_ % Order_.size()] = &Piece;
      ++Published_;
    }
    if (HasHelpers()) Work_.notify_one();
    if (InputGoesOn || Published_ - Taken_ > 1) StartHelper_();
  }

  // True when the oldest published piece is parsed: taking it back would not wait.
  bool OldestParsed() {
    if (!Pending()) return false;
    const std::lock_guard<std::mutex> Guard(Mutex_);
    return Oldest_().Parsed;
  }

  // The oldest published piece, parsed: waits for its helper, or parses it here when no
  // helper has taken it up.
  TLoadPiece& WaitOldest() {
    std::unique_lock<std::mutex> Lock(Mutex_);
    TLoadPiece& Piece = Oldest_();
    if (Claimed_ == Taken_) {
      ++Claimed_;
      Lock.unlock();
      Piece.Parse();
      Lock.lock();
      Piece.Parsed = true;
    }
    Done_.wait(Lock, [&] { return Piece.Parsed; });
    return Piece;
  }

  // The oldest piece, its events appended, becomes free again, and so does its buffer
  // once no other piece views it.
  void ReleaseOldest() {
    TLoadPiece& Piece = Oldest_();
    Piece.Buffer.reset();
    Piece.Text = {};
    Free_.push_back(&Piece);
    ++Taken_;
  }

 private:
  TLoadPiece& Oldest_() const { return *Order_[Taken_ % Order_.size()]; }

  void StartHelper_() {
    if (NoMoreHelpers_ || Helpers_.size() >= MaxHelpers_) return;
    try {
      CheckHelpersMayStart();
      Helpers_.emplace_back([this] { Help_(); });
    } catch (const std::system_error&) {
      // No more threads may be started (a process limit, say): the pieces go to the
      // helpers there are, or to the loading thread; the events are the same.
      NoMoreHelpers_ = true;
    }
  }

  void Help_() {
    std::unique_lock<std::mutex> Lock(Mutex_);
    for (;;) {
      Work_.wait(Lock, [&] { return Stop_ || Claimed_ < Published_; });
      if (Stop_) return;
      TLoadPiece& Piece = *Order_[Claimed_++ % Order_.size()];
      Lock.unlock();
      Piece.Parse();
      Lock.lock();
      Piece.Parsed = true;
      Done_.notify_one();
    }
  }

  const size_t MaxHelpers_;
  std::vector<std::unique_ptr<TLoadPiece>> Owned_;
  std::vector<TLoadPiece*> Free_;
  std::mutex Mutex_;
  std::condition_variable Work_;  // a piece to parse, or the end
  std::condition_variable Done_;  // a helper finished a piece
  // Piece number k is Order_[k % size]; pieces are published, taken up for parsing and
  // taken back in this order. Published_ and Claimed_ change under the mutex.
  std::vector<TLoadPiece*> Order_;
  size_t Published_ = 0, Claimed_ = 0, Taken_ = 0;
  bool Stop_ = false;
  bool NoMoreHelpers_ = false;
  // Last: joined first, before the pieces they parse go.
  std::vector<std::jthread> Helpers_;
};

void TLog::LoadFromStream(const TReadFunction& Read, size_t BufferSize) {
  TurnCount_.store(0, std::memory_order_relaxed);
  const std::lock_guard<TReentrantLock> Guard(Mutex_);
  const size_t ReadSize = BufferSize > 0 ? BufferSize : 1;
  TLoadPieces Pieces(ReadSize);
  // The lines of the pieces taken back so far; blank ones are not lines.
  int32_t LineNumber = 0;
  const auto TakeOldest = [&] {
    TLoadPiece& Piece = Pieces.WaitOldest();
    const auto Lines = static_cast<int32_t>(Piece.Events.size());
    AppendLocked_(Piece.Events, Piece.Turns);
    LineNumber = CheckedAdd(LineNumber, Lines);
    if (Piece.TooLong) RaiseTooLong(CheckedAdd(LineNumber, 1), Piece.FailedLine);
    if (Piece.Error) {
      const int32_t Failed = CheckedAdd(LineNumber, 1);
      try {
        std::rethrow_exception(Piece.Error);
      } catch (const std::exception& Error) {
        throw Exception(Format(kLoadError, Failed, QuoteLine(Piece.FailedLine), ErrorText(Error)));
      }
    }
    Pieces.ReleaseOldest();
  };
  const auto TakeAll = [&] {
    while (Pieces.Pending()) TakeOldest();
  };
  // The read buffers, each free for the next read once no piece in flight views it.
  struct TReadBuffer {
    std::shared_ptr<char[]> Data;
    size_t Capacity;
  };
  std::vector<TReadBuffer> Buffers;
  // A free buffer with room for more than Keep bytes.
  const auto FreeBuffer = [&](size_t Keep) -> TReadBuffer& {
    for (TReadBuffer& Buffer : Buffers)
      if (Buffer.Data.use_count() == 1 && Buffer.Capacity > Keep) return Buffer;
    const size_t Capacity = std::max(ReadSize, 2 * Keep);
    Buffers.push_back({std::shared_ptr<char[]>(new char[Capacity]), Capacity});
    if (Pieces.MayHaveHelpers()) MakePresent(Buffers.back().Data.get(), Capacity);
    return Buffers.back();
  };
  // Hands Text, the whole lines at the start of Buffer, to the parsing: a long text in
  // pieces for the helpers, cut after a line feed near each kParallelPiece bytes.
  const auto Publish = [&](const TReadBuffer& Buffer, size_t Size, bool InputGoesOn) {
    const char* const Data = Buffer.Data.get();
    size_t Begin = 0;
    while (Begin < Size) {
      size_t Cut = Size;
      if (Pieces.Splits(Size - Begin)) {
        const auto* Lf =
            static_cast<const char*>(std::memchr(Data + Begin + TLoadPieces::kParallelPiece, '\n',
                                                 Size - Begin - TLoadPieces::kParallelPiece));
        if (Lf) Cut = static_cast<size_t>(Lf - Data) + 1;
      }
      while (Pieces.Full()) TakeOldest();
      TLoadPiece& Piece = Pieces.Fill(Buffer.Data, std::string_view(Data + Begin, Cut - Begin));
      Pieces.Publish(Piece, InputGoesOn || Cut < Size);
      Begin = Cut;
    }
    if (!Pieces.HasHelpers()) {
      TakeAll();
    } else {
      while (Pieces.OldestParsed()) TakeOldest();
    }
  };
  TReadBuffer* Buffer = &FreeBuffer(0);
  // Buffer->Data[0, End) is read; [0, Lines) of it are whole lines, and [Lines, Scan)
  // holds no LF, so a long line that arrives in many reads is searched only once.
  size_t End = 0, Lines = 0, Scan = 0;
  for (;;) {
    char* Data = Buffer->Data.get();
    size_t Got = 0;
    try {
      Got = Read(Data + End, Buffer->Capacity - End);
    } catch (...) {
      // The whole lines read before the failure are loaded first; a bad one among them
      // raises its own error, as it would have before this read.
      Publish(*Buffer, Lines, false);
      TakeAll();
      throw;
    }
    if (Got == 0) {
      Publish(*Buffer, End, false);
      TakeAll();
      return;
    }
    End += std::min(Got, Buffer->Capacity - End);
    if (const void* Lf = ::memrchr(Data + Scan, '\n', End - Scan))
      Lines = static_cast<size_t>(static_cast<const char*>(Lf) - Data) + 1;
    Scan = End;
    // The line in progress begins after the blanks and control characters that follow
    // the last whole line.
    size_t LineStart = Lines;
    while (LineStart < End && static_cast<unsigned char>(Data[LineStart]) <= 32) ++LineStart;
    if (End - LineStart > kMaxLineLength) {
      Publish(*Buffer, Lines, false);
      TakeAll();
      RaiseTooLong(CheckedAdd(LineNumber, 1), std::string_view(Data + LineStart, End - LineStart));
    }
    if (End < Buffer->Capacity) continue;
    if (Lines > 0) {
      // A full buffer goes to the parsing up to its last whole line; the line in progress
      // begins the next buffer.
      const size_t Carry = End - LineStart;
      Publish(*Buffer, Lines, true);
      // The list of buffers keeps this one alive; the next may be this one again once no
      // piece views it any more.
      const char* const From = Data + LineStart;
      TReadBuffer& Next = FreeBuffer(Carry);
      std::memmove(Next.Data.get(), From, Carry);
      Buffer = &Next;
      End = Scan = Carry;
      Lines = 0;
    } else if (LineStart > 0) {
      std::memmove(Data, Data + LineStart, End - LineStart);
      End -= LineStart;
      Scan = End;
    } else {
      // One line fills the whole buffer: doubling keeps the copying linear in its length.
      std::shared_ptr<char[]> Larger(new char[2 * Buffer->Capacity]);
      std::memcpy(Larger.get(), Data, End);
      Buffer->Data = std::move(Larger);
      Buffer->Capacity *= 2;
    }
  }
}

void TLog::AppendLocked_(std::vector<std::unique_ptr<TGameEvent>>& Events, int32_t Turns) {
  const size_t Count = Events.size();
  const int32_t Index = Count_.load(std::memory_order_relaxed);
  int32_t NewCount = 0, NewTurns = 0;
  if (Count > static_cast<size_t>(INT32_MAX) ||
      __builtin_add_overflow(Index, static_cast<int32_t>(Count), &NewCount) ||
      __builtin_add_overflow(TurnCount_.load(std::memory_order_relaxed), Turns, &NewTurns)) {
    // The counts would overflow: one at a time, up to the event that raises it.
    for (std::unique_ptr<TGameEvent>& Event : Events) AddLocked_(std::move(Event));
    Events.clear();
    return;
  }
  // Every block needed is made before any event moves, so that a failure moves none.
  const size_t First = static_cast<size_t>(Index);
  while (Blocks_.size() * kBlockLength < First + Count) NewBlock_();
  for (size_t i = 0; i < Count;) {
    const size_t Position = First + i;
    const size_t Run = std::min(Count - i, kBlockLength - Position % kBlockLength);
    std::move(Events.begin() + static_cast<std::ptrdiff_t>(i),
              Events.begin() + static_cast<std::ptrdiff_t>(i + Run),
              Blocks_[Position / kBlockLength].get() + Position % kBlockLength);
    i += Run;
  }
  Events.clear();
  if (Count > 0) {
    // The next slot to fill follows the last event, in the last block.
    const size_t Last = First + Count - 1;
    std::unique_ptr<TGameEvent>* Block = Blocks_[Last / kBlockLength].get();
    Tail_ = Block + Last % kBlockLength + 1;
    TailEnd_ = Block + kBlockLength;
  }
  TurnCount_.store(NewTurns, std::memory_order_relaxed);
  // Published last: a reader that sees the new count finds the events in their slots.
  Count_.store(NewCount, std::memory_order_release);
}

}  // namespace zv
