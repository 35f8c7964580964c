// The log's lock: taken again by its holder, exclusive between threads, and a thread
// that waits for it sleeps until the holder lets go instead of missing the release.
#include "log/ReentrantLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
  // The events showed while the text was still being read; the last lines' may be
  // appended only once the end of the input is seen.
  ASSERT_FALSE(Seen.empty());
  EXPECT_GT(Seen.back(), 0);
}

// Runs Body on a thread of its own and ends the process if it has not returned within a
// minute: a lost wakeup leaves a waiter asleep for ever, and the test must say so rather
// than hang.
void WithinAMinute(const std::function<void()>& Body) {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Done = false;
  std::thread Runner([&] {
    Body();
    const std::lock_guard<std::mutex> Guard(Lock);
    Done = true;
    Changed.notify_one();
  });
  std::unique_lock<std::mutex> Guard(Lock);
  if (!Changed.wait_for(Guard, std::chrono::minutes(1), [&] { return Done; })) {
    std::fprintf(stderr, "a thread waiting for the lock was never woken\n");
    std::abort();
  }
  Guard.unlock();
  Runner.join();
}

TEST(ReentrantLockConcurrencyTest, ThreadsTakeItOneAtATime) {
  TReentrantLock Lock;
  int64_t Count = 0;  // guarded by Lock only
  int32_t Inside = 0;
  bool Overlapped = false;
  constexpr int kThreads = 6, kRounds = 20000;
  WithinAMinute([&] {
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
          // Now and then a long hold, so that the others give up spinning and sleep while
          // newcomers keep arriving.
          if (i % 500 == t) std::this_thread::sleep_for(std::chrono::microseconds(200));
          --Inside;
        }
      });
    }
    for (std::thread& Thread : Threads) Thread.join();
  });
  int64_t Nested = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kRounds; ++i) Nested += (i + t) % 7 == 0 ? 1 : 0;
  EXPECT_FALSE(Overlapped);
  EXPECT_EQ(Count, int64_t{kThreads} * kRounds + Nested);
}

// Sleepers, and newcomers arriving just as the holder lets go: a newcomer that takes the
// lock must not wipe out the mark that tells the last holder to wake a sleeper.
TEST(ReentrantLockConcurrencyTest, NewcomersNeverLeaveASleeperBehind) {
  TReentrantLock Lock;
  WithinAMinute([&] {
    for (int Round = 0; Round < 200; ++Round) {
      Lock.lock();
      std::vector<std::thread> Threads;
      for (int w = 0; w < 2; ++w) {
        Threads.emplace_back([&] {
          Lock.lock();
          Lock.unlock();
        });
      }
      // Long enough for the two to have stopped spinning and gone to sleep.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::atomic<bool> Go{false};
      for (int n = 0; n < 4; ++n) {
        Threads.emplace_back([&] {
          while (!Go.load()) std::this_thread::yield();
          for (int i = 0; i < 50; ++i) {
            Lock.lock();
            Lock.unlock();
          }
        });
      }
      Go = true;
      Lock.unlock();
      for (std::thread& Thread : Threads) Thread.join();
    }
  });
  EXPECT_TRUE(FreeForOthers(Lock));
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
