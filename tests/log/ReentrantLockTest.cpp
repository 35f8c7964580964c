// The log's lock: taken again by its holder, exclusive between threads, and a thread
// that waits for it sleeps until the holder lets go instead of missing the release.
#include "log/ReentrantLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/GameEvents.h"
#include "log/Log.h"

namespace zv {
namespace {

// Whether another thread could take Lock right now (and gave it back at once).
bool FreeForOthers(TReentrantLock& Lock) {
  bool Taken = false;
  std::thread([&] {
    Taken = Lock.try_lock();
    if (Taken) Lock.unlock();
  }).join();
  return Taken;
}

TEST(ReentrantLockTest, TheHolderTakesItAgainAndFreesItWithTheLastUnlock) {
  TReentrantLock Lock;
  Lock.lock();
  Lock.lock();
  ASSERT_TRUE(Lock.try_lock());
  EXPECT_FALSE(FreeForOthers(Lock));
  Lock.unlock();
  Lock.unlock();
  EXPECT_FALSE(FreeForOthers(Lock));
  Lock.unlock();
  EXPECT_TRUE(FreeForOthers(Lock));
  // Taken and freed by another thread, it is the caller's to take again.
  ASSERT_TRUE(Lock.try_lock());
  Lock.unlock();
}

TEST(ReentrantLockTest, ALoadsReadingCallbackMayLookAtTheLogItFills) {
  TLog Source;
  for (int32_t i = 0; i < 5; ++i) Source.Add(std::make_unique<TPutEvent>(i));
  const std::string Text = Source.SaveToText();
  TLog Log;
  size_t At = 0;
  std::vector<int32_t> Seen;
  Log.LoadFromStream(
      [&](char* Buffer, size_t) {
        // On the loading thread, which may hold the log's lock.
        Seen.push_back(Log.EventCount());
        if (Log.EventCount() > 0) {
          EXPECT_EQ(Log.GetEvent(0)->ToText(), "P 0");
        }
        if (At == Text.size()) return size_t{0};
        Buffer[0] = Text[At++];
        return size_t{1};
      },
      1);
  EXPECT_EQ(Log.SaveToText(), Text);
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.back(), 5);
}

TEST(ReentrantLockConcurrencyTest, ThreadsTakeItOneAtATime) {
  TReentrantLock Lock;
  int64_t Count = 0;  // guarded by Lock only
  int32_t Inside = 0;
  bool Overlapped = false;
  constexpr int kThreads = 6, kRounds = 20000;
  std::vector<std::thread> Threads;
  for (int t = 0; t < kThreads; ++t) {
    Threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const std::lock_guard<TReentrantLock> Outer(Lock);
        if (++Inside != 1) Overlapped = true;
        ++Count;
        if ((i + t) % 7 == 0) {
          // Taken again while held: still one holder.
          const std::lock_guard<TReentrantLock> Inner(Lock);
          ++Count;
        }
        --Inside;
      }
    });
  }
  for (std::thread& Thread : Threads) Thread.join();
  int64_t Nested = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kRounds; ++i) Nested += (i + t) % 7 == 0 ? 1 : 0;
  EXPECT_FALSE(Overlapped);
  EXPECT_EQ(Count, int64_t{kThreads} * kRounds + Nested);
}

TEST(ReentrantLockConcurrencyTest, AWaiterSleepsUntilTheHolderLetsGo) {
  TReentrantLock Lock;
  // Several rounds, each with waiters that have long given up spinning when the lock is
  // released: every one of them must be woken, one after the other.
  for (int Round = 0; Round < 3; ++Round) {
    Lock.lock();
    std::atomic<int> Started{0}, Done{0};
    std::vector<std::thread> Waiters;
    for (int w = 0; w < 3; ++w) {
      Waiters.emplace_back([&] {
        ++Started;
        Lock.lock();
        ++Done;
        Lock.unlock();
      });
    }
    while (Started.load() < 3) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Done.load(), 0);
    Lock.unlock();
    for (std::thread& Waiter : Waiters) Waiter.join();
    EXPECT_EQ(Done.load(), 3);
  }
  EXPECT_TRUE(FreeForOthers(Lock));
}

}  // namespace
}  // namespace zv
