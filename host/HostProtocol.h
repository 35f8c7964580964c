// Everything that crosses the boundary between the engine and a player host process: the
// shared memory both map, the records of a call, the start-up report and the handoff on
// its two words. The engine (THostedPlayer) and the host program (PlayerHostMain.cpp)
// read this one header; the host is not trusted, so the engine checks every field it
// reads back from here.
//
// Handoff: the engine writes a request into the entry of its sequence number and then
// stores that number into Request; the host answers the requests in turn and stores each
// one's number into Answer. The engine may hand over up to kQueueDepth requests before it
// takes the first answer (calls that no call before them in the turn can change the views
// of): the host then goes from one to the next without a wait. For a library with GetNote
// the host then asks for the note on that move and stores the number once more, into
// NoteAnswer: the engine has the move as soon as it is made, whatever becomes of the
// note, and waits for the note on its own word and under its own time limit, still in
// the one round trip. A side that waits first spins
// for a short while bounded in time (TSpinWait: not at all on a single processor, and less
// and less, down to nothing, while its recent spins did not see the answer, as when more
// processes than processors take turns) and then sets its sleeping flag and waits on the
// word with a futex; the other side calls futex wake only when it sees that flag, so
// neither makes a system call while the other is awake and answering in time. Both
// the store of the word and the load of the flag are sequentially consistent, as are the
// store of the flag and the reload of the word, so a wake is never lost.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "ZuviranPlayer.h"

