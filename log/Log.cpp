// TLog's container: the events in blocks that never move, appended and read under its
// lock. Its loader is log/LogLoad.cpp, its saver log/LogSave.cpp.
#include "log/Log.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "base/Assert.h"
#include "log/LogHelpers.h"

namespace zv {

namespace {

std::atomic<bool> HelpersFail{false};

}  // namespace

namespace log_helpers {

void CheckHelpersMayStart() {
  if (HelpersFail.load(std::memory_order_relaxed))
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

size_t MaxHelpers() {
  return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}

}  // namespace log_helpers

void TLog::FailHelperThreadsForTest(bool Fail) {
  HelpersFail.store(Fail);
}

TLog::TLog() = default;

TLog::~TLog() {
  const std::lock_guard<TReentrantLock> Guard(Mutex_);
  Blocks_.clear();
}

void TLog::RefuseNull_(const std::unique_ptr<TGameEvent>& Event) {
  ZV_ASSERT(Event != nullptr);
}

// Add itself is inline (Log.h); its check fails in RefuseNull_ above, so that the message
// names this file as before.
TGameEvent* TLog::AddLocked_(std::unique_ptr<TGameEvent> Event) {
  ZV_ASSERT(Event != nullptr);
  return Append_(Event, Event->IsEndTurn());
}

void TLog::NewBlock_() {
  constexpr size_t kBlockBytes = kBlockLength * sizeof(std::unique_ptr<TGameEvent>);
  if (NextInRun_ == RunEnd_) {
    const size_t Bytes = Runs_.empty() ? kBlockBytes : std::max(kBlockBytes, kHugePageSize);
    TPageRun Run(MapRun(Bytes, true), TRunUnmap{Bytes});
    Runs_.push_back(std::move(Run));
    NextInRun_ = static_cast<char*>(Runs_.back().get());
    RunEnd_ = NextInRun_ + Bytes;
  }
  auto* Slots = reinterpret_cast<std::unique_ptr<TGameEvent>*>(NextInRun_);
  std::uninitialized_value_construct_n(Slots, kBlockLength);
  Blocks_.push_back(std::unique_ptr<TBlock, TBlockEnd>(Slots));
  NextInRun_ += kBlockBytes;
  Tail_ = Slots;
  TailEnd_ = Slots + kBlockLength;
}

const TGameEvent* TLog::GetEvent(int32_t Index) const {
  const std::lock_guard<TReentrantLock> Guard(Mutex_);
  const int32_t Count = Count_.load(std::memory_order_relaxed);
  if (Index < 0 || Index >= Count) throw EListError(Index, Count);
  return Slot_(static_cast<size_t>(Index));
}

}  // namespace zv
