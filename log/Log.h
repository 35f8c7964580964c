// TLog: the record of one game, an append-only list of events in the order they
// happened, which the game thread appends to while the UI thread replays it, and the
// log file it is saved to and loaded from (one event per line, CR LF). The container is
// in Log.cpp, the loading in LogLoad.cpp, the saving in LogSave.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/Checked.h"
#include "base/ZuviranException.h"
#include "log/GameEvents.h"
#include "log/PageRun.h"
#include "log/ReentrantLock.h"

namespace zv {

// Raised by a load that was asked to stop (TLoadProgress::Cancel).
class ELoadCancelled : public Exception {
 public:
  ELoadCancelled() : Exception("Загрузка лога прервана.") {}
};

// How a long load tells how far it has come and learns that it is no longer wanted; for
// a load on a thread of its own while the window stays responsive.
struct TLoadProgress {
  // Called on the loading thread after each piece read (at most every TLog::kBufferSize
  // bytes) with the bytes read so far and the file's size (0 when it is not known).
  std::function<void(int64_t Done, int64_t Total)> Report;
  // Looked at before each piece is read; once it is true the load raises ELoadCancelled.
  // Set from any thread; must outlive the load.
  const std::atomic<bool>* Cancel = nullptr;
};

class TLog {
 public:
  // Hands out the next bytes of a log text: fills at most Size bytes of Buffer and
  // returns how many, 0 at the end. May raise; the error leaves the load unwrapped.
  using TReadFunction = std::function<std::size_t(char* Buffer, std::size_t Size)>;

  // The size of the pieces in which files are read and written.
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  // The longest line the loader accepts; no event's line comes near it.
  static constexpr std::size_t kMaxLineLength = std::size_t{64} << 20;
  // The longest part of a failing line, in characters, quoted in the loader's message.
  static constexpr std::size_t kMaxQuotedLength = 200;

  // An empty log with a TurnCount of 0.
  TLog();
  // Destroys every event, under the lock. Safe on any thread once nobody reads the log
  // any more: a large log (millions of events take some tens of milliseconds) can be
  // handed to another thread to be destroyed there; its memory returns to the system.
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  // Appends Event and takes ownership of it; returns the same event, still owned by the
  // log. Safe to call from the game thread while the UI thread reads; the new count is
  // published after the event is stored. A null Event is an internal assertion failure.
  // Inline, so that the game's every step appends without a call.
  TGameEvent* Add(std::unique_ptr<TGameEvent> Event) {
    if (Event == nullptr) [[unlikely]]
      RefuseNull_(Event);
    const bool EndsTurn = Event->IsEndTurn();
    return AddOfKind_(Event, EndsTurn);
  }
  // The same for an event of a final class, as the engine makes them: its end-of-turn test
  // is then known while compiling, not asked of the event through a virtual call.
  template <typename TEvent>
    requires std::is_final_v<TEvent> && std::is_base_of_v<TGameEvent, TEvent>
  TGameEvent* Add(std::unique_ptr<TEvent> Event) {
    if (Event == nullptr) [[unlikely]]
      RefuseNull_(nullptr);
    const TEventKind Kind = Event->TEvent::Kind();
    std::unique_ptr<TGameEvent> Base = std::move(Event);
    return AddOfKind_(Base, Kind == TEventKind::EndTurn || Kind == TEventKind::EndGame);
  }

  // The event at Index (0-based), owned by the log and alive as long as the log. Takes
  // the lock. Raises EListError when Index is outside 0 .. EventCount() - 1.
  const TGameEvent* GetEvent(int32_t Index) const;

  // The number of events appended so far, read without the lock: a reader on another
  // thread that sees n can fetch events 0 .. n - 1 with GetEvent.
  int32_t EventCount() const noexcept { return Count_.load(std::memory_order_acquire); }

  // The number of end-of-turn events (end-of-game ones included) appended since the
  // log was created or a load began; a complete log of N turns has N + 1.
  int32_t TurnCount() const noexcept { return TurnCount_.load(std::memory_order_relaxed); }

