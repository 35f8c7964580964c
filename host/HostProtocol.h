// Everything that crosses the boundary between the engine and a player host process: the
// shared memory both map, the records of a hill turn's batch and of its results, the
// start-up report and the handoff on its words. The engine (THostedPlayer) and the host programs
// (PlayerHostMain.cpp, TurnServer.cpp) read this one header; the host is not trusted, so the
// engine checks every field it reads back from here.
//
// Handoff: a turn at a time. For each hill turn the engine writes one batch (the start
// views, packed, food, memories and relative places of the hill's active ants, and the
// places of its other ants) and stores its sequence number into Request. The host plays
// the ants in order on its own model of their cells (TurnModel.h) and writes one result per
// ant, numbered on from the batch's Base and marked with its number; for a player with notes
// it then asks for the note on that move and marks it likewise, so the engine has the move
// whatever becomes of the note. The engine takes the results as they come, each by its mark,
// and checks each against the view it builds itself. A host stops a batch before an ant it
// cannot know the view of, and right after a call that failed, with a result of status
// Stopped or the failed one; at a batch's end it counts its results into Answer.
//
// Waiting (TProgressWait): a side spins while the word it waits on, or the other side's
// progress word, keeps moving, up to kSpinMaxNs in all, and sleeps on a futex as soon as
// the other side stalls; before it sleeps it sets its sleeping flag. The other side wakes
// it once per sleep: it clears the flag with an exchange and calls futex wake only when the
// flag was set. The engine's Request and the host's hello and batch ends are published with
// sequentially consistent stores, as are the store of the flag and the reload of the word,
// so a wake is never lost. A host's result within a batch is published without a fence
// (PublishLight): the host looks at the engine's flag after each result and counts into
// Answer only for an engine that sleeps, and the engine looks at the mark a while longer
// after setting its flag (kSettleNs). Every result line then goes over once, and the host
// never waits for its own stores; a wake lost to a store slower than that wait costs the
// engine one slice of its sleep (it sleeps in slices).
//
// Lines: a batch entry and half a result are one cache line each way per ant. The engine
// writes the entries past the caches (StreamLine), so that it never waits for a line the
// host read; the host asks for its results' lines while it waits, once the engine has taken
// the last batch's answers (Taken), so that the next batch's answers do not wait for them.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ZuviranPlayer.h"

