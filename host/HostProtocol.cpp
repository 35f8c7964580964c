#include "host/HostProtocol.h"

#ifndef _WIN32
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

namespace zv::host {

#ifndef _WIN32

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

void FutexWake(std::atomic<uint32_t>& Word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&Word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

bool HasBarrier() {
  const long Commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
  return Commands > 0 && (Commands & MEMBARRIER_CMD_GLOBAL_EXPEDITED) != 0;
}

bool RegisterForBarrier() {
  return HasBarrier() &&
         syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_GLOBAL_EXPEDITED, 0, 0) == 0;
}

void HeavyBarrier() {
  syscall(SYS_membarrier, MEMBARRIER_CMD_GLOBAL_EXPEDITED, 0, 0);
}

uint32_t DefaultSpinNs() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  int Count = 0;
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
bool HasBarrier() {
  return false;
}
bool RegisterForBarrier() {
  return false;
}
void HeavyBarrier() {}
uint32_t DefaultSpinNs() {
  return 0;
}

#endif

}  // namespace zv::host
