#include "cli/SignalStop.h"

#include <signal.h>

namespace zv {

namespace {

volatile sig_atomic_t Received = 0;
struct sigaction PreviousInt, PreviousTerm;

void Note(int Signal) {
  Received = Signal;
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
  sigaction(SIGINT, &PreviousInt, nullptr);
  sigaction(SIGTERM, &PreviousTerm, nullptr);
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
