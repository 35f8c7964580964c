// TReplaySession: the game or log the main window shows, apart from the widgets that show
// it. It owns the options of the last game started, the log of the current run (`Log`),
// the sidecar's failures and notes, the timeline of the log's turns and the replay
// (`Reader`), and knows the worker (`GameThread`) while a game is played into the log and
// the load (TLogLoader) while a saved log is read for it.
// Everything here lives on the window's thread; the worker touches only the log and the
// sidecar's live twin, through their own locks.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zv {

class TFoodInitializer;
class TGameMeta;
class TGameThread;
class TLog;
class TLogLoader;
class TLogReader;
class TNoteBook;
class TPlayer;
class TTimeline;
struct TGameOptions;

class TReplaySession : public QObject {
  Q_OBJECT

 public:
  TReplaySession();
  // Frees the replay, the timeline, the log and the sidecar; a worker still running (one
  // that could not be stopped) is left its log and live sidecar, never freed under it.
  ~TReplaySession() override;

  // The options of the last game started (none for a loaded log), with their food
  // initializer, which the session owns from here.
  void SetOptions(std::unique_ptr<TGameOptions> Options);
  const TGameOptions* Options() const { return Options_.get(); }

  // Starts a game of Players (loaded, seat by seat) on the options set before, into a new
  // log, live sidecar and notes, on a worker that writes the log and its sidecar at LogPath
  // when the game ends. Raises EStartFailed when no thread starts: the players are freed
  // then and the session holds no log.
  void StartGame(std::vector<std::unique_ptr<TPlayer>> Players, const QString& LogPath);
  // Loads the log at Path, with its timeline and its sidecar, on a thread of its own; a
  // load still running is cancelled first. Where no thread can be started (a process
  // limit), the log is loaded before this returns. Either way the load-finished hook is
  // called on the window's thread once it is done.
  void StartLoading(const QString& Path);
  // The load that is wanted, if any, is cancelled: it frees what it had on its own thread
  // and its hook is not called.
  void CancelLoading();
  // Called once a load has finished: with the error that stopped it (its own text; the
  // session is unchanged then), or with an empty error, the log being the session's now
  // in place of the one before (closed, as by Close), and what the user is to be told of
  // its sidecar (TLogLoader::MetaWarnings). No game may run when a load finishes.
  void SetOnLoadFinished(
      std::function<void(const QString& Error, const QStringList& Warnings)> Hook) {
    OnLoadFinished_ = std::move(Hook);
  }
  bool Loading() const { return Loader_ != nullptr; }
  // The file being loaded and how far the load has come (TLogLoader::Progress); only
  // while Loading.
  const QString& LoadingPath() const;
  int32_t LoadProgress() const;
  // A new replay of the log from its start (the timeline made if there is none); the log
  // must be there. The caller sets its listeners and hooks and starts it. Forgets why the
  // last game stopped.
  TLogReader& StartReplay();

  // Interrupts the worker's game and waits up to 100 times 100 ms, handling window
  // messages meanwhile; raises "Не удалось остановить игру." if it is still running then.
  // Nothing happens without a worker.
  void StopGameThread();
  // Whether StopGameThread is waiting for the worker.
  bool Stopping() const { return Stopping_; }
  // Frees the replay, the log and its timeline (on a thread of the pool: a large log takes
  // a while to go), the sidecar and the notes. The worker must have ended.
  void Close();

  // Called on the window's thread once the worker has ended, with why the log or its
  // sidecar could not be written (empty when they were) and whether the game stopped
  // before its end on an error (StopError says which) rather than by StopGameThread.
  void SetOnGameThreadEnd(std::function<void(const QString& SaveError, bool Stopped)> Hook) {
    OnGameThreadEnd_ = std::move(Hook);
  }
  // Why the last game stopped before its end (empty when it did not, or was stopped).
  const QString& StopError() const { return StopError_; }

  const TLog* Log() const { return Log_.get(); }
  TLogReader* Reader() const { return Reader_.get(); }
  TTimeline* Timeline() const { return Timeline_.get(); }
  // The sidecar: for a game its live twin, which the worker fills as it plays (read it
  // through its own locked accessors); for a loaded log what its sidecar held (empty
  // without one). None without a log.
  const TGameMeta* Meta() const { return Meta_.get(); }
  // The players' notes, brought up to date from the game's live sidecar; none without a
  // log.
  const TNoteBook* Notes();
  bool GameRunning() const { return GameThread_ != nullptr; }

  // The complete turns of the log, and its turns as the status bar counts them (the
  // chosen duration during a game).
  int32_t AvailableTurns() const;
  int32_t TotalTurns() const;
  // The progress bar's maximum: the chosen duration during a game, the log's turn count
  // for a loaded log.
  int32_t ProgressMaximum() const;

 private:
  void GameThreadTerminated();
  void LoadFinished(TLogLoader* Loader);

  std::unique_ptr<TGameOptions> Options_;
  std::unique_ptr<TFoodInitializer> OptionsFood_;  // the food initializer of Options_
  std::unique_ptr<TLog> Log_;
  std::unique_ptr<TGameMeta> Meta_;      // the sidecar's twin of Log_
  std::unique_ptr<TNoteBook> Notes_;     // the notes of Meta_, or of Log_'s sidecar
  size_t NotesCursor_ = 0;               // the lines of Meta_ looked at for notes
  std::unique_ptr<TTimeline> Timeline_;  // the turns of Log_; destroyed before it
  std::unique_ptr<TLogReader> Reader_;   // replays Log_; destroyed before it
  TGameThread* GameThread_ = nullptr;    // the running worker; deletes itself when ended
  bool Stopping_ = false;
  QString StopError_;
  std::function<void(const QString&, bool)> OnGameThreadEnd_;
  // The load that is wanted, a child of the session (so that one still running when the
  // session goes is cancelled and waited for then); cancelled ones delete themselves.
  TLogLoader* Loader_ = nullptr;
  std::function<void(const QString&, const QStringList&)> OnLoadFinished_;
};

}  // namespace zv