namespace zv::host {

inline constexpr uint32_t kChannelMagic = 0x5a56484fu;  // "ZVHO"
inline constexpr uint32_t kChannelVersion = 7;

// The host program's name; the engine looks for it beside its own executable, then in
// the installed library folder.
inline constexpr const char* kHostProgramName = "zuviran-player-host";
// The host program of Python players, always beside the library host program.
inline constexpr const char* kPythonHostProgramName = "zuviran-python-host";

// The host's descriptors at start: 0 is /dev/null, 1 and 2 the player's output file,
// kChannelFd the shared memory, kClockFd the game's clock (a TGameClock, which the host
// can map for reading only). Every other descriptor is closed by the host.
inline constexpr int kChannelFd = 3;
inline constexpr int kClockFd = 4;

// One page the engine shares with every host of a game: Batches moves each time any of
// them is handed a batch, so that a host waiting for its next batch keeps spinning while
// the engine plays the other hills' turns, and sleeps once the engine stalls.
struct TGameClock {
  alignas(64) std::atomic<uint32_t> Batches;
};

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

// How an ant's GetAction came out (TResult::Status).
enum class TCallStatus : uint32_t {
  Done = 1,       // returned; Action and Memory hold the answer
  Fault = 2,      // a signal inside the call; the batch's Detail names it ("SIGSEGV")
  Exception = 3,  // an exception left the call; the batch's Detail is its message
  Stopped = 4,    // not called: the host cannot know this ant's view; the batch ends here
};

// How a GetNote call came out (TNoteAnswer::Status). A note is asked for only after a
// GetAction that returned, and only when the library exports GetNote.
enum class TNoteStatus : uint8_t {
  Done = 1,       // GetNote returned; Note holds its record, unchecked
  Fault = 2,      // a signal inside GetNote; Detail names it
  Exception = 3,  // an exception left GetNote; Detail is its message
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

// The most ants of one batch, and the most other ants of the hill it may name.
inline constexpr uint32_t kBatchAnts = 256;
inline constexpr uint32_t kBatchOthers = 1024;

// One ant of a batch, one cache line. Slot names its memory inside the host; when
// kAntLoadMemory is set the host copies the batch's Memories entry into that slot right
// before the ant's call (a slot it does not hold yet), otherwise the slot keeps what it
// holds. Dx, Dy: the ant's cell relative to the batch's first ant. The view as the engine
// built it when it wrote the batch, packed (PackView): each cell's smell value, its
// intensity in a byte and its six flags as bits; a view that does not pack so (an
// intensity over 255) is marked kAntViewApart instead, and the host stops the batch
// before that ant, whose view then goes whole as the next batch's first. The first ant's
// view always goes whole, in the batch's First.
struct TBatchAnt {
  uint32_t Slot;
  int16_t Dx, Dy;
  uint8_t Flags;  // kAnt... bits
  uint8_t Intensity[9];
  uint8_t CellFlags[9];  // bit 0 OwnAnt, 1 EnemyAnt, 2 OwnHill, 3 EnemyHill, 4 Food, 5 Outside
  uint8_t Reserved;
  int32_t Smell[9];
};

inline constexpr uint8_t kAntHasFood = 1, kAntLoadMemory = 2, kAntViewApart = 4;

namespace view_packing {

// A cell record as two words: SmellValue and SmellIntensity in Low, the six flag bytes and
// the padding in High.
inline void Words(const TCellView& Cell, uint64_t& Low, uint64_t& High) {
  std::memcpy(&Low, &Cell, 8);
  std::memcpy(&High, reinterpret_cast<const char*>(&Cell) + 8, 8);
}

// The flag bytes of High (each 0 or 1) as six bits, and back: multiplications that move
// each byte's bit to its own place without carries, since no two partial products meet.
inline constexpr uint64_t kFlagBytes = 0x0000'0101'0101'0101ull;
inline constexpr uint64_t kGather =
    (1ull << 56) | (1ull << 49) | (1ull << 42) | (1ull << 35) | (1ull << 28) | (1ull << 21);
inline constexpr uint64_t kSpread =
    1ull | (1ull << 7) | (1ull << 14) | (1ull << 21) | (1ull << 28) | (1ull << 35);
constexpr uint8_t GatherFlags(uint64_t High) {
  return static_cast<uint8_t>((High * kGather) >> 56);
}
constexpr uint64_t SpreadFlags(uint8_t Bits) {
  return (uint64_t{Bits} * kSpread) & kFlagBytes;
}

constexpr bool FlagsRoundTrip() {
  for (uint32_t Bits = 0; Bits < 64; ++Bits) {
    uint64_t High = 0;
    for (int k = 0; k < 6; ++k) High |= uint64_t{(Bits >> k) & 1} << (8 * k);
    if (SpreadFlags(static_cast<uint8_t>(Bits)) != High || GatherFlags(High) != Bits) return false;
  }
  return true;
}
static_assert(FlagsRoundTrip());

}  // namespace view_packing

// Packs View into Ant's view fields: false, with Ant's view fields unusable, when a cell
// does not pack (an intensity outside 0..255, a flag byte other than 0 or 1, padding not
// zero), which the engine's own views never have but a crafted state might.
inline bool PackView(const TAntView& View, TBatchAnt& Ant) {
  uint64_t Odd = 0;
  for (int i = 0; i < 9; ++i) {
    uint64_t Low, High;
    view_packing::Words(View.Cells[i], Low, High);
    Odd |= (Low >> 40) | (High & ~view_packing::kFlagBytes);
    Ant.Smell[i] = static_cast<int32_t>(static_cast<uint32_t>(Low));
    Ant.Intensity[i] = static_cast<uint8_t>(Low >> 32);
    Ant.CellFlags[i] = view_packing::GatherFlags(High);
  }
  return Odd == 0;
}

// The view PackView packed into Ant, byte for byte as it was (padding zero).
inline void UnpackView(const TBatchAnt& Ant, TAntView& View) {
  for (int i = 0; i < 9; ++i) {
    const uint64_t Low = static_cast<uint32_t>(Ant.Smell[i]) | uint64_t{Ant.Intensity[i]} << 32;
    const uint64_t High = view_packing::SpreadFlags(Ant.CellFlags[i] & 0x3f);
    char* Cell = reinterpret_cast<char*>(&View.Cells[i]);
    std::memcpy(Cell, &Low, 8);
    std::memcpy(Cell + 8, &High, 8);
  }
}

// A cell relative to the batch's first ant.
struct TPlace {
  int32_t Dx, Dy;
};

// The request: the active ants of one hill turn from some ant on, in birth order, and
// the places of the hill's other ants (those that do not act in this batch), so that the
// host counts the hill's ants in every cell it shows.
struct TBatch {
  uint32_t Count;       // 1 .. kBatchAnts
  uint32_t OtherCount;  // 0 .. kBatchOthers
  uint32_t Base;        // the results are counted from Base + 1 on, in ant order
  uint32_t Reserved[13];
  TAntView First;  // the view of Ants[0], whole
  alignas(64) TBatchAnt Ants[kBatchAnts];
  TAntMemory Memories[kBatchAnts];  // of the ants marked kAntLoadMemory
  TPlace Others[kBatchOthers];
};

// The result for one ant of the batch, two to a cache line: whatever the call came to,
// the slot's content after it (what the library wrote before a fault is kept, as in this
// process) is MemoryChanged ? the batch's ResultMemories entry : what it was before.
// ViewDigest is ViewDigest() of the view the call was shown. Sequence, stored last, is
// the number the result is counted under in Answer.
struct TResult {
  uint32_t Status;  // a TCallStatus
  uint32_t Slot;    // the ant's slot, echoed
  uint64_t ViewDigest;
  TAntAction Action;
  std::atomic<uint32_t> Sequence;
  uint32_t MemoryChanged;  // 0 or 1
};

// The note on a move just answered: after a GetAction that returned, a host of a library
// with GetNote asks for it at once (with copies of the view, the memory and the action)
// and writes it here before it publishes NoteAnswer.
struct TNoteAnswer {
  std::atomic<uint32_t> Sequence;  // stored last: the result's number, as in TResult
  uint8_t Status;                  // a TNoteStatus
  uint8_t Mark;                    // TAntNote::Mark
  uint8_t Colour;                  // TAntNote::Colour
  uint8_t TextSize;                // the bytes of Text before its first zero (at most its size)
  int32_t Dx, Dy;
  char Text[sizeof(TAntNote::Text)];  // the record's text; the bytes past TextSize unused
  char Detail[kTextSize];             // for Fault and Exception
};

// Sequence number of the hello; Request and Answer start at it. Requests count batches
// on from it, Answer and NoteAnswer results (over all batches).
inline constexpr uint32_t kHelloSequence = 1;

// Whether the sequence number Seen has reached Sequence (the numbers wrap around).
inline bool Reached(uint32_t Seen, uint32_t Sequence) {
  return static_cast<int32_t>(Seen - Sequence) >= 0;
}

// The shared memory: one mapping of sizeof(TChannel) bytes, the engine's memfd. The
// results of a batch lie in the entries of their place in it.
struct TChannel {
  TSetup Setup;
  alignas(64) std::atomic<uint32_t> Request;  // the last batch handed over
  std::atomic<uint32_t> HostSleeping;
  // Moves each time the engine takes a result or hands over a batch: while it moves, a
  // host waiting for its next batch keeps spinning.
  std::atomic<uint32_t> EngineProgress;
  // The last batch whose every answer the engine has taken.
  std::atomic<uint32_t> Taken;
  alignas(64) std::atomic<uint32_t> Answer;  // results counted (see the handoff above)
  std::atomic<uint32_t> EngineSleeping;      // on Answer or on NoteAnswer
  // Moves each time the host starts a call: while it moves, the engine keeps spinning.
  alignas(64) std::atomic<uint32_t> HostProgress;
  // Apart from the move's answer, so that writing the note never takes from the engine
  // the cache line it is reading the move from.
  alignas(64) std::atomic<uint32_t> NoteAnswer;  // the last result whose note is given
  alignas(64) TBatch Batch;
  alignas(64) TResult Results[kBatchAnts];
  TAntMemory ResultMemories[kBatchAnts];
  // The detail of the batch's failed call (it ends the batch, so there is at most one).
  alignas(64) char Detail[kTextSize];
  alignas(64) TNoteAnswer NoteReplies[kBatchAnts];
  alignas(64) THello Hello;
};

static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == 4, "futex words are 32 bits");
static_assert(sizeof(TBatchAnt) == 64);
static_assert(offsetof(TBatch, Ants) % 64 == 0);
static_assert(sizeof(TResult) == 32);
static_assert(sizeof(TNoteAnswer) == 16 + sizeof(TAntNote::Text) + kTextSize);
static_assert(offsetof(TChannel, Request) % 64 == 0);
static_assert(offsetof(TChannel, Answer) % 64 == 0);
static_assert(offsetof(TChannel, NoteAnswer) % 64 == 0);

// A 64-bit digest of all 144 bytes of a view: the engine compares the digest of the view
// it builds with the one of the view the host showed its player. Each step of a lane is a
// bijection of its state for a given word, and so is each step that folds a lane in: views
// that differ in one word always differ in their digests. Four lanes, because one chain of
// 18 dependent multiplies was a twentieth of the engine's time in an isolated game.
inline uint64_t ViewDigest(const TAntView& View) {
  constexpr size_t kWords = sizeof(TAntView) / 8;
  static_assert(sizeof(TAntView) % 8 == 0);
  uint64_t Words[kWords];
  std::memcpy(Words, &View, sizeof Words);
  constexpr uint64_t kMultiplier = 0xff51afd7ed558ccdull;
  const auto Step = [](uint64_t Hash, uint64_t Word) {
    Hash = (Hash ^ Word) * kMultiplier;
    return Hash ^ (Hash >> 32);
  };
  // Different seeds, so that words swapped between lanes change the digest too.
  uint64_t Lanes[4] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull,
                       0x27d4eb2f165667c5ull};
  for (size_t i = 0; i < kWords; ++i) Lanes[i % 4] = Step(Lanes[i % 4], Words[i]);
  return Step(Step(Step(Lanes[0], Lanes[1]), Lanes[2]), Lanes[3]);
}

