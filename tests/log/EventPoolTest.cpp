/*
 * Checks that memory for game events stays distinct while in use, survives being freed on another
 * thread, and goes back to the system with the log. One test calls Allocate and Free directly; the
 * others reach the pool by making events, mixing classes of different size. The threaded tests
 * make events on threads that end, then free them on the test's own thread.
 */
#include "log/EventPool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "log/GameEvents.h"
#include "log/Log.h"

namespace zv {
namespace {

TEST(EventPoolTest, LiveBlocksNeverOverlap) {
  std::vector<std::unique_ptr<TGameEvent>> Events;
  for (int32_t Round = 0; Round < 3; ++Round) {
    for (int32_t i = 0; i < 50000; ++i) {
      if (i % 3 == 0) Events.push_back(std::make_unique<TMoveEvent>(1, 0, i));
      if (i % 3 == 1) Events.push_back(std::make_unique<TSmellEvent>(i, i));
      if (i % 3 == 2) Events.push_back(std::make_unique<TEndTurnEvent>());
    }
    // Free every other event so that the next round reuses their blocks.
    for (size_t i = 0; i < Events.size(); i += 2) Events[i].reset();
    // Without this the nulls would fall together into one entry of Starts and fail the count. The
    // rounds leave 25000, 37500 and then 43750 events.
    std::erase(Events, nullptr);
  }
  std::set<const void*> Starts;
  const char* Last = nullptr;
  for (const auto& e : Events) Starts.insert(e.get());
  EXPECT_EQ(Starts.size(), Events.size());
  for (const void* p : Starts) {
    const char* Start = static_cast<const char*>(p);
    if (Last) {
      // Sorted addresses put neighbours side by side. The distance is between starts, so even an 8
      // byte TEndTurnEvent must take 16.
      EXPECT_GE(Start - Last, 16);
    }
    Last = Start;
  }
}

TEST(EventPoolTest, EventsMadeOnOneThreadAreFreedOnAnother) {
  // Each round starts new producer threads, so blocks also pass through the caches of
  // threads that have ended.
  for (int Round = 0; Round < 4; ++Round) {
    std::mutex Lock;
    std::condition_variable Ready;
    std::deque<std::unique_ptr<TGameEvent>> Queue;
    int Producing = 3;
    std::vector<std::thread> Producers;
    for (int p = 0; p < 3; ++p) {
      Producers.emplace_back([&, p] {
        for (int32_t i = 0; i < 20000; ++i) {
          std::unique_ptr<TGameEvent> Event;
          // The name depends on the Y coordinate, so the consumer can rebuild it: Y 300 must come
          // with "hill 300".
          if (i % 100 == 0)
            Event = std::make_unique<TAddHillEvent>(TPoint{p, i}, "hill " + std::to_string(i));
          else
            Event = std::make_unique<TSmellEvent>(p, i);
          const std::lock_guard<std::mutex> Guard(Lock);
          Queue.push_back(std::move(Event));
          Ready.notify_one();
        }
        // Producing changes under the lock; otherwise the consumer could test it, miss this
        // notification and sleep for good.
        const std::lock_guard<std::mutex> Guard(Lock);
        --Producing;
        Ready.notify_one();
      });
    }
    int Wrong = 0, Freed = 0;
    for (;;) {
      std::unique_lock<std::mutex> Guard(Lock);
      Ready.wait(Guard, [&] { return !Queue.empty() || Producing == 0; });
      // An empty queue here means that every producer has finished, so events still queued at that
      // moment are drained first.
      if (Queue.empty()) break;
      std::unique_ptr<TGameEvent> Event = std::move(Queue.front());
      Queue.pop_front();
      // Unlocking first lets the check and the free at the end of the pass run while producers
      // allocate.
      Guard.unlock();
      if (Event->Kind() == TEventKind::AddHill) {
        const auto& Hill = static_cast<const TAddHillEvent&>(*Event);
        Wrong += Hill.Name() != "hill " + std::to_string(Hill.Position().Y);
      } else {
        const auto& Smell = static_cast<const TSmellEvent&>(*Event);
        // Multiples of 100 were sent as hills, so a smell carrying one is wrong.
        Wrong += Smell.AntIndex() < 0 || Smell.AntIndex() > 2 || Smell.SmellValue() % 100 == 0;
      }
      ++Freed;
    }
    for (std::thread& t : Producers) t.join();
    EXPECT_EQ(Wrong, 0);
    EXPECT_EQ(Freed, 60000);
  }
}

TEST(EventPoolTest, LargeRequestsGoToTheGlobalAllocator) {
  void* Block = TEventPool::Allocate(TEventPool::kMaxBlockSize + 1000);
  std::fill_n(static_cast<char*>(Block), TEventPool::kMaxBlockSize + 1000, 'x');
  TEventPool::Free(Block, TEventPool::kMaxBlockSize + 1000);
  TEventPool::Free(nullptr, 24);
}

// Whether the page holding Address is still mapped into the process.
bool Mapped(const void* Address) {
  const long Page = ::sysconf(_SC_PAGESIZE);
  // mincore accepts only page-aligned addresses, so round down: with 4096 byte pages 0x12345
  // becomes 0x12000.
  auto* Start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(Address) &
                                        ~static_cast<std::uintptr_t>(Page - 1));
  unsigned char Resident = 0;
  // Only success matters, since a mapped page may be out of memory and leave Resident clear.
  return ::mincore(Start, static_cast<size_t>(Page), &Resident) == 0;
}

TEST(EventPoolTest, DestroyingALogReturnsItsEventsMemoryToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer events come from the global allocator";
#endif
  auto Log = std::make_unique<TLog>();
  std::vector<const TGameEvent*> Samples;
  // Made on a game thread that has ended, as in the program; freed on this one.
  std::thread([&] {
    for (int32_t i = 0; i < 100000; ++i) {
      const TGameEvent* Event = Log->Add(std::make_unique<TSmellEvent>(i, i));
      if (i % 10000 == 0) Samples.push_back(Event);
    }
  }).join();
  for (const TGameEvent* Event : Samples) EXPECT_TRUE(Mapped(Event));
  Log.reset();
  // The events are gone by now, so the pointers serve as addresses only and must not be
  // dereferenced.
  for (const TGameEvent* Event : Samples) EXPECT_FALSE(Mapped(Event));
}

}  // namespace
}  // namespace zv
