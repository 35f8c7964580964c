#include "app/LogLoader.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "log/Log.h"
#include "meta/GameMetaReader.h"
#include "meta/NoteBook.h"
#include "sim/GameMeta.h"
#include "view/Timeline.h"

namespace zv {

namespace {

// Thrown through the log's loader by the read function when the load is cancelled; the
// log passes the read function's errors on unwrapped.
struct TCancelled {};

struct TFileCloser {
  void operator()(std::FILE* File) const { std::fclose(File); }
};

}  // namespace

TLogLoader::TLogLoader(QString Path) : Path_(std::move(Path)) {}

TLogLoader::~TLogLoader() {
  Cancel();
  wait();
}

std::unique_ptr<TLog> TLogLoader::TakeLog() {
  return std::move(Log_);
}

std::unique_ptr<TTimeline> TLogLoader::TakeTimeline() {
  return std::move(Timeline_);
}

std::unique_ptr<TGameMeta> TLogLoader::TakeMeta() {
  return std::move(Meta_);
}

std::unique_ptr<TNoteBook> TLogLoader::TakeNotes() {
  return std::move(Notes_);
}

void TLogLoader::LoadSidecar_(const std::string& LogPath) {
  Meta_ = std::make_unique<TGameMeta>();
  Notes_ = std::make_unique<TNoteBook>();
  const std::string Path = TGameMeta::FoundFor(LogPath);
  if (Path.empty()) return;
  try {
    TGameMetaFile File = ReadGameMeta(Path, {}, TMetaNotes::Apart);
    Meta_->SetGame(File.Game);
    for (const TFaultRecord& Fault : File.Faults) Meta_->AddFault(Fault);
    // Said once, of the failures and the notes alike.
    if (File.CutShort) MetaWarnings_ << QString::fromStdString(MetaCutShortMessage(Path));
    if (!File.NotesError.empty()) {
      if (!File.Game.Players.empty())
        MetaWarnings_ << QString("Заметки игроков не прочитаны.\n%1")
                             .arg(QString::fromStdString(File.NotesError));
    } else {
      *Notes_ = std::move(File.Notes);
    }
  } catch (const std::exception& e) {
    // The log replays without it; the user learns why the failures are not shown.
    Meta_ = std::make_unique<TGameMeta>();
    MetaWarnings_ << QString("Сведения об игре не прочитаны, сбои игроков не будут показаны.\n%1")
                         .arg(QString::fromStdString(ErrorText(e)));
  }
}

bool TLogLoader::Launch() {
  start();
  // A thread that could not be created is neither running nor finished.
  if (isRunning() || isFinished()) return false;
  run();
  return true;
}

void TLogLoader::run() {
  const std::string Path = Path_.toStdString();
  auto Log = std::make_unique<TLog>();
  std::unique_ptr<TTimeline> Timeline;
  try {
    std::error_code Ignored;
    const std::unique_ptr<std::FILE, TFileCloser> File(std::fopen(Path.c_str(), "rb"));
    if (!File || std::filesystem::is_directory(Path, Ignored)) {
      // The log's own loader says why the file cannot be opened, in its own words.
      Log->LoadFromFile(Path);
    } else {
      const auto Size = std::filesystem::file_size(Path, Ignored);
      const double Total = Size > 0 && !Ignored ? static_cast<double>(Size) : 1.0;
      double Read = 0;
      Log->LoadFromStream([&](char* Buffer, size_t Room) -> size_t {
        if (Cancelled()) throw TCancelled{};
        const size_t Got = std::fread(Buffer, 1, Room, File.get());
        if (Got == 0 && std::ferror(File.get()))
          throw EInOutError(Format("Ошибка чтения файла \"%s\": %s", Path, SystemErrorText(errno)));
        Read += static_cast<double>(Got);
        Progress_.store(static_cast<int32_t>(800 * std::min(1.0, Read / Total)),
                        std::memory_order_relaxed);
        return Got;
      });
    }
    Timeline = std::make_unique<TTimeline>(*Log);
    Timeline->Scan();
    // The turns in slices, so that the progress moves and a cancel is seen.
    const int32_t Turns = Timeline->TurnCount();
    for (int32_t Turn = 0; Turn <= Turns && !Cancelled(); Turn += 256) {
      Timeline->IndexTo(Turn, &Cancel_);
      Progress_.store(800 + static_cast<int32_t>(200.0 * Turn / std::max(Turns, 1)),
                      std::memory_order_relaxed);
    }
    Timeline->IndexTo(Turns, &Cancel_);
    if (!Cancelled()) LoadSidecar_(QFile::encodeName(Path_).toStdString());
    Progress_.store(1000, std::memory_order_relaxed);
  } catch (const TCancelled&) {
  } catch (const std::exception& e) {
    Error_ = QString::fromStdString(ErrorText(e));
  } catch (...) {
    Error_ = "Неизвестная ошибка при загрузке лога";
  }
  if (Cancelled() || !Error_.isEmpty()) {
    // Freed here, off the window's thread: a large log takes its time to go.
    Timeline.reset();
    Log.reset();
    Meta_.reset();
    Notes_.reset();
    return;
  }
  Log_ = std::move(Log);
  Timeline_ = std::move(Timeline);
}

}  // namespace zv
