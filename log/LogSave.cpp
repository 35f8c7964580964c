// TLog's saver: the events written as the log's text, formatted on helper threads, into
// a text or a file (compressed for a name ending in ".gz").
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "base/Assert.h"
#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "log/GzipFile.h"
#include "log/Log.h"
#include "log/LogHelpers.h"

namespace zv {

using log_helpers::CheckHelpersMayStart;
using log_helpers::MaxHelpers;
using log_helpers::TFile;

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
            Exception(Format("Ошибка при сериализации %s. %s", Name, ErrorText(Failure))));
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
  const size_t Round = std::min(MaxHelpers(), Pieces);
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
          CheckHelpersMayStart();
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
    if (IsGzipName(FileName)) {
      TGzipWriter Gzip(File.get(), FileName, kLogLevel);
      WriteLines_([&](std::string_view Piece) { Gzip.Write(Piece); }, Count);
      Gzip.Finish();
    } else {
      WriteLines_(
          [&](std::string_view Piece) {
            if (!Piece.empty() &&
                std::fwrite(Piece.data(), 1, Piece.size(), File.get()) != Piece.size())
              throw WriteError();
          },
          Count);
    }
    if (std::fclose(File.release()) != 0) throw WriteError();
  } catch (const std::exception& Error) {
    throw Exception(
        Format("Не удалось записать лог файл \"%s\" на диск. %s", FileName, ErrorText(Error)));
  }
}

}  // namespace zv
