/*
 * Implements the processor- and system-dependent half of the channel between engine and host:
 * sleeping and waking on shared words, moving cache lines ahead of use, and choosing the spin
 * time. On x86 a batch line is written with StreamLine, and FinishStreaming must follow before the
 * store that announces it; other processors use a plain copy and a full fence. On Windows the
 * waits do nothing and the spin time is 0.
 */
#include "host/HostProtocol.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#endif
#ifndef _WIN32
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

namespace zv::host {

#ifndef _WIN32

// The kernel compares Word with Expected before it sleeps, so a change made just before the call
// returns at once. The time is split for timespec: 1500000000 ns becomes 1 s and 500000000 ns. The
// result is ignored, since the caller looks at the word again.
void FutexWait(std::atomic<uint32_t>& Word, uint32_t Expected, int64_t TimeoutNs) {
  timespec Timeout{};
  timespec* TimeoutArg = nullptr;
  if (TimeoutNs >= 0) {
    Timeout.tv_sec = static_cast<time_t>(TimeoutNs / 1000000000);
    Timeout.tv_nsec = static_cast<long>(TimeoutNs % 1000000000);
    TimeoutArg = &Timeout;
  }
  // Not FUTEX_PRIVATE: the word lives in memory shared by two processes.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), FUTEX_WAIT, Expected, TimeoutArg, nullptr,
          0);
}

// Wakes at most one waiter.
void FutexWake(std::atomic<uint32_t>& Word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

void ClaimEach(const char* Begin, const char* End) {
  // In assembly: the compiler takes a loop of prefetches for one without effect.
  for (const char* Line = Begin; Line < End; Line += 64)
    asm volatile("prefetchw %0" : : "m"(*Line));
}

// __get_cpuid returns 0 when the processor lacks this leaf, which counts as no support.
bool HasPrefetchForWrite() {
  unsigned Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
  return __get_cpuid(0x80000001, &Eax, &Ebx, &Ecx, &Edx) != 0 && (Ecx & bit_PRFCHW) != 0;
}

}  // namespace

// Four 16-byte stores make up the line. To must be 16-byte aligned for them, while the loads
// accept any address.
void StreamLine(void* To, const void* Line) {
  auto* Out = static_cast<__m128i*>(To);
  const auto* In = static_cast<const __m128i*>(Line);
  for (int i = 0; i < 4; ++i) _mm_stream_si128(Out + i, _mm_loadu_si128(In + i));
}

void FinishStreaming() {
  _mm_sfence();
}

void ClaimLines(const void* Begin, const void* End) {
  // Without it the compiler's prefetch would ask for the lines to read, which is no help.
  static const bool Has = HasPrefetchForWrite();
  if (Has) ClaimEach(static_cast<const char*>(Begin), static_cast<const char*>(End));
}

#else

void StreamLine(void* To, const void* Line) {
  std::memcpy(To, Line, 64);
}

void FinishStreaming() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void ClaimLines(const void* Begin, const void* End) {
  for (const char* Line = static_cast<const char*>(Begin); Line < End; Line += 64)
    __builtin_prefetch(Line, 1);
}

#endif

void AskLines(const void* Begin, const void* End) {
  for (const char* Line = static_cast<const char*>(Begin); Line < End; Line += 64)
    __builtin_prefetch(Line);
}

uint32_t DefaultSpinNs() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  int Count = 0;
  // Counts the processors this process may use, not those of the machine: pinned to one of eight,
  // it gets 0. The online count serves only when the mask cannot be read.
  if (sched_getaffinity(0, sizeof(Set), &Set) == 0) {
    Count = CPU_COUNT(&Set);
  } else {
    Count = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  }
  // Spinning on one processor only delays the side that would answer.
  if (Count <= 1) return 0;
  return kSpinMaxNs;
}

#else

void FutexWait(std::atomic<uint32_t>&, uint32_t, int64_t) {}
void FutexWake(std::atomic<uint32_t>&) {}
uint32_t DefaultSpinNs() {
  return 0;
}

#endif

}  // namespace zv::host
