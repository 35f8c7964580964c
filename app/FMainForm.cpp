#include "app/FMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "app/Background.h"
#include "app/CommandLine.h"
#include "app/ExportAction.h"
#include "app/FNewGameForm.h"
#include "app/FResultsForm.h"
#include "app/FileDialogs.h"
#include "app/Messages.h"
#include "app/NotesMenu.h"
#include "app/ReplaySession.h"
#include "app/Settings.h"
#include "app/SmellMenu.h"
#include "base/StartFailure.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "host/PlayerLoader.h"
#include "meta/NoteBook.h"
#include "package/InstallLayout.h"
#include "sim/FaultGuard.h"
#include "sim/Game.h"
#include "sim/GameMeta.h"
#include "sim/GameState.h"
#include "ui_FMainForm.h"
#include "view/AntInspector.h"
#include "view/ExplorerPanel.h"
#include "view/FoodChart.h"
#include "view/Legend.h"
#include "view/LogReader.h"
#include "view/MapFit.h"
#include "view/MapScrollArea.h"
#include "view/Timeline.h"
#include "view/WorldView.h"

namespace zv {

namespace {

const char* const kVisualization = "visualization";
constexpr int kProgressIntervalMs = 20;

// The number of turns per tick of the list nearest to Value from below (1 at least).
int32_t ListedTurnsPerTick(int32_t Value) {
  int32_t Result = TMainForm::kTurnsPerTick[0];
  for (const int32_t Turns : TMainForm::kTurnsPerTick)
    if (Turns <= Value) Result = Turns;
  return Result;
}

// The folder for the program's own files: the program's folder when it can be written
// and is not the install folder, else the user's data folder.
QString WritableFolder(QStandardPaths::StandardLocation Fallback) {
  const QString Program = TSettings::ProgramFolder();
  if (!IsInstalledProgramFolder(Program.toStdString()) && QFileInfo(Program).isWritable())
    return Program;
  const QString Folder = QStandardPaths::writableLocation(Fallback);
  QDir().mkpath(Folder);
  return Folder;
}

}  // namespace

template <typename F>
void TMainForm::Report(F&& Action) {
  try {
    Action();
  } catch (const std::exception& e) {
    ShowError(this, QString::fromStdString(ErrorText(e)));
  }
}

TMainForm::TMainForm(QWidget* Parent)
    : QMainWindow(Parent),
      Ui_(std::make_unique<Ui::TMainForm>()),
      Session_(std::make_unique<TReplaySession>()) {
  Ui_->setupUi(this);
  Session_->SetOnGameThreadEnd(
      [this](const QString& SaveError, bool Stopped) { GameThreadTerminated(SaveError, Stopped); });
  Session_->SetOnLoadFinished(
      [this](const QString& Error, const QStringList& Warnings) { LoadFinished(Error, Warnings); });
  // The program's icon, for this window and, as the application's, for every dialog.
  QApplication::setWindowIcon(QIcon(":/zuviran/zuviran.svg"));
  setWindowIcon(QApplication::windowIcon());

  View_ = new TWorldView(Ui_->ClientArea);
  View_->setObjectName("View");
  View_->SetColor(palette().color(QPalette::Dark));  // the button-shadow colour
  View_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  BuildExplorer();
  View_->SetOnGameEnd([this](TWorldView&) { ShowResults(); });

  View_->SetDebugMode(IsDebugWord(QCoreApplication::arguments()));

  LoadBackground();
  View_->SetBackground(Background_.get());

  Timer_ = new QTimer(this);
  Timer_->setObjectName("Timer");
  Timer_->setInterval(kProgressIntervalMs);
  connect(Timer_, &QTimer::timeout, this, [this] { TimerTimer(); });
  LoadTimer_ = new QTimer(this);
  LoadTimer_->setInterval(50);
  connect(LoadTimer_, &QTimer::timeout, this, [this] { ShowLoadProgress(); });

  // The dialog opens where the last game's log is written, which is the program's folder
  // unless that cannot be written.
  OpenLogDialog_ = new QFileDialog(this, QString(), QFileInfo(GameLogPath()).absolutePath(),
                                   "Log files (*.log)");
  OpenLogDialog_->setObjectName("OpenLogDialog");
  OpenLogDialog_->setDefaultSuffix("log");
  OpenLogDialog_->setFileMode(QFileDialog::ExistingFile);
  OpenLogDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  HideCompletionOnClose(*OpenLogDialog_);

  LoadViewSettings();
  ConnectActions();
  TSmellOverlay* Smells = AddSmellMenu(
      Ui_->ViewMenu, *Updater_, [this] { return Session_->Log(); }, View_);
  NotesOverlay_ = AddNotesMenu(
      Ui_->ViewMenu, *Updater_, [this] { return Notes(); }, View_);
  AddExportAction(
      this, Ui_->GameMenu, *Updater_, [this] { return Session_->Log(); }, View_,
      [Smells] { return Smells ? Smells->Hill() : -1; });
}

TMainForm::~TMainForm() {
  // A worker still running here could not be stopped by closeEvent; its log and thread
  // object are left to it (the process ends with it), never freed under it. The session
  // goes before the view its replay draws into; an empty one stays for the timers and
  // rules that may still run while a failure to save the settings is shown.
  Session_ = std::make_unique<TReplaySession>();
  try {
    SaveViewSettings();
  } catch (const std::exception&) {
    ShowMessageBox(this, windowTitle(), "Не удалось сохранить настройки", QMessageBox::Critical);
  }
  Updater_.reset();
  Session_.reset();
  delete View_;
  View_ = nullptr;
  Background_.reset();
}

void TMainForm::BuildExplorer() {
  MapScroll_ = new TMapScrollArea(View_, Ui_->ClientArea);
  MapScroll_->setObjectName("MapScroll");
  Explorer_ = new TExplorerPanel(Ui_->ClientArea);
  auto* Row = new QHBoxLayout;
  Row->setSpacing(0);
  Row->setContentsMargins(0, 0, 0, 0);
  Row->addWidget(MapScroll_, 1);
  Row->addWidget(Explorer_);
  Ui_->ClientLayout->insertLayout(0, Row, 1);
  View_->SetEmptyText("Игра → Новая... (Ctrl+N)");
  // The legend counts each player's failed calls up to the turn shown, from the game's
  // live sidecar or a loaded log's.
  // Without a sidecar (a log saved elsewhere) the counts last set stay.
  Explorer_->Legend().SetFailureProvider([this] {
    std::vector<int64_t> Counts;
    if (const TGameMeta* Meta = Session_->Meta())
      Counts = Meta->FailureTotalsAt(View_->CurrentTurn());
    return Counts.empty() ? Explorer_->Legend().FailureCounts() : Counts;
  });

  MapScroll_->SetOnClick([this](QPoint At) {
    if (const auto Cell = View_->CellAt(At)) InspectCell(*Cell);
  });
  MapScroll_->SetOnRoomChanged([this] {
    if (FitMode()) ApplyFit();
  });
  Explorer_->Chart().SetOnSeek([this](int32_t Turn) { SeekTo(Turn); });
  Explorer_->Inspector().SetOnAntChosen([this](int32_t Ant) { ChooseAnt(Ant); });
  connect(Ui_->TimelineSlider, &QSlider::valueChanged, this, [this](int Turn) {
    if (!UpdatingSlider_) SeekTo(Turn);
  });

  TurnLabel_ = new QLabel(this);
  TurnLabel_->setObjectName("TurnLabel");
  SpeedLabel_ = new QLabel(this);
  SpeedLabel_->setObjectName("SpeedLabel");
  Ui_->StatusBar->addWidget(TurnLabel_, 1);
  Ui_->StatusBar->addPermanentWidget(SpeedLabel_);
  setAcceptDrops(true);
}

void TMainForm::ConnectActions() {
  Updater_ = std::make_unique<TActionUpdater>();
  Updater_->Add([this] { Ui_->PauseGameAction->setEnabled(View_->GameInProgress()); });
  Updater_->Add([this] { Ui_->ZoomInAction->setEnabled(View_->CellSize() < kMaxCellSize); });
  Updater_->Add([this] { Ui_->ZoomOutAction->setEnabled(View_->CellSize() > kMinCellSize); });
  Updater_->Add([this] { Ui_->FasterAction->setEnabled(View_->GameInProgress() && Delay_ > 10); });
  Updater_->Add(
      [this] { Ui_->SlowerAction->setEnabled(View_->GameInProgress() && Delay_ < 1000); });
  Updater_->Add([this] {
    Ui_->MoreTurnsAction->setEnabled(TurnsPerTick_ < std::end(kTurnsPerTick)[-1]);
    Ui_->FewerTurnsAction->setEnabled(TurnsPerTick_ > kTurnsPerTick[0]);
    const bool Seekable =
        Session_->Reader() && Session_->Timeline() && Session_->Timeline()->HasTurns();
    const int32_t Turn = View_->CurrentTurn();
    Ui_->StepBackAction->setEnabled(Seekable && Turn > 0);
    Ui_->FirstTurnAction->setEnabled(Seekable && Turn > 0);
    Ui_->StepForwardAction->setEnabled(Seekable && Turn < AvailableTurns());
    Ui_->LastTurnAction->setEnabled(Seekable && Turn < AvailableTurns());
  });
  Updater_->UpdateNow();

  Updater_->Bind(Ui_->StartGameAction, [this] { StartGameActionExecute(); });
  Updater_->Bind(Ui_->ShowLogAction, [this] { ShowLogActionExecute(); });
  Updater_->Bind(Ui_->PauseGameAction, [this] { PauseGameActionExecute(); });
  Updater_->Bind(Ui_->ZoomInAction, [this] { ZoomInActionExecute(); });
  Updater_->Bind(Ui_->ZoomOutAction, [this] { ZoomOutActionExecute(); });
  Updater_->Bind(Ui_->FasterAction, [this] { FasterActionExecute(); });
  Updater_->Bind(Ui_->SlowerAction, [this] { SlowerActionExecute(); });
  Updater_->Bind(Ui_->AboutAction, [this] { AboutActionExecute(); });
  Updater_->Bind(Ui_->ExitAction, [this] { close(); });
  Updater_->Bind(Ui_->FitAction, [this] { FitActionExecute(); });
  Updater_->Bind(Ui_->MoreTurnsAction, [this] { MoreTurnsActionExecute(); });
  Updater_->Bind(Ui_->FewerTurnsAction, [this] { FewerTurnsActionExecute(); });
  Updater_->Bind(Ui_->StepBackAction, [this] { SeekTo(View_->CurrentTurn() - 1); });
  Updater_->Bind(Ui_->StepForwardAction, [this] { SeekTo(View_->CurrentTurn() + 1); });
  Updater_->Bind(Ui_->FirstTurnAction, [this] { SeekTo(0); });
  Updater_->Bind(Ui_->LastTurnAction, [this] {
    // The live end is where the game is now, not where the last tick saw it.
    if (TTimeline* Timeline = Session_->Timeline()) Timeline->Scan();
    SeekTo(AvailableTurns());
  });
  // The shortcuts work while the view has the focus, without the menu open.
  for (QAction* Action : findChildren<QAction*>()) Action->setShortcutContext(Qt::WindowShortcut);
}

void TMainForm::LoadBackground() {
  const QString Path = QDir(TSettings::ProgramFolder()).filePath("background.bmp");
  QString Problem;
  auto Picture = LoadBackgroundPicture(Path, Problem);
  if (!Picture) {
    // A picture that cannot be read costs the picture, not the program.
    if (!Problem.isEmpty())
      ShowMessageBox(
          this, windowTitle(),
          QString("Не удалось загрузить картинку фона %1: %2. Игра покажет поле без неё.")
              .arg(QDir::toNativeSeparators(Path), Problem),
          QMessageBox::Warning);
    return;
  }
  Background_ = std::move(Picture);
}

void TMainForm::LoadViewSettings() {
  TSettings Settings;
  View_->SetCellSize(
      std::clamp(Settings.ReadInteger(kVisualization, "cellSize", 8), kMinCellSize, kMaxCellSize));
  Delay_ = std::clamp(Settings.ReadInteger(kVisualization, "delay", 10), kMinDelay, kMaxDelay);
  Ui_->FitAction->setChecked(Settings.ReadInteger(kVisualization, "fit", 1) != 0);
  TurnsPerTick_ = ListedTurnsPerTick(Settings.ReadInteger(kVisualization, "turnsPerTick", 1));
  RefreshStatus();
}

void TMainForm::SaveViewSettings() {
  TSettings Settings;
  Settings.WriteInteger(kVisualization, "cellSize", View_->CellSize());
  Settings.WriteInteger(kVisualization, "delay", Delay_);
  Settings.WriteInteger(kVisualization, "fit", FitMode() ? 1 : 0);
  Settings.WriteInteger(kVisualization, "turnsPerTick", TurnsPerTick_);
}

bool TMainForm::IsDebugWord(const QStringList& Arguments) {
  return Arguments.size() > 1 && zv::IsDebugWord(Arguments.at(1));
}

QString TMainForm::GameLogPath() {
  return QDir(WritableFolder(QStandardPaths::AppDataLocation)).filePath("game.log");
}

void TMainForm::StopGameThread() {
  Session_->StopGameThread();
}

void TMainForm::StopAll() {
  Playing_ = false;
  Session_->StopGameThread();
  Timer_->stop();
  CancelLoading();
  Session_->Close();
}

bool TMainForm::Loading() const {
  return Session_->Loading();
}

bool TMainForm::GameRunning() const {
  return Session_->GameRunning();
}

const TLog* TMainForm::Log() const {
  return Session_->Log();
}

const TGameMeta* TMainForm::Meta() const {
  return Session_->Meta();
}

const TNoteBook* TMainForm::Notes() {
  return Session_->Notes();
}

const TTimeline* TMainForm::Timeline() const {
  return Session_->Timeline();
}

void TMainForm::StartGameActionExecute() {
  if (Session_->Stopping()) return;
  Report([this] {
    StopAll();
    if (TFaultGuard::ProcessUnsound()) {
      // Loading a player would wait for ever on the lock that fault left held.
      throw Exception(
          "Игрок вызвал сбой в системной библиотеке; новую игру можно начать только после "
          "перезапуска программы.");
    }
    TNewGameForm Form(this);
    if (Form.exec() != QDialog::Accepted) return;
    Session_->SetOptions(Form.CreateOptions());
    if (!Session_->Options()) return;

    // The game's players are loaded for it, seat by seat, as the dialog's options say;
    // the dialog's own loads only showed their names.
    TPlayerOptions PlayerOptions = Form.PlayerOptions();
    PlayerOptions.OutputPrefix = QFile::encodeName(GameLogPath()).toStdString();
    TPlayerLoader Loader(PlayerOptions);
    std::vector<std::unique_ptr<TPlayer>> Players;
    const std::vector<std::string> Files = Form.PlayerFiles();
    for (size_t i = 0; i < Files.size(); ++i)
      Players.push_back(Loader.Load(Files[i], static_cast<int32_t>(i)));

    Session_->StartGame(std::move(Players), GameLogPath());
    StartReplay();
  });
}

void TMainForm::StartReplay() {
  Playing_ = true;
  View_->Reset();
  View_->SetMarkedAnt(-1);
  Explorer_->Inspector().Clear();
  Explorer_->Chart().Clear();
  StopReportPending_ = false;
  FitPending_ = FitMode();
  TLogReader& Reader = Session_->StartReplay();
  Reader.SetTurnsPerTick(TurnsPerTick_);
  Reader.SetTickHooks([this] { View_->HoldPaint(); }, [this](int32_t Turns) { AfterTick(Turns); });
  Reader.SetOnError(
      [this](const std::exception& e) { ShowError(this, QString::fromStdString(ErrorText(e))); });
  Reader.AddListener(View_);
  Reader.SetInterval(Delay_);
  Reader.Start();
  Ui_->PauseGameAction->setChecked(false);
  Timer_->start();
  RefreshExplorer();
}

void TMainForm::AfterTick(int32_t Turns) {
  // The first frame of a new run is already fitted to the window.
  if (Turns > 0 && FitPending_ && View_->State()) {
    FitPending_ = false;
    ApplyFit();
  }
  // The map reaches the screen together with the counter, the colonies, the chart and
  // the slider of its turn, never ahead of them.
  if (Turns > 0) RefreshExplorer();
  View_->ReleasePaint();
  if (StopReportPending_ && !Session_->GameRunning() && Session_->Timeline() && View_->State() &&
      View_->CurrentTurn() >= Session_->Timeline()->TurnCount())
    ReportStop();
}

bool TMainForm::FitMode() const {
  return Ui_->FitAction->isChecked();
}

void TMainForm::ApplyFit() {
  const TGameState* State = View_->State();
  if (!State) return;
  const int32_t CellSize = FitCellSize(*State, MapScroll_->Room(), kMinCellSize, kMaxCellSize);
  Report([&] { View_->SetCellSize(CellSize); });
}

int32_t TMainForm::AvailableTurns() const {
  return Session_->AvailableTurns();
}

int32_t TMainForm::TotalTurns() const {
  return Session_->TotalTurns();
}

void TMainForm::SeekTo(int32_t Turn) {
  TLogReader* Reader = Session_->Reader();
  TTimeline* Timeline = Session_->Timeline();
  if (!Reader || !Timeline) return;
  Timeline->Scan();
  if (!Timeline->HasTurns()) return;
  Turn = std::clamp(Turn, 0, Timeline->TurnCount());
  // Put on the screen only once everything beside the map shows the new turn too.
  View_->HoldPaint();
  struct TRelease {
    TWorldView& View;
    ~TRelease() { View.ReleasePaint(); }
  } Release{*View_};
  Report([&] {
    Reader->SetPosition(View_->SeekTo(*Timeline, Turn));
    if (Turn == Timeline->TurnCount() && Timeline->HasGameEnd()) {
      // The end reached by a jump: the game is over, but its results come only when
      // playing reaches it.
      SuppressResults_ = true;
      struct TRestore {
        bool& Flag;
        ~TRestore() { Flag = false; }
      } Restore{SuppressResults_};
      View_->EndGame();
      Reader->SetPosition(Timeline->GameEndPosition());
      StopReportPending_ = false;
    } else {
      if (!Playing_) {
        Playing_ = true;
        Timer_->start();
      }
      // A stopped game says why again when playing reaches its last turn, not when a
      // jump lands there.
      StopReportPending_ = !Session_->StopError().isEmpty() && !Session_->GameRunning() &&
                           Turn < Timeline->TurnCount();
    }
  });
  RefreshExplorer();
  if (!View_->GameInProgress()) Playing_ = false;
}

void TMainForm::RefreshExplorer() {
  const TGameState* State = View_->State();
  const int32_t Turn = View_->CurrentTurn();
  TTimeline* Timeline = Session_->Timeline();
  if (Timeline) {
    Timeline->Scan();
    Timeline->IndexTo(Turn);
  }
  {
    UpdatingSlider_ = true;
    struct TRestore {
      bool& Flag;
      ~TRestore() { Flag = false; }
    } Restore{UpdatingSlider_};
    QSlider* Slider = Ui_->TimelineSlider;
    Slider->setEnabled(Timeline && Timeline->HasTurns());
    Slider->setRange(0, AvailableTurns());
    Slider->setValue(Turn);
  }
  TAntInspector& Inspector = Explorer_->Inspector();
  Explorer_->Legend().Update(State);
  Inspector.Update(State, Session_->Log(), Timeline);
  const TNoteBook* Book = Notes();
  Inspector.ShowNote(Book && State ? Book->NoteOf(Turn, Inspector.ChosenAnt()) : nullptr);
  View_->SetMarkedAnt(Inspector.ChosenAnt());
  if (State && Inspector.ChosenAnt() >= 0 && Inspector.ChosenAnt() < State->AntCount())
    MapScroll_->ShowRect(View_->CellSquare(State->GetAnt(Inspector.ChosenAnt()).Position()));
  if (Timeline && State) {
    QStringList Names;
    for (int32_t i = 0; i < State->HillCount(); ++i) Names << TLegend::ColonyName(*State, i);
    Explorer_->Chart().Update(Timeline->FoodHistory(), Turn, TotalTurns(), Names);
  }
  RefreshStatus();
}

void TMainForm::RefreshStatus() {
  if (Session_->Loading())
    TurnLabel_->setText(
        QString("Загрузка лога %1...").arg(QDir::toNativeSeparators(Session_->LoadingPath())));
  else
    TurnLabel_->setText(Session_->Log()
                            ? QString("Ход %1 из %2").arg(View_->CurrentTurn()).arg(TotalTurns())
                            : QString());
  SpeedLabel_->setText(QString("×%1").arg(TurnsPerTick_));
}

void TMainForm::InspectCell(TPoint Cell) {
  TAntInspector& Inspector = Explorer_->Inspector();
  Inspector.InspectCell(Cell);
  // A cell with ants shows its first one at once.
  if (const TGameState* State = View_->State(); State && State->IsInside(Cell)) {
    const TMapCell& Square = State->GetCell(Cell);
    if (Square.AntCount() > 0) Inspector.ChooseAnt(Square.GetAnt(0)->Index());
  }
  RefreshExplorer();
}

void TMainForm::ChooseAnt(int32_t Index) {
  Explorer_->Inspector().ChooseAnt(Index);
  RefreshExplorer();
}

void TMainForm::ReportStop() {
  StopReportPending_ = false;
  Playing_ = false;
  View_->FlushPaint();
  ShowMessageBox(this, windowTitle(), "Игра остановлена.\r\n" + Session_->StopError(),
                 QMessageBox::Warning);
  TResultsForm Form(this);
  const auto Scores = View_->State() ? View_->State()->CalcScores() : std::make_unique<TScores>();
  Form.SetScores(*Scores);
  Form.SetUnfinished(true);
  Form.exec();
}

void TMainForm::FitActionExecute() {
  if (FitMode()) ApplyFit();
}

void TMainForm::MoreTurnsActionExecute() {
  for (const int32_t Turns : kTurnsPerTick)
    if (Turns > TurnsPerTick_) {
      TurnsPerTick_ = Turns;
      break;
    }
  if (TLogReader* Reader = Session_->Reader()) Reader->SetTurnsPerTick(TurnsPerTick_);
  RefreshStatus();
}

void TMainForm::FewerTurnsActionExecute() {
  TurnsPerTick_ = ListedTurnsPerTick(TurnsPerTick_ - 1);
  if (TLogReader* Reader = Session_->Reader()) Reader->SetTurnsPerTick(TurnsPerTick_);
  RefreshStatus();
}

void TMainForm::GameThreadTerminated(const QString& SaveError, bool Stopped) {
  // The worker could not tell anybody; the user learns here where and why.
  if (!SaveError.isEmpty()) ShowError(this, SaveError);
  if (Stopped) {
    StopReportPending_ = true;
    if (TTimeline* Timeline = Session_->Timeline()) Timeline->Scan();
    AfterTick(0);
  }
}

void TMainForm::ShowResults() {
  Playing_ = false;
  if (SuppressResults_) return;
  // The last turn on the screen, everywhere at once, before the dialog covers it.
  RefreshExplorer();
  View_->FlushPaint();
  TResultsForm Form(this);
  // A log whose end comes before any map has no standings: the list stays empty.
  const auto Scores = View_->State() ? View_->State()->CalcScores() : std::make_unique<TScores>();
  if (const TGameMeta* Meta = Session_->Meta()) Form.SetFailures(Meta->Seats());
  Form.SetScores(*Scores);
  Form.exec();
}

void TMainForm::TimerTimer() {
  if (!Session_->Log()) return;
  // A range of 0 to 0 turns the bar into a busy indicator that would move for ever for a
  // log without turns; such a log shows an empty bar instead. A value beyond the range
  // would be ignored by the bar, so it is kept inside.
  const int32_t Maximum = ProgressMaximum();
  Ui_->TimeProgress->setRange(0, std::max(Maximum, 1));
  Ui_->TimeProgress->setValue(std::clamp(View_->CurrentTurn(), 0, Maximum));
  if (TTimeline* Timeline = Session_->Timeline()) {
    // A game being played grows: the slider reaches the live end.
    Timeline->Scan();
    if (Ui_->TimelineSlider->maximum() != AvailableTurns()) {
      UpdatingSlider_ = true;
      Ui_->TimelineSlider->setEnabled(Timeline->HasTurns());
      Ui_->TimelineSlider->setMaximum(AvailableTurns());
      UpdatingSlider_ = false;
    }
  }
  RefreshStatus();
  if (!Playing_) Timer_->stop();
}

int32_t TMainForm::ProgressMaximum() const {
  return Session_->ProgressMaximum();
}

void TMainForm::ShowLogActionExecute() {
  if (Session_->Stopping()) return;
  Report([this] {
    StopAll();
    Session_->SetOptions(nullptr);
    if (OpenLogDialog_->exec() != QDialog::Accepted || OpenLogDialog_->selectedFiles().isEmpty())
      return;
    StartLoading(OpenLogDialog_->selectedFiles().first());
  });
}

void TMainForm::StartLoading(const QString& Path) {
  CancelLoading();
  Ui_->PauseGameAction->setChecked(false);
  Session_->StartLoading(Path);
  if (!Session_->Loading()) return;  // loaded already, the window waiting
  Ui_->TimeProgress->setRange(0, 1000);
  Ui_->TimeProgress->setValue(0);
  LoadTimer_->start();
  RefreshStatus();
}

void TMainForm::CancelLoading() {
  Session_->CancelLoading();
  LoadTimer_->stop();
}

void TMainForm::ShowLoadProgress() {
  if (Session_->Loading()) Ui_->TimeProgress->setValue(Session_->LoadProgress());
}

void TMainForm::LoadFinished(const QString& Error, const QStringList& Warnings) {
  LoadTimer_->stop();
  Ui_->TimeProgress->setValue(0);
  if (!Error.isEmpty()) {
    RefreshStatus();
    ShowError(this, Error);
    return;
  }
  for (const QString& Warning : Warnings)
    ShowMessageBox(this, windowTitle(), Warning, QMessageBox::Warning);
  StartReplay();
}

void TMainForm::OpenLogFile(const QString& Path) {
  if (Session_->Stopping()) return;
  Report([&] {
    StopAll();
    Session_->SetOptions(nullptr);
    StartLoading(Path);
  });
}

void TMainForm::OpenFromArguments(const QStringList& Arguments) {
  Report([&] {
    const QString Log = ParseCommandLine(Arguments).Log;
    if (!Log.isEmpty()) OpenLogFile(Log);
  });
}

void TMainForm::dragEnterEvent(QDragEnterEvent* Event) {
  for (const QUrl& Url : Event->mimeData()->urls())
    if (Url.isLocalFile()) {
      Event->acceptProposedAction();
      return;
    }
}

void TMainForm::dropEvent(QDropEvent* Event) {
  for (const QUrl& Url : Event->mimeData()->urls())
    if (Url.isLocalFile()) {
      Event->acceptProposedAction();
      // Opened once the drop has finished: the replay must not start inside the drag.
      const QString Path = Url.toLocalFile();
      QTimer::singleShot(0, this, [this, Path] { OpenLogFile(Path); });
      return;
    }
}

void TMainForm::PauseGameActionExecute() {
  // The check mark has already toggled. A replay may be missing (a log that failed to
  // load while the view still shows a game); then there is nothing to pause.
  TLogReader* Reader = Session_->Reader();
  if (!Reader) return;
  if (Ui_->PauseGameAction->isChecked())
    Reader->Pause();
  else
    Reader->Resume();
}

void TMainForm::ZoomInActionExecute() {
  Ui_->FitAction->setChecked(false);  // a zoom of the user's own ends the fitting
  Report([this] { View_->SetCellSize(std::min(View_->CellSize() + 1, kMaxCellSize)); });
}

void TMainForm::ZoomOutActionExecute() {
  Ui_->FitAction->setChecked(false);
  Report([this] { View_->SetCellSize(std::max(View_->CellSize() - 1, kMinCellSize)); });
}

void TMainForm::FasterActionExecute() {
  Delay_ /= 2;
  if (TLogReader* Reader = Session_->Reader()) Reader->SetInterval(Delay_);
}

void TMainForm::SlowerActionExecute() {
  Delay_ *= 2;
  if (TLogReader* Reader = Session_->Reader()) Reader->SetInterval(Delay_);
}

void TMainForm::AboutActionExecute() {
  const QString Text = QString(
                           "\"Зувиран: Велистрон\"\r\n\r\n"
                           "Идея и программа: команда Зувиран.\r\n"
                           "Тестирование и советы: авторы ботов и устроители турниров.\r\n\r\n"
                           "Настройки: %1\r\nЛог последней игры: %2\r\n\r\n%3")
                           .arg(QDir::toNativeSeparators(TSettings::Path()),
                                QDir::toNativeSeparators(GameLogPath()), SandboxText());
  ShowMessageBox(this, "О программе...", Text, QMessageBox::NoIcon);
}

QString TMainForm::SandboxText() {
  TPlayerOptions Isolated;
  const std::vector<std::string> Gaps = TPlayerLoader::SandboxGaps(Isolated);
  if (Gaps.empty()) return "Песочница игроков действует полностью.";
  QString Text = "Песочница игроков на этой машине:";
  for (const std::string& Gap : Gaps) Text += "\r\n- " + QString::fromStdString(Gap);
  return Text;
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  if (Session_->Stopping()) {
    Event->ignore();  // a stop is waiting already; the window stays until it has decided
    return;
  }
  if (Session_->GameRunning()) {
    try {
      StopAll();
    } catch (const std::exception& e) {
      // A player that never returns keeps the worker inside its turn; the window closes
      // anyway and leaves the worker its log (the destructor does not free it).
      ShowError(this, QString::fromStdString(ErrorText(e)));
    }
  }
  QMainWindow::closeEvent(Event);
}

}  // namespace zv