// Waiting on a word of the channel: futex wait and wake on the shared mapping. Timeout
// in nanoseconds, negative for none. Wait returns when Word may no longer hold Expected
// (or on a timeout or a signal); the caller looks again.
void FutexWait(std::atomic<uint32_t>& Word, uint32_t Expected, int64_t TimeoutNs);
void FutexWake(std::atomic<uint32_t>& Word);

// The longest busy wait, in nanoseconds, before a side sleeps, on a machine with more than
// one processor this process may run on; none on a single one.
inline constexpr uint32_t kSpinMaxNs = 200000;
// A side sleeps once the other side's words have not moved for this long.
inline constexpr uint32_t kStallNs = 50000;
uint32_t DefaultSpinNs();

// Asks for the cache lines of [Begin, End) to be this processor's to write, without
// waiting for them (PREFETCHW; nothing on a processor without it).
void ClaimLines(const void* Begin, const void* End);
// Asks for the cache lines of [Begin, End) to read, all at once, without waiting for them.
void AskLines(const void* Begin, const void* End);

// Writes the 64 bytes of Line (aligned) to To (aligned) past the caches: the line need not
// first come over from the processor that read it last. FinishStreaming orders such
// writes before the stores that follow it.
void StreamLine(void* To, const void* Line);
void FinishStreaming();

