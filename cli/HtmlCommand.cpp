// zuviran-cli html: a saved game as one self-contained web page that replays it in any
// current browser, opened from disk.
#include <ostream>

#include "cli/Command.h"
#include "cli/OutputPaths.h"
#include "cli/Parser.h"
#include "meta/GameMetaReader.h"
#include "sim/GameMeta.h"

#ifdef ZUVIRAN_HAVE_WEB

#include "base/AtomicFile.h"
#include "base/Format.h"
#include "base/SystemError.h"
#include "cli/HeadlessToolkit.h"
#include "log/Log.h"
#include "web/ReplayPage.h"

namespace zv {

namespace {

class THtmlCommand : public TCommand {
 public:
  explicit THtmlCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand(
        "html", "Записать партию по её логу в одну веб-страницу, которая показывает её в браузере");
    Sub->add_option("LOG", LogPath_, "Файл лога (можно сжатый, .log.gz)")->required();
    Sub->add_option("--cell-size", CellSize_, "Размер клетки в точках: от 2 до 32")
        ->capture_default_str();
    Sub->add_option("-o,--output", OutputPath_, "Куда записать страницу HTML")->required();
    Sub->footer(ExitCodesHelp({
        {kExitDone, "страница записана"},
        {kExitFailed, "лог не читается или страница не записана (прежняя цела)"},
        {kExitBadInput, "неверные параметры, вывод не годится (папка, нет папки,"},
        {kExitBadInput, "или это тот же файл, что лог или его сведения <лог>.meta.gz)"},
    }));
  }

  int Run(std::ostream&, std::ostream& Err) override {
    if (CellSize_ < 2 || CellSize_ > 32) {
      Err << "Размер клетки должен быть от 2 до 32.\n";
      return kExitBadInput;
    }
    if (const std::string Problem =
            OutputFilesProblem(LogFiles(LogPath_), {{OutputPath_, "файл страницы"}});
        !Problem.empty()) {
      Err << Problem << "\n";
      return kExitBadInput;
    }
    TLog Log;
    if (!LoadLog(Log, LogPath_, Err)) return kExitFailed;
    // The layout is measured with the view's font: a toolkit without a screen will do.
    const THeadlessToolkit Toolkit;
    try {
      WriteFileAtomically(OutputPath_, MakeReplayPage(Log, CellSize_, StoppedBy(Err)), "файл страницы");
    } catch (const std::exception& e) {
      Err << ErrorText(e) << "\n";
      return kExitFailed;
    }
    return kExitDone;
  }

 private:
  // The error that stopped the game, as its sidecar records it; empty when none did or
  // there is no sidecar (one that cannot be read is said on Err).
  std::string StoppedBy(std::ostream& Err) const {
    const std::string MetaPath = TGameMeta::FoundFor(LogPath_);
    if (MetaPath.empty()) return {};
    try {
      const std::optional<TMetaStop> Stop = ReadGameMeta(MetaPath).Stop;
      return Stop ? Stop->Error : std::string();
    } catch (const std::exception& e) {
      Err << "Сведения об игре не прочитаны, остановка игры ошибкой не показана: " << e.what()
          << "\n";
      return {};
    }
  }

  std::string LogPath_;
  int32_t CellSize_ = 8;
  std::string OutputPath_;
};

}  // namespace

std::unique_ptr<TCommand> MakeHtmlCommand(CLI::App& Parent) {
  return std::make_unique<THtmlCommand>(Parent);
}

}  // namespace zv

#else

namespace zv {

// Built without the Qt parts: there are no web pages.
std::unique_ptr<TCommand> MakeHtmlCommand(CLI::App&) {
  return nullptr;
}

}  // namespace zv

#endif
