#include "log/ReentrantLock.h"

namespace zv {

namespace {

// A hint to the processor that this is a wait loop, so that it spares the other
// hardware thread of its core.
inline void Relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// How long a thread spins on a taken lock before it sleeps: a few microseconds, far
// beyond an append's hold, well below a save's or a load's.
constexpr int kSpins = 200;

}  // namespace

bool TReentrantLock::try_lock() noexcept {
  const void* Self = ThreadTag();
  if (Owner_.load(std::memory_order_relaxed) == Self) {
    ++Depth_;
    return true;
  }
  uint32_t Expected = kFree;
  if (!State_.compare_exchange_strong(Expected, kLocked, std::memory_order_acquire,
                                      std::memory_order_relaxed))
    return false;
  Owner_.store(Self, std::memory_order_relaxed);
  Depth_ = 1;
  return true;
}

void TReentrantLock::Wait_() noexcept {
  for (int i = 0; i < kSpins; ++i) {
    Relax();
    uint32_t Expected = kFree;
    // Taken only from free: a sleeper's mark must not be lost.
    if (State_.load(std::memory_order_relaxed) == kFree &&
        State_.compare_exchange_weak(Expected, kLocked, std::memory_order_acquire,
                                     std::memory_order_relaxed))
      return;
  }
  // From now on the lock is marked as wanted, so its holder wakes a sleeper when it lets
  // go; a thread taking it this way keeps the mark, as there may be other sleepers.
  while (State_.exchange(kContended, std::memory_order_acquire) != kFree)
    State_.wait(kContended, std::memory_order_relaxed);
}

void TReentrantLock::Wake_() noexcept {
  State_.notify_one();
}

}  // namespace zv
