// Everything that crosses the boundary between the engine and a player host process: the
// shared memory both map, the records of a call, the start-up report and the handoff on
// its two words. The engine (THostedPlayer) and the host program (PlayerHostMain.cpp)
// read this one header; the host is not trusted, so the engine checks every field it
// reads back from here.
//
// Handoff: the engine writes a request and then a new sequence number into Request; the
// host answers and then stores the same number into Answer. A side that waits first spins
// for a short, bounded while (not at all on a single processor) and then sets its
// sleeping flag and waits on the word with a futex; the other side calls futex wake only
// when it sees that flag, so neither makes a system call while the other is awake. Both
// the store of the word and the load of the flag are sequentially consistent, as are the
// store of the flag and the reload of the word, so a wake is never lost.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ZuviranPlayer.h"

namespace zv::host {

inline constexpr uint32_t kChannelMagic = 0x5a56484fu;  // "ZVHO"
inline constexpr uint32_t kChannelVersion = 2;

// The host program's name; the engine looks for it beside its own executable, then in
// the installed library folder.
inline constexpr const char* kHostProgramName = "zuviran-player-host";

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

// Whether a GetAction answer brings a note (TAnswer::NoteStatus). A note is asked for
// only after a GetAction that returned, and only when the library exports GetNote.
enum class TNoteStatus : uint32_t {
  None = 0,       // no note was asked for
  Done = 1,       // GetNote returned; Note holds its record, unchecked
  Fault = 2,      // a signal inside GetNote; NoteDetail names it
  Exception = 3,  // an exception left GetNote; NoteDetail is its message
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
  uint32_t SpinLimit;    // busy-wait rounds before sleeping; 0 on a single processor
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
// after it (what the library wrote before a fault is kept, as in this process). After a
// call that returned, the host asks a library with GetNote for its note on the move at
// once (with copies of the view, the memory and the action), so the note comes back in
// the same round trip.
struct TAnswer {
  uint32_t Status;  // a TCallStatus
  uint32_t Slot;    // the request's slot, echoed
  TAntAction Action;
  TAntMemory Memory;
  uint32_t NoteStatus;  // a TNoteStatus
  uint32_t Reserved;
  TAntNote Note;
  char Detail[kTextSize];
  char NoteDetail[kTextSize];
};

// Sequence number of the hello; Request starts at it, and requests count on from it.
inline constexpr uint32_t kHelloSequence = 1;

// The shared memory: one mapping of sizeof(TChannel) bytes, the engine's memfd.
struct TChannel {
  TSetup Setup;
  alignas(64) std::atomic<uint32_t> Request;
  std::atomic<uint32_t> HostSleeping;
  TRequest Call;
  alignas(64) std::atomic<uint32_t> Answer;
  std::atomic<uint32_t> EngineSleeping;
  TAnswer Reply;
  alignas(64) THello Hello;
};

static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == 4, "futex words are 32 bits");
static_assert(sizeof(TRequest) == 16 + 144 + 32);
static_assert(sizeof(TAnswer) == 8 + 8 + 32 + 8 + sizeof(TAntNote) + 2 * kTextSize);
static_assert(offsetof(TChannel, Request) % 64 == 0);
static_assert(offsetof(TChannel, Answer) % 64 == 0);

// Waiting on a word of the channel: futex wait and wake on the shared mapping. Timeout
// in nanoseconds, negative for none. Wait returns when Word may no longer hold Expected
// (or on a timeout or a signal); the caller looks again.
void FutexWait(std::atomic<uint32_t>& Word, uint32_t Expected, int64_t TimeoutNs);
void FutexWake(std::atomic<uint32_t>& Word);

// Busy-wait rounds before a side sleeps: a few tens of microseconds on a machine with more
// than one processor this process may run on, none on a single one.
uint32_t DefaultSpinLimit();

// One round of a busy wait: tells the processor this is a spin loop.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Publishes Sequence in Word and wakes the other side if it sleeps on it.
inline void Publish(std::atomic<uint32_t>& Word, std::atomic<uint32_t>& OtherSleeping,
                    uint32_t Sequence) {
  Word.store(Sequence, std::memory_order_seq_cst);
  if (OtherSleeping.load(std::memory_order_seq_cst) != 0) FutexWake(Word);
}

}  // namespace zv::host
