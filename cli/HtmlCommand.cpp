// zuviran-cli html: a saved game as one self-contained web page that replays it in any
// current browser, opened from disk.
#include <ostream>

#include "cli/Command.h"

#ifdef ZUVIRAN_HAVE_WEB

#include <QGuiApplication>

#include "log/Format.h"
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
  }

  int Run(std::ostream&, std::ostream& Err) override {
    if (CellSize_ < 2 || CellSize_ > 32) {
      Err << "Размер клетки должен быть от 2 до 32.\n";
      return 2;
    }
    TLog Log;
    if (!LoadLog(Log, LogPath_, Err)) return 1;
    // The layout is measured with the view's font: a toolkit without a screen will do.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QGuiApplication> App;
    if (!QGuiApplication::instance()) App = std::make_unique<QGuiApplication>(Argc_, Argv_);
    try {
      WriteFileAtomically(OutputPath_, MakeReplayPage(Log, CellSize_));
    } catch (const std::exception& e) {
      Err << e.what() << "\n";
      return 1;
    }
    return 0;
  }

 private:
  std::string LogPath_;
  int32_t CellSize_ = 8;
  std::string OutputPath_;
  // The application's arguments live as long as the command that may create it.
  int Argc_ = 1;
  char Name_[16] = "zuviran-cli";
  char* Argv_[2] = {Name_, nullptr};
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
