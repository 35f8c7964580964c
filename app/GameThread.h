// TGameThread: the worker that plays one game. It owns the game from its construction
// and frees it (and so the players) when its body ends. The log and the sidecar's live
// twin stay with the window's replay session. Stopping: the body looks at the
// interruption flag between turns, and Interrupt cuts off a player call in progress.
#pragma once

#include <QString>
#include <QThread>
#include <memory>
#include <mutex>
#include <string>

namespace zv {

class TGame;
class TGameRunner;

class TGameThread : public QThread {
  Q_OBJECT

 public:
  // Game must be set up (options and players); LogPath is where the log and its sidecar
  // are written when the game ends or is stopped.
  TGameThread(std::unique_ptr<TGame> Game, QString LogPath);
  ~TGameThread() override;

  // Starts the thread. Raises EStartFailed, saying why, when the system starts no thread
  // (a process limit): the game has not begun then and goes with this object.
  void Launch();

  // Safe from any thread, also once the game is gone: asks the thread to stop and
  // interrupts the game, so that a player call in progress ends at once (for an
  // in-process player only when the call returns) and the turn in progress is abandoned.
  void Interrupt();

  // Read once the thread has finished. Why the game stopped before its end (the error's
  // own text, in the wording of the game's errors; empty when it ended or was asked to
  // stop), and why game.log or its sidecar could not be written (empty when they were).
  QString StopError() const { return StopError_; }
  QString SaveError() const { return SaveError_; }

 protected:
  // Plays the game to its end through TGameRunner (the log's old sidecar removed, turns
  // until asked to stop or over), then the log file and its sidecar; an error ends these steps and
  // is kept for the window (StopError, SaveError); the replay stops after the last complete turn. A
  // player ending the thread (pthread_exit) still has the log saved. In every case the players and
  // the game are freed, and the empty output files of the players removed (FinishPlayerOutputs).
  void run() override;

 private:
  // Saves the game (TGameRunner::Save), then frees it and its players.
  void Finish(TGameRunner& Runner);

  std::unique_ptr<TGame> Game_;
  std::mutex GameMutex_;  // Game_ against Interrupt from another thread
  QString LogPath_;
  QString StopError_;
  QString SaveError_;
};

}  // namespace zv
