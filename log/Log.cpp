#include "log/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "log/Assert.h"
#include "log/Checked.h"
#include "log/Format.h"
#include "log/GzipFile.h"
#include "log/ZuviranException.h"

namespace zv {

namespace {

constexpr const char* kLoadError = "Ошибка при загрузке лога в строке %d <%s>.\r\n%s";

struct TFileCloser {
  void operator()(std::FILE* File) const noexcept { std::fclose(File); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

// The user reads these inside the program's messages, so the common causes get a Russian
// text; anything rarer keeps the system's own.
std::string SystemErrorText(int Code) {
  switch (Code) {
    case ENOENT:
      return "файл или папка не найдены";
    case EACCES:
    case EPERM:
      return "нет доступа";
    case EISDIR:
      return "это папка, а не файл";
    case ENOTDIR:
      return "часть пути не является папкой";
    case ENOSPC:
      return "на диске нет места";
    case EROFS:
      return "диск доступен только для чтения";
    case ENAMETOOLONG:
      return "слишком длинное имя файла";
    case EMFILE:
    case ENFILE:
      return "открыто слишком много файлов";
    case EIO:
      return "ошибка ввода-вывода";
    default:
      return std::strerror(Code);
  }
}

// The whole message, also when it holds a NUL byte (a line of a binary file may).
std::string_view MessageOf(const std::exception& Error) {
  if (const auto* Own = dynamic_cast<const Exception*>(&Error)) return Own->Message();
  return Error.what();
}

// The line as quoted in a load error: a huge line is cut after kMaxQuotedLength
// characters, never inside a UTF-8 sequence, and marked with an ellipsis.
std::string QuoteLine(std::string_view Line) {
  size_t End = 0;
  for (size_t Characters = 0; End < Line.size(); ++Characters) {
    if (Characters == TLog::kMaxQuotedLength) return std::string(Line.substr(0, End)) + "…";
    End += TTokenizer::CharacterAt(Line, End).size();
  }
  return std::string(Line);
}

// A line beyond any event's length is refused before the whole of it has been read, so
// that a huge file without line breaks cannot exhaust the memory.
[[noreturn]] void RaiseTooLong(int32_t LineNumber, std::string_view Line) {
  throw Exception(Format(kLoadError, LineNumber, QuoteLine(Line),
                         Format("Строка длиннее %d байт", TLog::kMaxLineLength)));
}

}  // namespace

TLog::TLog() = default;

TLog::~TLog() {
  const std::lock_guard<TReentrantLock> Guard(Mutex_);
  Blocks_.clear();
}

void TLog::RefuseNull_(const std::unique_ptr<TGameEvent>& Event) {
  ZV_ASSERT(Event != nullptr);
}

// Add itself is inline (Log.h); its check fails in RefuseNull_ above, so that the message
// names this file as before.
TGameEvent* TLog::AddLocked_(std::unique_ptr<TGameEvent> Event) {
  ZV_ASSERT(Event != nullptr);
  return Append_(Event, Event->IsEndTurn());
}

void TLog::NewBlock_() {
  constexpr size_t kBlockBytes = kBlockLength * sizeof(std::unique_ptr<TGameEvent>);
  if (NextInRun_ == RunEnd_) {
    const size_t Bytes = Runs_.empty() ? kBlockBytes : std::max(kBlockBytes, kHugePageSize);
    TPageRun Run(MapRun(Bytes, true), TRunUnmap{Bytes});
    Runs_.push_back(std::move(Run));
    NextInRun_ = static_cast<char*>(Runs_.back().get());
    RunEnd_ = NextInRun_ + Bytes;
  }
  auto* Slots = reinterpret_cast<std::unique_ptr<TGameEvent>*>(NextInRun_);
  std::uninitialized_value_construct_n(Slots, kBlockLength);
  Blocks_.push_back(std::unique_ptr<TBlock, TBlockEnd>(Slots));
  NextInRun_ += kBlockBytes;
  Tail_ = Slots;
  TailEnd_ = Slots + kBlockLength;
}

const TGameEvent* TLog::GetEvent(int32_t Index) const {
  const std::lock_guard<TReentrantLock> Guard(Mutex_);
  const int32_t Count = Count_.load(std::memory_order_relaxed);
  if (Index < 0 || Index >= Count) throw EListError(Index, Count);
  return Slot_(static_cast<size_t>(Index));
}

// ---- Loading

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
    TGzipReader Gzip(File.get(), FileName);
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

void TLog::LoadFromStream(const TReadFunction& Read, size_t BufferSize) {
  TurnCount_.store(0, std::memory_order_relaxed);
  const std::lock_guard<TReentrantLock> Guard(Mutex_);
  size_t Capacity = BufferSize > 0 ? BufferSize : 1;
  std::unique_ptr<char[]> Buffer(new char[Capacity]);
  // Buffer[Begin, End) is unparsed input. InLine: the blanks and control characters
  // before the current line have been skipped and its first character is at Begin.
  // Buffer[Begin, Scan) of the current line is known to hold no LF, so a long line that
  // arrives in many pieces is searched only once.
  size_t Begin = 0, End = 0, Scan = 0;
  bool InLine = false;
  bool AtEndOfInput = false;
  int32_t LineNumber = 0;
  for (;;) {
    for (;;) {
      if (!InLine) {
        while (Begin < End && static_cast<unsigned char>(Buffer[Begin]) <= 32) ++Begin;
        if (Begin == End) {
          Begin = End = 0;
          break;
        }
        InLine = true;
        Scan = Begin;
      }
      const void* Lf = std::memchr(Buffer.get() + Scan, '\n', End - Scan);
      if (!Lf) {
        Scan = End;
        break;
      }
      const size_t LineEnd = static_cast<size_t>(static_cast<const char*>(Lf) - Buffer.get());
      LoadLine_(std::string_view(Buffer.get() + Begin, LineEnd - Begin), LineNumber);
      Begin = LineEnd + 1;
      InLine = false;
    }
    if (AtEndOfInput) {
      if (InLine) LoadLine_(std::string_view(Buffer.get() + Begin, End - Begin), LineNumber);
      return;
    }
    if (InLine && End - Begin > kMaxLineLength) {
      RaiseTooLong(CheckedAdd(LineNumber, 1), std::string_view(Buffer.get() + Begin, End - Begin));
    }
    if (End == Capacity) {
      if (Begin > 0) {
        std::memmove(Buffer.get(), Buffer.get() + Begin, End - Begin);
        End -= Begin;
        Scan -= Begin;
        Begin = 0;
      } else {
        // One line fills the whole buffer: doubling keeps the copying linear in its length.
        std::unique_ptr<char[]> Larger(new char[Capacity * 2]);
        std::memcpy(Larger.get(), Buffer.get(), End);
        Buffer = std::move(Larger);
        Capacity *= 2;
      }
    }
    const size_t Got = Read(Buffer.get() + End, Capacity - End);
    if (Got == 0) AtEndOfInput = true;
    End += std::min(Got, Capacity - End);
  }
}

void TLog::LoadLine_(std::string_view Line, int32_t& LineNumber) {
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  LineNumber = CheckedAdd(LineNumber, 1);
  if (Line.size() > kMaxLineLength) RaiseTooLong(LineNumber, Line);
  try {
    AddLocked_(TGameEvent::FromText(Line));
  } catch (const std::exception& Error) {
    throw Exception(Format(kLoadError, LineNumber, QuoteLine(Line), MessageOf(Error)));
  }
}

// ---- Saving

TLog::TSnapshot TLog::Snapshot_(int32_t Limit) const {
  TSnapshot Result;
  std::chrono::steady_clock::duration Held;
  {
    const std::lock_guard<TReentrantLock> Guard(Mutex_);
    const auto Taken = std::chrono::steady_clock::now();
    const int32_t Count = Count_.load(std::memory_order_relaxed);
    Result.Count = static_cast<size_t>(Limit < 0 ? Count : std::min(Limit, Count));
    // Only the block addresses are copied: the blocks themselves never move, and their
    // slots below Count are never written again.
    Result.Blocks.reserve(Blocks_.size());
    for (const auto& Block : Blocks_) Result.Blocks.push_back(Block.get());
    Held = std::chrono::steady_clock::now() - Taken;
  }
  const int64_t Nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(Held).count();
  int64_t Longest = LongestSaveLock_.load(std::memory_order_relaxed);
  while (Nanoseconds > Longest &&
         !LongestSaveLock_.compare_exchange_weak(Longest, Nanoseconds, std::memory_order_relaxed)) {
  }
  return Result;
}

void TLog::FormatLines_(const TSnapshot& Events, std::size_t Begin, std::size_t End,
                        std::string& Out, std::exception_ptr& Error) {
  const auto Slot = [&](size_t Index) {
    return Events.Blocks[Index / kBlockLength][Index % kBlockLength].get();
  };
  // Lines are formatted straight into Out, with room for one more short line beyond its
  // size, and Out grows as a whole when that room runs out.
  constexpr size_t kRoom = TGameEvent::kMaxShortText + 2;
  size_t Used = Out.size();
  Out.resize(std::max(Out.capacity(), Used + (End - Begin) * 16 + kRoom));
  for (size_t i = Begin; i < End; ++i) {
#if defined(__GNUC__)
    // The events lie all over the pool's slabs; asking for one a little ahead hides most
    // of the wait for memory.
    constexpr size_t kAhead = 16;
    if (i + kAhead < End) __builtin_prefetch(Slot(i + kAhead));
#endif
    if (Used + kRoom > Out.size()) Out.resize(Out.size() * 2);
    const TGameEvent& Event = *Slot(i);
    if (char* LineEnd = Event.WriteShortText(Out.data() + Used)) {
      Used = static_cast<size_t>(LineEnd - Out.data());
    } else {
      // A line without a length bound (an anthill and its name) goes through a string.
      std::string Line;
      try {
        Event.AppendText(Line);
      } catch (const std::exception& Failure) {
        const std::string_view Name =
            Event.Kind() == TEventKind::AddHill
                ? std::string_view(static_cast<const TAddHillEvent&>(Event).Name())
                : std::string_view();
        Error = std::make_exception_ptr(
            Exception(Format("Ошибка при сериализации %s. %s", Name, MessageOf(Failure))));
        break;
      }
      if (Used + Line.size() + kRoom > Out.size()) Out.resize(Used + Line.size() + kRoom);
      std::memcpy(Out.data() + Used, Line.data(), Line.size());
      Used += Line.size();
    }
    Out[Used++] = '\r';
    Out[Used++] = '\n';
  }
  Out.resize(Used);
}

namespace {
std::atomic<bool> HelpersFail{false};
}  // namespace

void TLog::FailHelperThreadsForTest(bool Fail) {
  HelpersFail.store(Fail);
}

void TLog::WriteLines_(const std::function<void(std::string_view)>& Sink, int32_t Limit) const {
  // The lock is held only while the snapshot is taken: the events it names cannot change
  // afterwards, so formatting and writing them needs no lock, and the game thread and the
  // replay go on meanwhile.
  const TSnapshot Events = Snapshot_(Limit);
  const size_t Count = Events.Count;
  const auto FormatPiece = [&](size_t Begin, size_t End, std::string& Out,
                               std::exception_ptr& Error) {
    Out.clear();
    Error = nullptr;
    try {
      FormatLines_(Events, Begin, End, Out, Error);
    } catch (...) {
      Error = std::current_exception();
    }
  };
  // A large log is formatted by several threads, a round of pieces at a time, while the
  // calling thread writes the round before it, piece by piece in order.
  constexpr size_t kPiece = 65536;
  const size_t Pieces = (Count + kPiece - 1) / kPiece;
  if (Pieces <= 1) {
    std::string Text;
    std::exception_ptr Error;
    FormatLines_(Events, 0, Count, Text, Error);
    if (!Text.empty()) Sink(Text);
    if (Error) std::rethrow_exception(Error);
    return;
  }
  const size_t Round =
      std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u), Pieces);
  struct TRound {
    std::vector<std::string> Texts;
    std::vector<std::exception_ptr> Errors;
    size_t Count = 0;
  };
  TRound Rounds[2];
  for (TRound& r : Rounds) {
    r.Texts.resize(Round);
    r.Errors.resize(Round);
  }
  const auto WriteRound = [&](const TRound& r) {
    for (size_t k = 0; k < r.Count; ++k) {
      // The lines before a failure are written, nothing after it.
      if (!r.Texts[k].empty()) Sink(r.Texts[k]);
      if (r.Errors[k]) std::rethrow_exception(r.Errors[k]);
    }
  };
  size_t Index = 0;
  for (size_t First = 0; First < Pieces; First += Round, Index ^= 1) {
    TRound& Next = Rounds[Index];
    Next.Count = std::min(Round, Pieces - First);
    size_t Started = 0;
    {
      std::vector<std::jthread> Helpers;
      Helpers.reserve(Next.Count);
      for (; Started < Next.Count; ++Started) {
        const size_t k = Started;
        const size_t Begin = (First + k) * kPiece;
        try {
          if (HelpersFail.load(std::memory_order_relaxed))
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
          Helpers.emplace_back([&, k, Begin] {
            FormatPiece(Begin, std::min(Count, Begin + kPiece), Next.Texts[k], Next.Errors[k]);
          });
        } catch (const std::system_error&) {
          // No more threads may be started (a process limit, say): the calling thread
          // formats the rest of the round itself; the bytes are the same, only slower.
          break;
        }
      }
      // Leaving this block joins the helpers, also when writing fails.
      if (First != 0) WriteRound(Rounds[Index ^ 1]);
      for (size_t k = Started; k < Next.Count; ++k) {
        const size_t Begin = (First + k) * kPiece;
        FormatPiece(Begin, std::min(Count, Begin + kPiece), Next.Texts[k], Next.Errors[k]);
      }
    }
  }
  WriteRound(Rounds[Index ^ 1]);
}

std::string TLog::SaveToText() const {
  std::string Text;
  WriteLines_([&](std::string_view Piece) { Text.append(Piece); }, -1);
  return Text;
}

void TLog::SaveToFile(const std::string& FileName) const {
  SaveToFile(FileName, -1);
}

void TLog::SaveToFile(const std::string& FileName, int32_t Count) const {
  try {
    TFile File(std::fopen(FileName.c_str(), "wb"));
    if (!File) {
      throw EInOutError(
          Format("Не удалось создать файл \"%s\": %s", FileName, SystemErrorText(errno)));
    }
    std::setvbuf(File.get(), nullptr, _IONBF, 0);
    const auto WriteError = [&] {
      return EInOutError(
          Format("Ошибка записи в файл \"%s\": %s", FileName, SystemErrorText(errno)));
    };
    WriteLines_(
        [&](std::string_view Piece) {
          if (!Piece.empty() &&
              std::fwrite(Piece.data(), 1, Piece.size(), File.get()) != Piece.size())
            throw WriteError();
        },
        Count);
    if (std::fclose(File.release()) != 0) throw WriteError();
  } catch (const std::exception& Error) {
    throw Exception(
        Format("Не удалось записать лог файл \"%s\" на диск. %s", FileName, MessageOf(Error)));
  }
}

}  // namespace zv
