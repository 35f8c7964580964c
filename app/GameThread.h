// TGameThread: the worker that plays one game. It owns the game from its construction
// and frees it (and so the players) when its body ends. The log stays with the main
// window. Stopping is cooperative: the body looks at the interruption flag between turns.
#pragma once

#include <QString>
#include <QThread>
#include <memory>

namespace zv {

class TGame;

class TGameThread : public QThread {
  Q_OBJECT

 public:
  // Game must be set up (options and players); LogPath is where the log is written when
  // the game ends or is stopped.
  TGameThread(std::unique_ptr<TGame> Game, QString LogPath);
  ~TGameThread() override;

  // Read once the thread has finished. Why the game stopped before its end (the error's
  // own text; empty when it ended or was asked to stop), and why game.log could not be
  // written (empty when it was).
  QString StopError() const { return StopError_; }
  QString SaveError() const { return SaveError_; }

 protected:
  // Start, then turns until asked to stop or over, then the log file; an error ends
  // these steps and is kept for the window (StopError, SaveError); the replay stops
  // after the last complete turn. In every case the players and the game are freed.
  void run() override;

 private:
  std::unique_ptr<TGame> Game_;
  QString LogPath_;
  QString StopError_;
  QString SaveError_;
};

}  // namespace zv
