#include "cli/GameRun.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "base/Format.h"
#include "base/StartFailure.h"
#include "cli/SignalStop.h"
#include "sim/Game.h"
#include "sim/GameRunner.h"

namespace zv {

namespace {

std::string PlayHere(TGameRunner& Runner, TSignalStop& Stop, const std::string& Why,
                     const std::function<void()>& ThreadEnded) {
  struct TRaised {
    TSignalStop& Stop;
    ~TRaised() { Stop.RaiseOnSignal(nullptr); }
  } Raised{Stop};
  Stop.RaiseOnSignal(&Runner.Game().StopFlag());
  Runner.Play(ThreadEnded);
  return Format("Не удалось запустить поток игры (%s): игра идёт в основном потоке.", Why);
}

}  // namespace

std::string PlayGame(TGameRunner& Runner, TSignalStop& Stop,
                     const std::function<void()>& ThreadEnded) {
  std::atomic<bool> Done{false};
  std::thread Worker;
  std::string Why;
  try {
    Worker = std::thread([&] {
      struct TDone {
        std::atomic<bool>& Flag;
        ~TDone() { Flag = true; }
      } MarkDone{Done};
      // A player's pthread_exit ends only this thread; the runner keeps why.
      Runner.Play();
    });
  } catch (const std::system_error& e) {
    Why = StartFailureReason(e.code().value());
  }
  // Outside the handler: a player's pthread_exit could not be caught inside another.
  if (!Worker.joinable()) return PlayHere(Runner, Stop, Why, ThreadEnded);
  // SIGINT or SIGTERM stops the game as the window's stop does: the turn in progress is
  // abandoned, a call in progress cut off.
  while (!Done.load()) {
    if (Stop.Signal()) {
      Runner.Game().Interrupt();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Worker.join();
  return {};
}

}  // namespace zv
