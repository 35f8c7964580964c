// TMainForm: the program's one top-level window and the place where everything starts.
// It owns the world view, the background picture and the session it shows
// (TReplaySession: the options of the last game, the log of the current run, its sidecar,
// its timeline and its replay, the game thread). A new game runs on a TGameThread while
// the growing log is replayed into the view turn by turn; a saved log is replayed the same
// way. At the end of a replayed game the results dialog shows the standings.
#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "app/ActionUpdater.h"
#include "base/Point.h"

class QFileDialog;
#include <QStringList>
class QImage;
class QLabel;
class QTimer;

namespace Ui {
class TMainForm;
}

namespace zv {

class TGameMeta;
class TNoteBook;
class TNotesOverlay;
class TLog;
class TWorldView;
class TTimeline;
class TMapScrollArea;
class TExplorerPanel;
class TReplaySession;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int32_t kMinCellSize = 2, kMaxCellSize = 32;
  static constexpr int32_t kMinDelay = 5, kMaxDelay = 2000;
  // The numbers of turns one replay tick may apply.
  static constexpr int32_t kTurnsPerTick[] = {1, 2, 5, 10, 20, 50};

  // Builds the window and its view, reads the debug word (the first argument of the
  // program), loads background.bmp from the program's folder if it is there, and reads
  // the view settings.
  explicit TMainForm(QWidget* Parent = nullptr);
  // Frees the session, saves the view settings (a failure is reported in a message box),
  // then frees the view and the picture.
  ~TMainForm() override;

  // The actions' handlers (menu commands); errors reach the error report.
  void StartGameActionExecute();
  void ShowLogActionExecute();
  void PauseGameActionExecute();
  void ZoomInActionExecute();
  void ZoomOutActionExecute();
  void FasterActionExecute();
  void SlowerActionExecute();
  void AboutActionExecute();
  void FitActionExecute();
  void MoreTurnsActionExecute();
  void FewerTurnsActionExecute();

  // The explorer of the replay. SeekTo shows the world at Turn (clamped to the complete
  // turns of the log) and lets the replay go on from there, paused or not as it was; the
  // end of the game reached so shows no results. Nothing happens without a replay.
  void SeekTo(int32_t Turn);
  // Opens the log at Path and replays it, as Show log does with a chosen file. The file
  // is loaded on a thread of its own, the progress bar showing how far; a load still
  // running when another is asked for is cancelled. Where no thread can be started (a
  // process limit), the file is loaded before this returns.
  void OpenLogFile(const QString& Path);
  // Whether a log is being loaded.
  bool Loading() const;
  // Opens the log the program's arguments name (ParseCommandLine), as Show log opens a
  // chosen file: one that cannot be opened is reported as it would be there. "debug" as
  // the first argument only switches the debug mode; arguments the program does not take
  // are reported in a message box.
  void OpenFromArguments(const QStringList& Arguments);

  // Interrupts the worker's game (a player call in progress is cut off, the turn in
  // progress abandoned) and waits up to 100 times 100 ms, handling window messages
  // meanwhile; raises "Не удалось остановить игру." if it is still running then, which
  // only an in-process player that does not return can cause. New game, Show log and
  // closing asked for during the wait do nothing.
  void StopGameThread();
  // Stops the worker and the replay and frees the replay and the log.
  void StopAll();

