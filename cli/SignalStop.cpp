#include "cli/SignalStop.h"

#include <signal.h>

namespace zv {

namespace {

volatile sig_atomic_t Received = 0;
struct sigaction PreviousInt, PreviousTerm;
// Stored by the handler: a lock-free atomic, as a handler may touch no other kind.
std::atomic<std::atomic<bool>*> Raised{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<std::atomic<bool>*>::is_always_lock_free);

void Note(int Signal) {
  Received = Signal;
  if (std::atomic<bool>* Flag = Raised.load()) Flag->store(true);
}

}  // namespace

TSignalStop::TSignalStop() {
  Received = 0;
  struct sigaction Action {};
  Action.sa_handler = Note;
  sigemptyset(&Action.sa_mask);
  // The first signal is ours; the handler then reverts to the default for the next one.
  Action.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
  sigaction(SIGINT, &Action, &PreviousInt);
  sigaction(SIGTERM, &Action, &PreviousTerm);
}

TSignalStop::~TSignalStop() {
  Raised.store(nullptr);
  sigaction(SIGINT, &PreviousInt, nullptr);
  sigaction(SIGTERM, &PreviousTerm, nullptr);
}

void TSignalStop::RaiseOnSignal(std::atomic<bool>* Flag) noexcept {
  Raised.store(Flag);
  if (Flag != nullptr && Received != 0) Flag->store(true);
}

int TSignalStop::Signal() const noexcept {
  return Received;
}

const char* TSignalStop::SignalName() const noexcept {
  switch (Received) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "";
  }
}

}  // namespace zv
