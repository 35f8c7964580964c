#include "app/GameThread.h"

#include <cerrno>

#include "base/Format.h"
#include "base/StartFailure.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "log/Log.h"
#include "sim/Game.h"
#include "sim/GameRunner.h"
#include "sim/PlayerOutput.h"

namespace zv {

TGameThread::TGameThread(std::unique_ptr<TGame> Game, QString LogPath)
    : Game_(std::move(Game)), LogPath_(std::move(LogPath)) {}

TGameThread::~TGameThread() = default;

void TGameThread::Launch() {
  start();
  // A thread that could not be created is neither running nor finished. Qt keeps the
  // reason to a warning of its own; pthread_create fails only for want of resources or
  // for the limit on processes, EAGAIN either way.
  if (!isRunning() && !isFinished())
    throw EStartFailed(
        Format("Не удалось запустить поток игры: %s. Игра не начата.", StartFailureReason(EAGAIN)));
}

void TGameThread::Interrupt() {
  requestInterruption();
  const std::lock_guard<std::mutex> Lock(GameMutex_);
  if (Game_) Game_->Interrupt();
}

void TGameThread::Finish(TGameRunner& Runner) {
  // Nobody can be told on this thread: the window shows it once the replay has come to
  // the last complete turn.
  StopError_ = QString::fromStdString(Runner.Outcome().Error);
  try {
    Runner.Save();
  } catch (const std::exception& e) {
    SaveError_ = QString::fromStdString(ErrorText(e));
  } catch (...) {
    SaveError_ = QString("Не удалось записать лог файл \"%1\" на диск.").arg(LogPath_);
  }
  const int32_t Players = Game_->PlayerCount();
  Game_->FreePlayers();
  // Once no host writes them any more: the players that printed nothing leave no file.
  FinishPlayerOutputs(LogPath_.toStdString(), Players);
  const std::lock_guard<std::mutex> Lock(GameMutex_);
  Game_.reset();
}

void TGameThread::run() {
  TGameRunner Runner(*Game_,
                     {LogPath_.toStdString(), 0, [this] { return isInterruptionRequested(); }});
  // A player ending this thread inside its call: the unwinding goes on, but the log up
  // to that turn is still written and the window learns why.
  Runner.Play([&] { Finish(Runner); });
  Finish(Runner);
}

}  // namespace zv