  // Appends the events of a saved log file. Sets TurnCount to 0 first; events already in
  // the log stay. Raises EInOutError, unwrapped, when the file cannot be opened (missing,
  // a folder, no access) or read. A line that does not parse raises Exception "Ошибка
  // при загрузке лога в строке %d <%s>.\r\n%s" (line number counting only the lines read,
  // the line, the inner message); the events of the lines before it stay in the log.
  // A compressed file (gzip) is unpacked as it is read, up to kMaxUnpackedLogBytes
  // (log/GzipFile.h): past that it raises EInOutError naming the bound.
  void LoadFromFile(const std::string& FileName);
  // As above, reporting its progress and stopping when asked to (see TLoadProgress):
  // a cancelled load raises ELoadCancelled, and the events read before stay in the log.
  // Holds the log's lock throughout, so load into a log nobody else reads yet.
  void LoadFromFile(const std::string& FileName, const TLoadProgress& Progress);

  // As LoadFromFile, over a log text in memory.
  void LoadFromText(std::string_view Text);

  // As LoadFromFile, over a log text handed out piece by piece by Read, which is called
  // until it returns 0, each time with the free room of a buffer of BufferSize bytes (more
  // for a line that does not fit). Holds the lock throughout; errors raised by Read pass
  // through unwrapped, after the whole lines read before them are loaded (a bad one among
  // those raises its own error instead). A long text (buffers of 64 KiB and more, more
  // than one of them) is parsed on helper threads in pieces of whole lines while the
  // calling thread reads on, about one piece per helper ahead, and appends the events in
  // the order of the lines; so Read may be called for text beyond a line that does not
  // parse. Where no helper can be started (a process limit), the calling thread parses
  // the text itself, with the same result.
  void LoadFromStream(const TReadFunction& Read, std::size_t BufferSize = kBufferSize);

  // Writes every event present when the save begins as one line ended by CR LF to
  // FileName, replacing its contents; a FileName ending with ".gz" gets the lines
  // compressed as gzip (IsGzipName), as every reader of a log reads it. The lock is held only while
  // the save notes which events there are (a copy of one pointer per 8192 events); formatting and
  // writing run without it, so the game thread may go on appending and a follower fetching. Large
  // logs are formatted on helper threads; where none can be started (a process limit),
  // the calling thread formats them itself and writes the same bytes. Any failure raises
  // Exception "Не удалось записать лог файл \"%s\" на диск. %s"; an anthill name with a
  // line break gives the inner message "Ошибка при сериализации %s. %s". The lines
  // before a failure stay in the file. The log must outlive the call.
  void SaveToFile(const std::string& FileName) const;
  // As SaveToFile, for the first Count events only (all present when Count is negative
  // or beyond them): a game stopped part-way is saved up to its last complete turn.
  void SaveToFile(const std::string& FileName, int32_t Count) const;

  // The text SaveToFile writes. Raises Exception "Ошибка при сериализации %s. %s".
  std::string SaveToText() const;

  // The longest time, in nanoseconds, any save of this log has held its lock.
  int64_t LongestSaveLockNanoseconds() const noexcept {
    return LongestSaveLock_.load(std::memory_order_relaxed);
  }

  // For tests: while Fail is set, the helper threads of saves and loads fail to start,
  // as they do when the process may start no more threads.
  static void FailHelperThreadsForTest(bool Fail);

 private:
  static constexpr std::size_t kBlockLength = 8192;
  using TBlock = std::unique_ptr<TGameEvent>[];
  // Ends a block's slots, destroying their events; the memory belongs to one of Runs_.
  struct TBlockEnd {
    void operator()(std::unique_ptr<TGameEvent>* Slots) const noexcept {
      std::destroy_n(Slots, kBlockLength);
    }
  };

