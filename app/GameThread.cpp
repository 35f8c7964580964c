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
  } catch (const std::exception& e) {
    // Nobody can be told on this thread: the window shows it once the replay has come
    // to the last complete turn.
    StopError_ = QString::fromUtf8(e.what());
  } catch (...) {
    StopError_ = "Неизвестная ошибка";
  }
  if (Started) {
    try {
      // Also after an error: the log up to the failure is what shows why it stopped.
      Game_->Log().SaveToFile(LogPath_.toStdString());
    } catch (const std::exception& e) {
      SaveError_ = QString::fromUtf8(e.what());
    } catch (...) {
      SaveError_ = QString("Не удалось записать лог файл \"%1\" на диск.").arg(LogPath_);
    }
  }
  Game_->FreePlayers();
  Game_.reset();
}

}  // namespace zv
