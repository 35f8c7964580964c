// The engine's side of a player host process: THost starts and watches the host of one
// library file, enforces its limits and restarts it after it dies; THostedPlayer is one
// seat's TPlayer over a host, shared with the other seats of the same file. Linux only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/HostProtocol.h"
#include "sim/Player.h"
#include "sim/PlayerOptions.h"

namespace zv {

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
  THost(const std::string& Program, const std::string& FileName, const std::string& Library,
        const TPlayerOptions& Options, int OutputFd);
  // Kills the host and waits for it.
  ~THost();
  THost(const THost&) = delete;
  THost& operator=(const THost&) = delete;

  // The text the library's GetName returned.
  const std::string& Name() const { return Name_; }

  // TPlayer::GetAction for one ant of any seat of this library. Memory is the ant's own
  // memory in the engine, whose address names the ant's slot in the host; it receives
  // what the slot holds after the call, also after a fault. Raises ECallFailed: Fault or
  // Exception for what happened inside the call; Ended when the host died (detail
  // "SIGSEGV" or "код выхода 3"), Timeout when it ran past its CPU time (or ten times
  // that in wall-clock time, or the game's CPU seconds; a start of the host gets at least
  // half a second) and was killed, Disqualified once
  // the library is out of the game. Raises ECallAbandoned after Interrupt.
  // A call handed over by Queue is made with the view Queue got; the calls must then come
  // in the order of their Queue (each with the Memory its Queue named).
  void Call(const TAntView& View, bool HasFood, TAntMemory* Memory, TAntAction& Action);

  // Hands the call for an ant over ahead of its Call, so that the host makes it as soon as
  // it has answered the calls before it, without waiting for the engine. False when the
  // call is not handed over (no host runs, the library is out of the game, or kQueueDepth
  // calls wait already): Call then makes it when it comes. Whatever becomes of the call
  // (a fault, the host's death), Call reports it as a call made then would be.
  bool Queue(const TAntView& View, bool HasFood, TAntMemory* Memory);

  // Whether the library exports GetNote (known from the host's start-up).
  bool HasNotes() const { return HasNotes_; }
  // The note on the move the last Call answered, which the host works out after it has
  // given the move: waits for it under the limits of a call, then copies its record into
  // Note. Raises ECallFailed for a failed note: Fault or Exception for what happened
  // inside GetNote or for a note the host did not give although it should have, Ended
  // when the host died in it, Timeout when it ran past its time and was killed (these
  // count towards disqualification as a call's do); ECallAbandoned after Interrupt.
  // Whatever it raises, the move stays answered. A Call whose note was not taken waits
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
  enum class TWait { Answered, Died, CallTimeout, GameTimeout, Interrupted };
  TWait Start(std::string& Detail);
  host::THello ReadHello();
  // Waits for Word (Answer or NoteAnswer) to hold Sequence. Judged false: the host was
  // just woken, so a spin that misses its answer is no sign.
  TWait Wait(std::atomic<uint32_t>& Word, uint32_t Sequence, bool Judged = true);
  // Writes the request into the channel and hands it over; its sequence number. Slot:
  // the ant's slot in the host; Woke: whether the host had to be woken for it.
  uint32_t HandOver(const TAntView& View, bool HasFood, TAntMemory* Memory, uint32_t& Slot,
                    bool& Woke);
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
  host::TSpinWait Spin_;
  uint32_t Sequence_ = 0;

  // The host that runs. Pid_ and PidFd_ change only on the calling thread, under Mutex_,
  // which Interrupt takes to signal through PidFd_.
  mutable std::mutex Mutex_;
  int Pid_ = 0;
  int PidFd_ = -1;
  int CpuClock_ = 0;
  std::atomic<bool> Interrupted_{false};

  // The calls handed over ahead (Queue) whose Call has not come yet, oldest first. After
  // the host died they are handed over again to the next one.
  struct TQueued {
    TAntMemory* Memory;
    TAntView View;
    bool HasFood;
    bool Woke;
    uint32_t Slot;
    uint32_t Sequence;
  };
  TQueued Queued_[host::kQueueDepth];
  uint32_t QueueHead_ = 0;
  uint32_t QueueSize_ = 0;

  // Ant memory (its address in the engine) to slot, and whether the host holds the slot.
  std::unordered_map<const TAntMemory*, uint32_t> Slots_;
  std::vector<uint8_t> Present_;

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
  THostedPlayer(const std::string& FileName, std::shared_ptr<THost> Host);
  ~THostedPlayer() override;

  void GetAction(const TAntView& View, bool HasFood, TAntMemory* Memory,
                 TAntAction& Action) override;
  // The note the host brought back with the answer of GetAction.
  const TAntNote& GetNote(const TAntView& View, bool HasFood, const TAntMemory& Memory,
                          const TAntAction& Action) override;
  bool Queues() const override { return true; }
  bool Queue(const TAntView& View, bool HasFood, TAntMemory* Memory) override;
  void Interrupt() override;
  TPlayerUsage Usage() const override;

  THost& Host() const { return *Host_; }

 private:
  std::shared_ptr<THost> Host_;
  TAntNote Note_{};  // the note GetNote handed over last
};

}  // namespace zv