  TWorldView& View() const { return *View_; }
  int32_t Delay() const { return Delay_; }
  bool Playing() const { return Playing_; }
  // The session shown (TReplaySession) as the window reads it.
  bool GameRunning() const;
  const TLog* Log() const;
  // The sidecar of the current run (TReplaySession::Meta): a loaded log's is what its
  // <log>.meta.gz held.
  const TGameMeta* Meta() const;
  // The players' notes of the current run, brought up to date from the game's live
  // sidecar, or read from the sidecar beside a log that was opened; none without a log.
  const TNoteBook* Notes();
  // The layer of Вид → Заметки over the view.
  TNotesOverlay* NotesOverlay() const { return NotesOverlay_; }
  // Whether the program's arguments (the program's name first) turn the debug mode on:
  // the first argument is "debug" in any letter case.
  static bool IsDebugWord(const QStringList& Arguments);
  // Where the game thread writes game.log.
  static QString GameLogPath();
  // The file dialog of Show log (tests choose the file through it).
  QFileDialog& OpenLogDialog() const { return *OpenLogDialog_; }
  // Runs the enabled rules now, as the idle cycle does.
  void UpdateActions() { Updater_->UpdateNow(); }
  // Progress bar maximum: the chosen duration during a game, the log's turn count for a
  // loaded log.
  int32_t ProgressMaximum() const;
  // What the About box says of the players' sandbox: what it cannot apply on this
  // machine (THostPool::SandboxGaps), each on its own line, or that it applies whole.
  static QString SandboxText();
  // The replay's turns per tick (one of kTurnsPerTick) and the zoom mode.
  int32_t TurnsPerTick() const { return TurnsPerTick_; }
  bool FitMode() const;
  // The complete turns of the current run's log, and its turns as the status bar counts
  // them ("Ход 123 из 400": the chosen duration during a game).
  int32_t AvailableTurns() const;
  int32_t TotalTurns() const;
  const TTimeline* Timeline() const;
  TMapScrollArea& MapScroll() const { return *MapScroll_; }
  TExplorerPanel& Explorer() const { return *Explorer_; }

 protected:
  // Closing stops a running worker first, so it never uses a released log and its
  // partial game.log is written. While a stop is waiting, closing is refused.
  void closeEvent(QCloseEvent* Event) override;
  // A log file dropped on the window is opened.
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void LoadViewSettings();
  void SaveViewSettings();
  void LoadBackground();
  void StartReplay();
  void ShowResults();
  void GameThreadTerminated(const QString& SaveError, bool Stopped);
  void TimerTimer();
  void ConnectActions();
  // Runs Action; an error that escapes it goes to the error report.
  template <typename F>
  void Report(F&& Action);
  void BuildExplorer();
  void ApplyFit();
  void AfterTick(int32_t Turns);
  void RefreshExplorer();
  void RefreshStatus();
  void ReportStop();
  void InspectCell(TPoint Cell);
  void ChooseAnt(int32_t Index);
  void StartLoading(const QString& Path);
  void CancelLoading();
  void LoadFinished(const QString& Error, const QStringList& Warnings);
  // Shows on the progress bar how much of the log being loaded has been read.
  void ShowLoadProgress();

  std::unique_ptr<Ui::TMainForm> Ui_;
  TWorldView* View_ = nullptr;  // a child widget; freed explicitly before the picture
  std::unique_ptr<QImage> Background_;
  std::unique_ptr<TReplaySession> Session_;
  TNotesOverlay* NotesOverlay_ = nullptr;
  int32_t Delay_ = 10;
  bool Playing_ = false;
  QTimer* Timer_ = nullptr;
  QFileDialog* OpenLogDialog_ = nullptr;
  TMapScrollArea* MapScroll_ = nullptr;
  TExplorerPanel* Explorer_ = nullptr;
  QTimer* LoadTimer_ = nullptr;
  QLabel* TurnLabel_ = nullptr;
  QLabel* SpeedLabel_ = nullptr;
  int32_t TurnsPerTick_ = 1;
  bool FitPending_ = false;                  // the next drawing of a new run fits the window
  bool SuppressResults_ = false;             // the end of the game is reached by a seek
  bool UpdatingSlider_ = false;              // the slider is set by the replay, not by the user
  bool StopReportPending_ = false;           // shown when playing reaches its last turn
  std::unique_ptr<TActionUpdater> Updater_;  // last: its handlers use everything above
};

}  // namespace zv