// One round of a busy wait: tells the processor this is a spin loop.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The spinning half of one side's waits: spins until Ready() holds (true), for as long as
// the other side shows that it runs (the sum of the words Progress() reads moves at least
// every kStallNs) and at most MaxNs in all (false), and not after the system took the
// processor from it meanwhile. A side whose partner does not run (more processes than
// processors, or a partner busy elsewhere) thus sleeps soon, and one whose partner works
// on towards its answer does not.
class TProgressWait {
 public:
  explicit TProgressWait(uint32_t MaxNs) : MaxNs_(MaxNs) {}
  bool Spins() const { return MaxNs_ != 0; }

  template <typename FReady, typename FProgress>
  bool Spin(FReady&& Ready, FProgress&& Progress) const {
    if (Ready()) return true;
    if (MaxNs_ == 0) return false;
    using TClock = std::chrono::steady_clock;
    const auto Begin = TClock::now();
    const auto End = Begin + std::chrono::nanoseconds(MaxNs_);
    auto Moved = Begin, Looked = Begin;
    uint32_t Seen = Progress();
    for (;;) {
      for (int i = 0; i < kRoundsPerLook; ++i) {
        SpinPause();
        if (Ready()) return true;
      }
      const auto Now = TClock::now();
      // A look long after the last one: this side was not running, the machine has more
      // to run than processors, and spinning takes a processor from someone.
      if (Now - Looked >= std::chrono::nanoseconds(kStallNs)) return Ready();
      Looked = Now;
      const uint32_t Mark = Progress();
      if (Mark != Seen) {
        Seen = Mark;
        Moved = Now;
      } else if (Now - Moved >= std::chrono::nanoseconds(kStallNs)) {
        return Ready();
      }
      if (Now >= End) return Ready();
    }
  }

