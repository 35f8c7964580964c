// The engine's side of a player host process: THost starts and watches the host of one
// library file, enforces its limits and restarts it after it dies; THostedPlayer is one
// seat's TPlayer over a host, shared with the other seats of the same file. Linux only.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/HostProtocol.h"
#include "sim/Player.h"
#include "sim/PlayerOptions.h"

namespace zv {

// The game's clock that the hosts of one game share (host::TGameClock): a sealed memfd
// that the hosts can map for reading only. Ticks on the engine's thread.
class TGameClockPage {
 public:
  // Raises EZuviranException with the system's reason when the page cannot be made.
  TGameClockPage();
  ~TGameClockPage();
  TGameClockPage(const TGameClockPage&) = delete;
  TGameClockPage& operator=(const TGameClockPage&) = delete;
  int Fd() const { return Fd_; }
  void Tick() {
    Page_->Batches.store(Page_->Batches.load(std::memory_order_relaxed) + 1,
                         std::memory_order_relaxed);
  }

 private:
  int Fd_ = -1;
  host::TGameClock* Page_ = nullptr;
};

// One library in its host process. The host is started by the constructor and, after it
// died or was killed, again by the next call. It dies with the thread that started it
// (parent-death signal), so a host is started and called on threads that outlive it.
class THost {
 public:
  // A host has failed this many calls by its death, or timed out this many times, in one
  // game: the library is disqualified.
  static constexpr int kMostDeaths = 10;
  static constexpr int kMostTimeouts = 3;

  // Starts Program (the host program) for the library at Library (a full path of the
  // file FileName names), writing its output to OutputFd (taken over; closed with this
  // object). Raises EZuviranException "Не удалось загрузить модуль игрока %s." (FileName)
  // with the reason on a line of its own when the host cannot be started or the library
  // not loaded, and with "Не найдена функция %s." on the second line for a missing
  // export; an error inside GetName raises ECallFailed as in this process. Raises
  // EStartFailed when the machine refuses another process (a process limit), here and
  // in a call that starts the host afresh.
  // Clock: the game's clock shared with the other hosts of the game; none makes one of
  // its own.
  THost(const std::string& Program, const std::string& FileName, const std::string& Library,
        const TPlayerOptions& Options, int OutputFd,
        std::shared_ptr<TGameClockPage> Clock = nullptr);
  // Kills the host and waits for it.
  ~THost();
  THost(const THost&) = delete;
  THost& operator=(const THost&) = delete;

  // The text the library's GetName returned.
  const std::string& Name() const { return Name_; }

  // TPlayer::GetAction for one ant of any seat of this library, as a batch of that ant
  // alone. Memory is the ant's own memory in the engine, whose address names the ant's
  // slot in the host; it receives what the slot holds after the call, also after a
  // fault. Raises ECallFailed: Fault or Exception for what happened inside the call; Ended
  // when the host died (detail "SIGSEGV" or "код выхода 3") or showed the player a view
  // that is not the engine's, Timeout when it ran past its CPU time (or ten times that in
  // wall-clock time, or the game's CPU seconds; a start of the host gets at least half a
  // second) and was killed, Disqualified once the library is out of the game. Raises
  // ECallAbandoned after Interrupt.
  void Call(const TAntView& View, bool HasFood, TAntMemory* Memory, TAntAction& Action);

  // The batch of a hill's turn, as TPlayer's TurnAnt, TurnOther, HandOverTurn and
  // TakeAnswer describe it. The batch is written straight into the channel; a batch
  // whose other ants do not fit goes over as its first ant alone, and so does every
  // batch of the rest of a hill's turn once a host showed a view that is not the
  // engine's. Each answer is waited for under the limits of one call, the clocks started
  // afresh at each answer taken; TakeAnswer raises what Call raises.
  TAntView* TurnAnt(bool HasFood, TAntMemory* Memory, int32_t Dx, int32_t Dy);
  bool TurnOther(int32_t Dx, int32_t Dy);
  void HandOverTurn(bool TurnStart);
  bool TakeAnswer(const TAntView& View, TAntAction& Action);

  // Handoffs (batches handed over) and futex calls of this engine's side so far.
  uint64_t Handoffs() const { return Handoffs_; }
  uint64_t FutexCalls() const { return FutexCalls_; }

  // Whether the library exports GetNote (known from the host's start-up).
  bool HasNotes() const { return HasNotes_; }
  // The note on the move the last Call answered, which the host works out after it has
  // given the move: waits for it under the limits of a call, then copies its record into
  // Note. Raises ECallFailed for a failed note: Fault or Exception for what happened
  // inside GetNote or for a note the host did not give although it should have, Ended
  // when the host died in it, Timeout when it ran past its time and was killed (these
  // count towards disqualification as a call's do); ECallAbandoned after Interrupt.
  // Whatever it raises, the move stays answered. A call whose note was not taken waits
  // for it first and drops it.
  void TakeNote(TAntNote& Note);

  // Thread-safe: kills the host; the call in progress and every later one raise
  // ECallAbandoned.
  void Interrupt();

  // CPU time and peak resident memory of the host processes of this library so far.
  TPlayerUsage Usage() const;

  // The host's process id while it runs, 0 otherwise (for tests).
  int Pid() const;

