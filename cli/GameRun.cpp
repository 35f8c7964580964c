#include "cli/GameRun.h"

#include <cxxabi.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "base/Format.h"
#include "base/StartFailure.h"
#include "cli/SignalStop.h"
#include "sim/Game.h"
#include "sim/PlayerFailure.h"

namespace zv {

namespace {

void PlayTurns(TGame& Game) {
  Game.Start();
  while (!Game.IsOver() && !Game.Stopped()) Game.DoTurn();
}

ZV_CATCHES_FORCED_UNWIND
TGameRun PlayHere(TGame& Game, TSignalStop& Stop, const std::string& Why,
                  const std::function<void(const std::string&)>& ThreadEnded) {
  TGameRun Run;
  Run.Note = Format("Не удалось запустить поток игры (%s): игра идёт в основном потоке.", Why);
  struct TRaised {
    TSignalStop& Stop;
    ~TRaised() { Stop.RaiseOnSignal(nullptr); }
  } Raised{Stop};
  Stop.RaiseOnSignal(&Game.StopFlag());
  try {
    PlayTurns(Game);
  } catch (const abi::__forced_unwind&) {
    ThreadEnded(Game.UnwindError());
    throw;
  } catch (const std::exception& e) {
    Run.Error = e.what();
  }
  return Run;
}

}  // namespace

TGameRun PlayGame(TGame& Game, TSignalStop& Stop,
                  const std::function<void(const std::string& Error)>& ThreadEnded) {
  TGameRun Run;
  bool Unwound = false;
  std::atomic<bool> Done{false};
  std::thread Worker;
  std::string Why;
  try {
    Worker = std::thread([&]() ZV_CATCHES_FORCED_UNWIND {
      struct TDone {
        std::atomic<bool>& Flag;
        ~TDone() { Flag = true; }
      } MarkDone{Done};
      try {
        PlayTurns(Game);
      } catch (const abi::__forced_unwind&) {
        Unwound = true;
        throw;
      } catch (const std::exception& e) {
        Run.Error = e.what();
      }
    });
  } catch (const std::system_error& e) {
    Why = StartFailureReason(e.code().value());
  }
  // Outside the handler: a player's pthread_exit could not be caught inside another.
  if (!Worker.joinable()) return PlayHere(Game, Stop, Why, ThreadEnded);
  // SIGINT or SIGTERM stops the game as the window's stop does: the turn in progress is
  // abandoned, a call in progress cut off.
  while (!Done.load()) {
    if (Stop.Signal()) {
      Game.Interrupt();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Worker.join();
  if (Unwound) Run.Error = Game.UnwindError();
  return Run;
}

}  // namespace zv