namespace zv::host {

inline constexpr uint32_t kChannelMagic = 0x5a56484fu;  // "ZVHO"
inline constexpr uint32_t kChannelVersion = 4;

// The host program's name; the engine looks for it beside its own executable, then in
// the installed library folder.
inline constexpr const char* kHostProgramName = "zuviran-player-host";
// The host program of Python players, always beside the library host program.
inline constexpr const char* kPythonHostProgramName = "zuviran-python-host";

// The host's descriptors at start: 0 is /dev/null, 1 and 2 the player's output file,
// kChannelFd the shared memory. Every other descriptor is closed by the host.
inline constexpr int kChannelFd = 3;

// Texts the host hands over are cut to these sizes (terminating zero included).
inline constexpr size_t kNameSize = 4096;
inline constexpr size_t kTextSize = 1024;

// What the host's start-up came to (THello::Status).
enum class TLoadStatus : uint32_t {
  Loaded = 1,        // the library is loaded, GetName called, GetAction found
  LoadFailed = 2,    // the system loader refused the library; Text is its reason
  NoFunction = 3,    // an export is missing; Text is its name
  NameFailed = 4,    // GetName faulted or threw; Text is the message, Detail the cause's
  SandboxFailed = 5  // the sandbox could not be set up although required; Text says why
};

// How a GetAction call came out (TAnswer::Status).
enum class TCallStatus : uint32_t {
  Done = 1,       // returned; Action and Memory hold the answer
  Fault = 2,      // a signal inside the call; Detail names it ("SIGSEGV")
  Exception = 3,  // an exception left the call; Detail is its message
};

// How a GetNote call came out (TNoteAnswer::Status). A note is asked for only after a
// GetAction that returned, and only when the library exports GetNote.
enum class TNoteStatus : uint8_t {
  Done = 1,       // GetNote returned; Note holds its record, unchecked
  Fault = 2,      // a signal inside GetNote; Detail names it
  Exception = 3,  // an exception left GetNote; Detail is its message
};

// What a request asks for (TRequest::Kind).
enum class TRequestKind : uint32_t {
  GetAction = 1,  // any other kind makes the host exit with code 0
};

// Start-up parameters, written by the engine before the host starts.
struct TSetup {
  uint32_t Magic;
  uint32_t Version;
  int32_t MemoryMb;      // address space limit; 0 applies none
  uint32_t SpinNs;       // longest busy wait before sleeping; 0 on a single processor
  uint32_t OutputLimit;  // bytes the output file may grow to
  uint32_t Reserved;
};

// The host's report once the library is loaded (or not). Written by the host before it
// publishes Answer = kHelloSequence.
struct THello {
  uint32_t Status;   // a TLoadStatus
  uint32_t Cause;    // for NameFailed: the TCallStatus of the failed GetName
  uint32_t HasNote;  // for Loaded: 1 when the library exports GetNote
  uint32_t Reserved;
  char Name[kNameSize];
  char Text[kTextSize];
  char Detail[kTextSize];
};

// One GetAction call. Slot names the ant's memory inside the host; when LoadMemory is
// set the host first copies Memory into that slot (a slot it has not seen yet, or a host
// started afresh), otherwise it keeps what the slot holds.
struct TRequest {
  uint32_t Kind;  // a TRequestKind
  uint32_t Slot;
  int32_t HasFood;  // 0 or 1
  uint32_t LoadMemory;
  TAntView View;
  TAntMemory Memory;
};

// The answer to a GetAction call: whatever the call came to, Memory is the slot's content
// after it (what the library wrote before a fault is kept, as in this process).
struct TAnswer {
  uint32_t Status;  // a TCallStatus
  uint32_t Slot;    // the request's slot, echoed
  TAntAction Action;
  TAntMemory Memory;
  char Detail[kTextSize];
};

// The note on the move just answered: after a GetAction that returned, a host of a
// library with GetNote asks for it at once (with copies of the view, the memory and the
// action) and writes it here before it publishes NoteAnswer.
struct TNoteAnswer {
  uint8_t Status;    // a TNoteStatus
  uint8_t Mark;      // TAntNote::Mark
  uint8_t Colour;    // TAntNote::Colour
  uint8_t TextSize;  // the bytes of Text before its first zero (at most its size)
  int32_t Dx, Dy;
  char Text[sizeof(TAntNote::Text)];  // the record's text; the bytes past TextSize unused
  char Detail[kTextSize];             // for Fault and Exception
};

// Sequence number of the hello; Request starts at it, and requests count on from it.
inline constexpr uint32_t kHelloSequence = 1;

// Requests the engine may have handed over and not yet taken the answer (and the note)
// of.
inline constexpr uint32_t kQueueDepth = 16;

// Whether the sequence number Seen has reached Sequence (the numbers wrap around).
inline bool Reached(uint32_t Seen, uint32_t Sequence) {
  return static_cast<int32_t>(Seen - Sequence) >= 0;
}

// The shared memory: one mapping of sizeof(TChannel) bytes, the engine's memfd. A
// request, its answer and its note lie in the entries of its sequence number.
struct TChannel {
  TSetup Setup;
  alignas(64) std::atomic<uint32_t> Request;  // the last request handed over
  std::atomic<uint32_t> HostSleeping;
  alignas(64) std::atomic<uint32_t> Answer;  // the last request answered
  std::atomic<uint32_t> EngineSleeping;      // on Answer or on NoteAnswer
  // Apart from the move's answer, so that writing the note never takes from the engine
  // the cache line it is reading the move from.
  alignas(64) std::atomic<uint32_t> NoteAnswer;  // the last request whose note is given
  alignas(64) TRequest Calls[kQueueDepth];
  alignas(64) TAnswer Replies[kQueueDepth];
  alignas(64) TNoteAnswer NoteReplies[kQueueDepth];
  alignas(64) THello Hello;

  TRequest& CallOf(uint32_t Sequence) { return Calls[Sequence % kQueueDepth]; }
  TAnswer& ReplyOf(uint32_t Sequence) { return Replies[Sequence % kQueueDepth]; }
  TNoteAnswer& NoteReplyOf(uint32_t Sequence) { return NoteReplies[Sequence % kQueueDepth]; }
};

static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == 4, "futex words are 32 bits");
static_assert(sizeof(TRequest) == 16 + 144 + 32);
static_assert(sizeof(TAnswer) == 8 + 8 + 32 + kTextSize);
static_assert(sizeof(TNoteAnswer) == 12 + sizeof(TAntNote::Text) + kTextSize);
static_assert(offsetof(TChannel, Request) % 64 == 0);
static_assert(offsetof(TChannel, Answer) % 64 == 0);
static_assert(offsetof(TChannel, NoteAnswer) % 64 == 0);

