#include "app/GameThread.h"

#include "log/Log.h"
#include "sim/Game.h"

namespace zv {

TGameThread::TGameThread(std::unique_ptr<TGame> Game, QString LogPath)
    : Game_(std::move(Game)), LogPath_(std::move(LogPath)) {}

TGameThread::~TGameThread() = default;

void TGameThread::run() {
  bool Started = false;
  try {
    Game_->Start();
    Started = true;
    while (!isInterruptionRequested() && !Game_->IsOver()) Game_->DoTurn();
  } catch (...) {
    // A game stopped by an error (an unknown action code) or a failed start has nobody
    // to tell on this thread; the replay simply stops after its last complete turn.
  }
  if (Started) {
    try {
      // Also after an error: the log up to the failure is what shows why it stopped.
      Game_->Log().SaveToFile(LogPath_.toStdString());
    } catch (...) {
      // A log that cannot be written is not reported by the worker.
    }
  }
  Game_->FreePlayers();
  Game_.reset();
}

}  // namespace zv
