#include "app/ReplaySession.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "app/GameThread.h"
#include "app/LogLoader.h"
#include "base/Assert.h"
#include "base/StartFailure.h"
#include "base/ZuviranException.h"
#include "log/Log.h"
#include "meta/NoteBook.h"
#include "sim/FaultGuard.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/GameMeta.h"
#include "view/LogReader.h"
#include "view/Timeline.h"

namespace zv {

namespace {

constexpr int kStopWaits = 100;
constexpr int kStopWaitMs = 100;

// Frees a log and its timeline on a thread of the pool: a large log takes a while to go,
// and the window should not wait for it.
void DisposeAside(std::unique_ptr<TTimeline> Timeline, std::unique_ptr<TLog> Log) {
  if (!Log && !Timeline) return;
  TTimeline* T = Timeline.release();
  TLog* L = Log.release();
  QThreadPool::globalInstance()->start([T, L] {
    delete T;  // refers to the log: first
    delete L;
  });
}

}  // namespace

TReplaySession::TReplaySession() = default;

TReplaySession::~TReplaySession() {
  Reader_.reset();
  Timeline_.reset();
  if (GameThread_) {
    (void)Log_.release();
    (void)Meta_.release();
  }
  Log_.reset();
  Meta_.reset();
  Options_.reset();
  OptionsFood_.reset();
}

void TReplaySession::SetOptions(std::unique_ptr<TGameOptions> Options) {
  Options_.reset();
  OptionsFood_.reset();
  Options_ = std::move(Options);
  if (Options_) OptionsFood_.reset(Options_->FoodInitializer);
}

void TReplaySession::StartGame(std::vector<std::unique_ptr<TPlayer>> Players,
                               const QString& LogPath) {
  ZV_ASSERT(Options_ && !GameThread_);
  Log_ = std::make_unique<TLog>();
  Meta_ = std::make_unique<TGameMeta>();
  Notes_ = std::make_unique<TNoteBook>();
  NotesCursor_ = 0;
  auto Game = std::make_unique<TGame>(Log_.get(), Meta_.get());
  Game->SetOptions(*Options_);
  for (auto& Player : Players) Game->AddPlayer(std::move(Player));

  GameThread_ = new TGameThread(std::move(Game), LogPath);
  connect(
      GameThread_, &QThread::finished, this, [this] { GameThreadTerminated(); },
      Qt::QueuedConnection);
  try {
    GameThread_->Launch();
  } catch (const EStartFailed&) {
    // Nothing has begun: the players go with the thread object, and no replay starts.
    delete GameThread_;
    GameThread_ = nullptr;
    Log_.reset();
    Meta_.reset();
    Notes_.reset();
    throw;
  }
}

void TReplaySession::StartLoading(const QString& Path) {
  CancelLoading();
  Loader_ = new TLogLoader(Path);
  Loader_->setParent(this);
  TLogLoader* Loader = Loader_;
  connect(
      Loader, &QThread::finished, this, [this, Loader] { LoadFinished(Loader); },
      Qt::QueuedConnection);
  // No thread to spare (a process limit): the log was loaded here, the window waiting.
  if (Loader->Launch()) LoadFinished(Loader);
}

void TReplaySession::CancelLoading() {
  if (!Loader_) return;
  // The cancelled load frees what it had on its own thread and then itself.
  TLogLoader* Loader = Loader_;
  Loader_ = nullptr;
  Loader->Cancel();
}

const QString& TReplaySession::LoadingPath() const {
  ZV_ASSERT(Loader_);
  return Loader_->Path();
}

int32_t TReplaySession::LoadProgress() const {
  ZV_ASSERT(Loader_);
  return Loader_->Progress();
}

void TReplaySession::LoadFinished(TLogLoader* Loader) {
  Loader->wait();
  Loader->deleteLater();
  if (Loader != Loader_) {
    // Cancelled, or overtaken by another request after it had finished.
    DisposeAside(Loader->TakeTimeline(), Loader->TakeLog());
    return;
  }
  Loader_ = nullptr;
  if (Loader->Error().isEmpty()) {
    Close();  // the replay of a log shown before must not outlive it
    Log_ = Loader->TakeLog();
    Timeline_ = Loader->TakeTimeline();
    Meta_ = Loader->TakeMeta();
    Notes_ = Loader->TakeNotes();
    NotesCursor_ = 0;
  }
  if (OnLoadFinished_) OnLoadFinished_(Loader->Error(), Loader->MetaWarnings());
}

TLogReader& TReplaySession::StartReplay() {
  ZV_ASSERT(Log_);
  StopError_.clear();
  if (!Timeline_) Timeline_ = std::make_unique<TTimeline>(*Log_);
  Reader_ = std::make_unique<TLogReader>(*Log_);
  return *Reader_;
}

void TReplaySession::StopGameThread() {
  if (!GameThread_) return;
  // While the wait below handles window messages, the user may ask for New game, Show
  // log or closing again; those requests are turned away until this stop has decided.
  struct TStopping {
    bool& Flag;
    ~TStopping() { Flag = false; }
  } Guard{Stopping_};
  Stopping_ = true;
  GameThread_->Interrupt();
  for (int i = 0; i < kStopWaits && GameThread_; ++i) {
    QThread::msleep(kStopWaitMs);
    // The worker's end notification arrives through the message loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  if (GameThread_) throw Exception("Не удалось остановить игру.");
}

void TReplaySession::Close() {
  ZV_ASSERT(!GameThread_);
  Reader_.reset();
  if (TFaultGuard::ProcessUnsound()) {
    // Freeing the events, on any thread, could wait for ever on the loader's lock that a
    // player's fault left held; the program is to be restarted anyway.
    (void)Log_.release();
    (void)Timeline_.release();
  }
  DisposeAside(std::move(Timeline_), std::move(Log_));
  Meta_.reset();
  Notes_.reset();
  NotesCursor_ = 0;
}

const TNoteBook* TReplaySession::Notes() {
  if (!Notes_) return nullptr;
  // A running game adds its notes to its live sidecar; a loaded log's twin adds none.
  if (Meta_) {
    for (TNote& Note : Meta_->NotesSince(NotesCursor_)) Notes_->Add(std::move(Note));
  }
  return Notes_.get();
}

int32_t TReplaySession::AvailableTurns() const {
  return Timeline_ ? Timeline_->TurnCount() : 0;
}

int32_t TReplaySession::TotalTurns() const {
  if (Options_) return Options_->Duration;
  return AvailableTurns();
}

int32_t TReplaySession::ProgressMaximum() const {
  if (Options_) return Options_->Duration;
  return Log_ ? Log_->TurnCount() : 0;
}

void TReplaySession::GameThreadTerminated() {
  if (!GameThread_) return;
  GameThread_->wait();
  const QString StopError = GameThread_->StopError();
  const QString SaveError = GameThread_->SaveError();
  GameThread_->deleteLater();
  GameThread_ = nullptr;
  const bool Stopped = !StopError.isEmpty() && !Stopping_;
  if (Stopped) StopError_ = StopError;
  if (OnGameThreadEnd_) OnGameThreadEnd_(SaveError, Stopped);
}

}  // namespace zv