// Waiting on a word of the channel: futex wait and wake on the shared mapping. Timeout
// in nanoseconds, negative for none. Wait returns when Word may no longer hold Expected
// (or on a timeout or a signal); the caller looks again.
void FutexWait(std::atomic<uint32_t>& Word, uint32_t Expected, int64_t TimeoutNs);
void FutexWake(std::atomic<uint32_t>& Word);

// The longest busy wait, in nanoseconds, before a side sleeps: a few microseconds, about
// ten round trips of a trivial call, on a machine with more than one processor this
// process may run on; none on a single one.
inline constexpr uint32_t kSpinMaxNs = 8000;
uint32_t DefaultSpinNs();

// One round of a busy wait: tells the processor this is a spin loop.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The spinning half of one side's waits, bounded by the clock and adapted to what recent
// waits saw. A spin that sees the answer doubles the budget (up to the longest); one that
// does not halves it, down to nothing, so a side whose partner is not running (more
// processes than processors) sleeps at once instead of burning its processor's time
// slice. While the budget is nothing, every kProbeEvery-th wait spins briefly again, so
// the budget comes back when the partner does.
class TSpinWait {
 public:
  explicit TSpinWait(uint32_t MaxNs) : MaxNs_(MaxNs), BudgetNs_(MaxNs) {}

  // Spins until Ready() holds (true) or the budget is spent (false). A wait that follows
  // a wake of the other side (Judged false) leaves the budget as it is: the other side
  // answers only after the system has woken it, which says nothing about the next wait.
  template <typename F>
  bool Spin(F&& Ready, bool Judged = true) {
    uint32_t Budget = BudgetNs_;
    if (Budget == 0) {
      if (MaxNs_ == 0 || ++Idle_ < kProbeEvery) return Ready();
      Idle_ = 0;
      Budget = std::min(MaxNs_, kProbeNs);
    }
    if (!Ready()) {
      using TClock = std::chrono::steady_clock;
      const auto End = TClock::now() + std::chrono::nanoseconds(Budget);
      for (bool Seen = false; !Seen;) {
        for (int i = 0; i < kRoundsPerLook && !Seen; ++i) {
          SpinPause();
          Seen = Ready();
        }
        if (!Seen && TClock::now() >= End) {
          // A probe that failed leaves the budget at nothing.
          if (Judged) BudgetNs_ = Budget / 2 < kLeastNs || BudgetNs_ == 0 ? 0 : Budget / 2;
          return Ready();
        }
      }
    }
    BudgetNs_ = std::min(MaxNs_, std::max(2 * Budget, 2 * kLeastNs));
    return true;
  }

  uint32_t BudgetNs() const { return BudgetNs_; }

 private:
  static constexpr uint32_t kLeastNs = 250;   // a budget below this is none
  static constexpr uint32_t kProbeNs = 1000;  // the spin of a probe
  static constexpr uint32_t kProbeEvery = 16;
  static constexpr int kRoundsPerLook = 8;  // spin rounds between looks at the clock

  uint32_t MaxNs_;
  uint32_t BudgetNs_;
  uint32_t Idle_ = 0;
};

// Publishes Sequence in Word and wakes the other side if it sleeps on it; true when it
// did.
inline bool Publish(std::atomic<uint32_t>& Word, std::atomic<uint32_t>& OtherSleeping,
                    uint32_t Sequence) {
  Word.store(Sequence, std::memory_order_seq_cst);
  if (OtherSleeping.load(std::memory_order_seq_cst) == 0) return false;
  FutexWake(Word);
  return true;
}

}  // namespace zv::host