  TGameEvent* Slot_(std::size_t Index) const {
    return Blocks_[Index / kBlockLength][Index % kBlockLength].get();
  }
  // Add without taking the lock; the caller holds it.
  TGameEvent* AddLocked_(std::unique_ptr<TGameEvent> Event);
  // Raises Add's assertion failure for a null Event.
  static void RefuseNull_(const std::unique_ptr<TGameEvent>& Event);
  // Add's append under the lock of a checked event whose IsEndTurn() is EndsTurn.
  TGameEvent* AddOfKind_(std::unique_ptr<TGameEvent>& Event, bool EndsTurn) {
    const std::lock_guard<TReentrantLock> Guard(Mutex_);
    return Append_(Event, EndsTurn);
  }
  // The append of Add and AddLocked_, under the lock, of an event already checked whose
  // IsEndTurn() is EndsTurn: inline, since a game appends millions, with the slot to fill
  // at hand instead of found through the list of blocks.
  TGameEvent* Append_(std::unique_ptr<TGameEvent>& Event, bool EndsTurn) {
    const int32_t Index = Count_.load(std::memory_order_relaxed);
    const int32_t NewCount = CheckedAdd(Index, 1);
    const int32_t Turns = TurnCount_.load(std::memory_order_relaxed);
    const int32_t NewTurns = EndsTurn ? CheckedAdd(Turns, 1) : Turns;
    if (Tail_ == TailEnd_) NewBlock_();
    TGameEvent* Stored = Event.get();
    *Tail_++ = std::move(Event);
    TurnCount_.store(NewTurns, std::memory_order_relaxed);
    // Published last: a reader that sees the new count finds the event in its slot.
    Count_.store(NewCount, std::memory_order_release);
    return Stored;
  }
  // Appends an empty block and makes its first slot the next to fill.
  void NewBlock_();
  // Appends Events, of which Turns end a turn, in one go, and leaves Events empty; the
  // caller holds the lock. The new count is published once all of the events are stored.
  void AppendLocked_(std::vector<std::unique_ptr<TGameEvent>>& Events, int32_t Turns);
  // A piece of a load's text and the pieces in flight with their helper threads.
  struct TLoadPiece;
  class TLoadPieces;
  // The events a save writes: the first Count events, found through their blocks.
  struct TSnapshot {
    std::vector<const std::unique_ptr<TGameEvent>*> Blocks;
    std::size_t Count = 0;
  };
  // Takes the lock just long enough to note the blocks and the count (at most Limit
  // events unless Limit is negative), and records how long it held it.
  TSnapshot Snapshot_(int32_t Limit) const;
  // Formats the lines of the first Limit events (all when negative) into buffers and
  // hands them to Sink in order, a large piece at a time; raises "Ошибка при
  // сериализации %s. %s" after handing over the lines before the failing event.
  void WriteLines_(const std::function<void(std::string_view)>& Sink, int32_t Limit) const;
  // Appends the lines of events Begin .. End - 1 of Events to Out; at a failure it stops
  // there, with Out holding the lines before it, and sets Error.
  static void FormatLines_(const TSnapshot& Events, std::size_t Begin, std::size_t End,
                           std::string& Out, std::exception_ptr& Error);

  // Taken for every event appended or fetched, and by loads and saves.
  mutable TReentrantLock Mutex_;
  // The memory of the blocks, taken from the system a run at a time (see PageRun.h): the
  // first run holds one block, so that a small log stays small, every later one a huge
  // page of blocks. The block being filled lies in the last run, followed by NextInRun_.
  std::vector<TPageRun> Runs_;
  char* NextInRun_ = nullptr;
  char* RunEnd_ = nullptr;
  // The events in fixed blocks: appending never moves a stored event reference, and the
  // list costs one pointer per event without the spare room of a growing array.
  std::vector<std::unique_ptr<TBlock, TBlockEnd>> Blocks_;
  // The next free slot of the last block and that block's end; both null before the first.
  std::unique_ptr<TGameEvent>* Tail_ = nullptr;
  std::unique_ptr<TGameEvent>* TailEnd_ = nullptr;
  std::atomic<int32_t> Count_{0};
  std::atomic<int32_t> TurnCount_{0};
  mutable std::atomic<int64_t> LongestSaveLock_{0};
};

}  // namespace zv