 private:
  static constexpr int kRoundsPerLook = 16;  // spin rounds between looks at the clock
  uint32_t MaxNs_;
};

// Kept for the handoff's floor in the benchmarks: a bounded spin that adapts its budget.
// The spinning half of one side's waits, bounded by the clock and adapted to what recent
// waits saw. A spin that sees the answer doubles the budget (up to the longest); one that
// does not halves it, down to nothing.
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

// Publishes Sequence in Word and wakes the other side if it sleeps on it, once per sleep
// (the flag is cleared by the one who wakes); true when it did.
inline bool Publish(std::atomic<uint32_t>& Word, std::atomic<uint32_t>& OtherSleeping,
                    uint32_t Sequence) {
  Word.store(Sequence, std::memory_order_seq_cst);
  if (OtherSleeping.load(std::memory_order_seq_cst) == 0) return false;
  if (OtherSleeping.exchange(0, std::memory_order_seq_cst) == 0) return false;
  FutexWake(Word);
  return true;
}

// Publish without a fence, for the host right after it stored a record's mark: a look at
// the flag, which the processor may make before the mark is seen, and only for a side that
// sleeps the store of Word and the wake. The engine looks at the mark for kSettleNs more
// after it set its flag (SleepOn with Settle), longer than a store takes to leave a
// processor: either the host sees the flag or the engine sees the mark. A wake lost to a
// store slower than that costs the engine at most the slice of its sleep.
inline bool PublishLight(std::atomic<uint32_t>& Word, std::atomic<uint32_t>& OtherSleeping,
                         uint32_t Sequence) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (OtherSleeping.load(std::memory_order_relaxed) == 0) return false;
  Word.store(Sequence, std::memory_order_seq_cst);
  if (OtherSleeping.exchange(0, std::memory_order_seq_cst) == 0) return false;
  FutexWake(Word);
  return true;
}

// How long after setting its flag a side that waits for a mark published with
// PublishLight still looks at it before it sleeps.
inline constexpr int64_t kSettleNs = 2000;

// Sleeps until Word no longer holds Last or Ready() holds (or TimeoutNs passed,
// negative: never): sets Sleeping, looks again, waits; clears Sleeping on the way out.
// The caller looks again. Settle: the other side publishes with PublishLight.
template <typename FReady>
void SleepOn(std::atomic<uint32_t>& Word, std::atomic<uint32_t>& Sleeping, uint32_t Last,
             int64_t TimeoutNs, bool Settle, FReady&& Ready) {
  Sleeping.store(1, std::memory_order_seq_cst);
  if (Settle) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kSettleNs);
    while (!Ready() && std::chrono::steady_clock::now() < End) SpinPause();
  }
  if (Word.load(std::memory_order_seq_cst) == Last && !Ready()) FutexWait(Word, Last, TimeoutNs);
  Sleeping.store(0, std::memory_order_relaxed);
}

inline void SleepOn(std::atomic<uint32_t>& Word, std::atomic<uint32_t>& Sleeping, uint32_t Last,
                    int64_t TimeoutNs) {
  SleepOn(Word, Sleeping, Last, TimeoutNs, false, [] { return false; });
}

}  // namespace zv::host
