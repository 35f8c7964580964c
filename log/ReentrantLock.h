// TReentrantLock: the log's lock. The game thread takes it for every event it appends
// (millions a game) while a window's thread may follow the log, so the path where nobody
// else wants it is short: one compare-and-swap to take it and one exchange to give it
// back, inline, where the system's recursive mutex costs two calls and twice the time.
// A thread that finds it taken spins a little (the appends hold it for nanoseconds) and
// then sleeps on the lock word until the holder wakes it; it never spins for ever.
//
// The holder may take it again (a load's reading callback may look at the log it fills);
// it is free once every lock has been matched by an unlock. Meets the standard's Lockable
// requirements, so std::lock_guard and std::unique_lock work with it.
#pragma once

#include <atomic>
#include <cstdint>

namespace zv {

class TReentrantLock {
 public:
  TReentrantLock() = default;
  TReentrantLock(const TReentrantLock&) = delete;
  TReentrantLock& operator=(const TReentrantLock&) = delete;

  void lock() noexcept {
    const void* Self = ThreadTag();
    if (Owner_.load(std::memory_order_relaxed) == Self) {
      ++Depth_;
      return;
    }
    // Taken only from free, never by overwriting: a sleeper's mark must not be lost.
    uint32_t Expected = kFree;
    if (!State_.compare_exchange_strong(Expected, kLocked, std::memory_order_acquire,
                                        std::memory_order_relaxed)) [[unlikely]]
      Wait_();
    Owner_.store(Self, std::memory_order_relaxed);
    Depth_ = 1;
  }

  bool try_lock() noexcept;

  // Only the holder may call it.
  void unlock() noexcept {
    if (--Depth_ != 0) return;
    Owner_.store(nullptr, std::memory_order_relaxed);
    // Sequentially consistent, as the wake's look for sleepers that follows is: a sleeper
    // counts itself before it reads the lock word. The same instruction as a release on
    // x86.
    if (State_.exchange(kFree, std::memory_order_seq_cst) == kContended) [[unlikely]]
      Wake_();
  }

 private:
  // Free; taken with nobody asleep; taken and somebody may be asleep on State_.
  static constexpr uint32_t kFree = 0, kLocked = 1, kContended = 2;

  // An address that tells the calling thread from every other living thread, at the
  // cost of reading the thread pointer.
  static const void* ThreadTag() noexcept {
    static thread_local const char tTag = 0;
    return &tTag;
  }
  // Takes the lock that the fast path found taken: spins, then sleeps.
  void Wait_() noexcept;
  void Wake_() noexcept;

  std::atomic<uint32_t> State_{kFree};
  // The holder's tag, or null. Only the holder writes its own tag, so a thread reading
  // its own tag here holds the lock.
  std::atomic<const void*> Owner_{nullptr};
  int32_t Depth_ = 0;  // the holder's count of locks not yet unlocked
};

}  // namespace zv