 private:
  enum class TWait { Answered, Died, CallTimeout, GameTimeout, Interrupted, Miscounted };
  TWait Start(std::string& Detail);
  host::THello ReadHello();
  // Waits for Word (Answer or NoteAnswer) to reach Sequence, or for Mark (the awaited
  // record's own number) to hold Sequence, when given, under the limits of a call counted
  // from now. Miscounted when Word reaches Past (non-zero): the host counted results
  // the batch does not have.
  TWait Wait(std::atomic<uint32_t>& Word, uint32_t Sequence,
             const std::atomic<uint32_t>* Mark = nullptr, uint32_t Past = 0);
  int64_t HostCpuNs() const;
  bool HasExited() const;
  // Kills the host if it runs, waits for it and keeps its usage; the death's detail.
  std::string Reap();
  [[noreturn]] void FailEnded(const std::string& Detail);
  [[noreturn]] void FailTimeout(bool WholeGame);
  [[noreturn]] void FailAbandoned();
  // Returns when Outcome is an answer; otherwise fails the call as that outcome says.
  void FailUnlessAnswered(TWait Outcome);
  void Disqualify(const std::string& Reason);
  // Starts a host if none runs; the failure of the start, for the batch's first answer.
  void EnsureStarted();
  // Takes the note on the last move, if the engine did not, and drops it; false when the
  // host died in it.
  bool DropNote();
  // The slot of the ant whose memory is Memory.
  uint32_t SlotOf(TAntMemory* Memory);

  std::string Program_;
  std::string FileName_;
  std::string Library_;
  TPlayerOptions Options_;
  std::string Name_;
  bool HasNotes_ = false;
  // The sequence of the call whose note the host is working out; 0: none.
  uint32_t NoteSequence_ = 0;
  int OutputFd_ = -1;
  int ChannelFd_ = -1;
  host::TChannel* Channel_ = nullptr;
  std::shared_ptr<TGameClockPage> Clock_;
  host::TProgressWait Spin_;
  uint32_t Batches_ = 0;                      // the last batch's sequence number
  uint32_t Answers_ = 0;                      // the results the host counted before the batch
  uint32_t NextBase_ = host::kHelloSequence;  // the next batch's Base
  // The host that runs. Pid_ and PidFd_ change only on the calling thread, under Mutex_,
  // which Interrupt takes to signal through PidFd_.
  mutable std::mutex Mutex_;
  int Pid_ = 0;
  int PidFd_ = -1;
  int CpuClock_ = 0;
  std::atomic<bool> Interrupted_{false};

  // The batch being written or answered: the ants' memories, how many there are and how
  // many of them have been answered.
  TAntMemory* Memories_[host::kBatchAnts] = {};
  uint32_t BatchSlots_[host::kBatchAnts] = {};
  struct TAntPlace {
    int16_t Dx, Dy;
    bool HasFood;
  };
  TAntPlace Places_[host::kBatchAnts] = {};
  TAntView Views_[host::kBatchAnts];  // as the engine built them
  uint32_t Count_ = 0;                // ants written
  uint32_t Others_ = 0;
  uint32_t BatchCount_ = 0;  // ants handed over
  bool OthersFit_ = true;
  uint32_t Next_ = 0;
  bool Open_ = false;      // answers of the batch may still come
  bool OneByOne_ = false;  // the rest of this hill turn goes ant by ant
  // Why the host could not be started for the batch, raised at its first answer.
  std::exception_ptr StartFailure_;

  // Ant memory (its address in the engine) to slot, and whether the host holds the slot
  // (it does once it has answered a call on it).
  std::unordered_map<const TAntMemory*, uint32_t> Slots_;
  std::vector<uint8_t> Present_;

  uint64_t Handoffs_ = 0;
  uint64_t FutexCalls_ = 0;
  int Deaths_ = 0;
  int Timeouts_ = 0;
  bool Disqualified_ = false;
  std::string DisqualifiedReason_;
  uint64_t Calls_ = 0;
  int64_t EndedCpuNs_ = 0;  // CPU time of the hosts that are gone
  int64_t PeakKb_ = 0;      // peak resident memory of the hosts that are gone
};

// One seat's player over a host that the seats of the same library share.
class THostedPlayer : public TPlayer {
 public:
  // Turns: the seat plays its hill's turns in batches (TPlayer::PlaysTurns); otherwise
  // ant by ant.
  THostedPlayer(const std::string& FileName, std::shared_ptr<THost> Host, bool Turns = true);
  ~THostedPlayer() override;

  void GetAction(const TAntView& View, bool HasFood, TAntMemory* Memory,
                 TAntAction& Action) override;
  // The note the host brought back with the answer of GetAction.
  const TAntNote& GetNote(const TAntView& View, bool HasFood, const TAntMemory& Memory,
                          const TAntAction& Action) override;
  bool PlaysTurns() const override { return Turns_; }
  TAntView* TurnAnt(bool HasFood, TAntMemory* Memory, int32_t Dx, int32_t Dy) override {
    return Host_->TurnAnt(HasFood, Memory, Dx, Dy);
  }
  bool TurnOther(int32_t Dx, int32_t Dy) override { return Host_->TurnOther(Dx, Dy); }
  void HandOverTurn(bool TurnStart) override { Host_->HandOverTurn(TurnStart); }
  const void* TurnChannel() const override { return Host_.get(); }
  bool TakeAnswer(const TAntView& View, TAntAction& Action) override {
    return Host_->TakeAnswer(View, Action);
  }
  void Interrupt() override;
  TPlayerUsage Usage() const override;

  THost& Host() const { return *Host_; }

 private:
  std::shared_ptr<THost> Host_;
  bool Turns_;
  TAntNote Note_{};  // the note GetNote handed over last
};

}  // namespace zv
