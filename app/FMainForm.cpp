#include "app/FMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "app/Background.h"
#include "app/FNewGameForm.h"
#include "app/FResultsForm.h"
#include "app/GameThread.h"
#include "app/Messages.h"
#include "app/Settings.h"
#include "log/Log.h"
#include "log/ZuviranException.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/GameState.h"
#include "ui_FMainForm.h"
#include "view/LogReader.h"
#include "view/WorldView.h"

namespace zv {

namespace {

const char* const kVisualization = "visualization";
constexpr int kStopWaits = 100;
constexpr int kStopWaitMs = 100;
constexpr int kProgressIntervalMs = 20;

// The folder for the program's own files: the program's folder when it can be written,
// else the user's data folder (an installed program).
QString WritableFolder(QStandardPaths::StandardLocation Fallback) {
  const QString Program = TSettings::ProgramFolder();
  if (QFileInfo(Program).isWritable()) return Program;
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
    ShowError(this, QString::fromUtf8(e.what()));
  }
}

TMainForm::TMainForm(QWidget* Parent)
    : QMainWindow(Parent), Ui_(std::make_unique<Ui::TMainForm>()) {
  Ui_->setupUi(this);
  setWindowIcon(QApplication::windowIcon());

  View_ = new TWorldView(Ui_->ClientArea);
  View_->setObjectName("View");
  View_->SetColor(palette().color(QPalette::Dark));  // the button-shadow colour
  View_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  Ui_->ClientLayout->insertWidget(0, View_, 1);
  View_->SetOnGameEnd([this](TWorldView&) { ShowResults(); });

  View_->SetDebugMode(IsDebugWord(QCoreApplication::arguments()));

  LoadBackground();
  View_->SetBackground(Background_.get());

  Timer_ = new QTimer(this);
  Timer_->setObjectName("Timer");
  Timer_->setInterval(kProgressIntervalMs);
  connect(Timer_, &QTimer::timeout, this, [this] { TimerTimer(); });

  // The dialog opens where the last game's log is written, which is the program's folder
  // unless that cannot be written.
  OpenLogDialog_ = new QFileDialog(this, QString(), QFileInfo(GameLogPath()).absolutePath(),
                                   "Log files (*.log)");
  OpenLogDialog_->setObjectName("OpenLogDialog");
  OpenLogDialog_->setDefaultSuffix("log");
  OpenLogDialog_->setFileMode(QFileDialog::ExistingFile);
  OpenLogDialog_->setAcceptMode(QFileDialog::AcceptOpen);

  LoadViewSettings();
  ConnectActions();
}

TMainForm::~TMainForm() {
  // A worker still running here could not be stopped by closeEvent; its log and thread
  // object are left to it (the process ends with it), never freed under it.
  Reader_.reset();
  if (GameThread_) (void)Log_.release();
  Log_.reset();
  Options_.reset();
  OptionsFood_.reset();
  try {
    SaveViewSettings();
  } catch (const std::exception&) {
    ShowMessageBox(this, windowTitle(), "Не удалось сохранить настройки", QMessageBox::Critical);
  }
  Updater_.reset();
  delete View_;
  View_ = nullptr;
  Background_.reset();
}

void TMainForm::ConnectActions() {
  Updater_ = std::make_unique<TActionUpdater>();
  Updater_->Add([this] { Ui_->PauseGameAction->setEnabled(View_->GameInProgress()); });
  Updater_->Add([this] { Ui_->ZoomInAction->setEnabled(View_->CellSize() < kMaxCellSize); });
  Updater_->Add([this] { Ui_->ZoomOutAction->setEnabled(View_->CellSize() > kMinCellSize); });
  Updater_->Add([this] { Ui_->FasterAction->setEnabled(View_->GameInProgress() && Delay_ > 10); });
  Updater_->Add(
      [this] { Ui_->SlowerAction->setEnabled(View_->GameInProgress() && Delay_ < 1000); });
  Updater_->UpdateNow();

  Updater_->Bind(Ui_->StartGameAction, [this] { StartGameActionExecute(); });
  Updater_->Bind(Ui_->ShowLogAction, [this] { ShowLogActionExecute(); });
  Updater_->Bind(Ui_->PauseGameAction, [this] { PauseGameActionExecute(); });
  Updater_->Bind(Ui_->ZoomInAction, [this] { ZoomInActionExecute(); });
  Updater_->Bind(Ui_->ZoomOutAction, [this] { ZoomOutActionExecute(); });
  Updater_->Bind(Ui_->FasterAction, [this] { FasterActionExecute(); });
  Updater_->Bind(Ui_->SlowerAction, [this] { SlowerActionExecute(); });
  Updater_->Bind(Ui_->AboutAction, [this] { AboutActionExecute(); });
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
}

void TMainForm::SaveViewSettings() {
  TSettings Settings;
  Settings.WriteInteger(kVisualization, "cellSize", View_->CellSize());
  Settings.WriteInteger(kVisualization, "delay", Delay_);
}

bool TMainForm::IsDebugWord(const QStringList& Arguments) {
  return Arguments.size() > 1 && Arguments.at(1).toLower() == "debug";
}

QString TMainForm::GameLogPath() {
  return QDir(WritableFolder(QStandardPaths::AppDataLocation)).filePath("game.log");
}

void TMainForm::StopGameThread() {
  if (!GameThread_) return;
  // While the wait below handles window messages, the user may ask for New game, Show
  // log or closing again; those requests are turned away until this stop has decided.
  struct TStopping {
    bool& Flag;
    ~TStopping() { Flag = false; }
  } Guard{Stopping_};
  Stopping_ = true;
  GameThread_->requestInterruption();
  for (int i = 0; i < kStopWaits && GameThread_; ++i) {
    QThread::msleep(kStopWaitMs);
    // The worker's end notification arrives through the message loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  if (GameThread_) throw Exception("Не удалось остановить игру.");
}

void TMainForm::StopAll() {
  Playing_ = false;
  if (GameThread_) StopGameThread();
  Timer_->stop();
  Reader_.reset();
  Log_.reset();
}

void TMainForm::StartGameActionExecute() {
  if (Stopping_) return;
  Report([this] {
    StopAll();
    TNewGameForm Form(this);
    if (Form.exec() != QDialog::Accepted) return;
    Options_.reset();
    OptionsFood_.reset();
    Options_ = Form.CreateOptions();
    if (!Options_) return;
    OptionsFood_.reset(Options_->FoodInitializer);

    Log_ = std::make_unique<TLog>();
    auto Game = std::make_unique<TGame>(Log_.get());
    Game->SetOptions(*Options_);
    for (int32_t i = 0; i < Form.PlayerCount(); ++i) Game->AddPlayer(Form.TakePlayer(i));

    GameThread_ = new TGameThread(std::move(Game), GameLogPath());
    connect(
        GameThread_, &QThread::finished, this, [this] { GameThreadTerminated(); },
        Qt::QueuedConnection);
    GameThread_->start();
    StartReplay();
  });
}

void TMainForm::StartReplay() {
  Playing_ = true;
  View_->Reset();
  Reader_ = std::make_unique<TLogReader>(*Log_);
  Reader_->SetOnError(
      [this](const std::exception& e) { ShowError(this, QString::fromUtf8(e.what())); });
  Reader_->AddListener(View_);
  Reader_->SetInterval(Delay_);
  Reader_->Start();
  Ui_->PauseGameAction->setChecked(false);
  Timer_->start();
}

void TMainForm::GameThreadTerminated() {
  if (!GameThread_) return;
  GameThread_->wait();
  GameThread_->deleteLater();
  GameThread_ = nullptr;
}

void TMainForm::ShowResults() {
  Playing_ = false;
  TResultsForm Form(this);
  // A log whose end comes before any map has no standings: the list stays empty.
  const auto Scores = View_->State() ? View_->State()->CalcScores() : std::make_unique<TScores>();
  Form.SetScores(*Scores);
  Form.exec();
}

void TMainForm::TimerTimer() {
  if (!Log_) return;
  // A range of 0 to 0 turns the bar into a busy indicator that would move for ever for a
  // log without turns; such a log shows an empty bar instead. A value beyond the range
  // would be ignored by the bar, so it is kept inside.
  const int32_t Maximum = ProgressMaximum();
  Ui_->TimeProgress->setRange(0, std::max(Maximum, 1));
  Ui_->TimeProgress->setValue(std::clamp(View_->CurrentTurn(), 0, Maximum));
  if (!Playing_) Timer_->stop();
}

int32_t TMainForm::ProgressMaximum() const {
  if (Options_) return Options_->Duration;
  return Log_ ? Log_->TurnCount() : 0;
}

void TMainForm::ShowLogActionExecute() {
  if (Stopping_) return;
  Report([this] {
    StopAll();
    Options_.reset();
    OptionsFood_.reset();
    if (OpenLogDialog_->exec() != QDialog::Accepted || OpenLogDialog_->selectedFiles().isEmpty())
      return;
    Log_ = std::make_unique<TLog>();
    Log_->LoadFromFile(OpenLogDialog_->selectedFiles().first().toStdString());
    StartReplay();
  });
}

void TMainForm::PauseGameActionExecute() {
  // The check mark has already toggled. A replay may be missing (a log that failed to
  // load while the view still shows a game); then there is nothing to pause.
  if (!Reader_) return;
  if (Ui_->PauseGameAction->isChecked())
    Reader_->Pause();
  else
    Reader_->Resume();
}

void TMainForm::ZoomInActionExecute() {
  Report([this] { View_->SetCellSize(std::min(View_->CellSize() + 1, kMaxCellSize)); });
}

void TMainForm::ZoomOutActionExecute() {
  Report([this] { View_->SetCellSize(std::max(View_->CellSize() - 1, kMinCellSize)); });
}

void TMainForm::FasterActionExecute() {
  Delay_ /= 2;
  if (Reader_) Reader_->SetInterval(Delay_);
}

void TMainForm::SlowerActionExecute() {
  Delay_ *= 2;
  if (Reader_) Reader_->SetInterval(Delay_);
}

void TMainForm::AboutActionExecute() {
  const QString Text = QString(
                           "\"Зувиран: Велистрон\"\r\n\r\n"
                           "Идея и программа: команда Зувиран.\r\n"
                           "Тестирование и советы: авторы ботов и устроители турниров.\r\n\r\n"
                           "Настройки: %1\r\nЛог последней игры: %2")
                           .arg(QDir::toNativeSeparators(TSettings::Path()),
                                QDir::toNativeSeparators(GameLogPath()));
  ShowMessageBox(this, "О программе...", Text, QMessageBox::NoIcon);
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  if (Stopping_) {
    Event->ignore();  // a stop is waiting already; the window stays until it has decided
    return;
  }
  if (GameThread_) {
    try {
      StopAll();
    } catch (const std::exception& e) {
      // A player that never returns keeps the worker inside its turn; the window closes
      // anyway and leaves the worker its log (the destructor does not free it).
      ShowError(this, QString::fromUtf8(e.what()));
    }
  }
  QMainWindow::closeEvent(Event);
}

}  // namespace zv
