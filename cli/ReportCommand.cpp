// zuviran-cli report (and tournament --html, --report): the web report of a tournament's folder,
// DIR/index.html, with a replay page per game in DIR/html/.
#include <ostream>

#include "cli/Command.h"
#include "cli/Parser.h"
#include "cli/ReportWriter.h"

#ifdef ZUVIRAN_HAVE_WEB

#include <QGuiApplication>

#include "log/Format.h"
#include "web/TournamentReport.h"

namespace zv {

namespace {

class TReportCommand : public TCommand {
 public:
  explicit TReportCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand(
        "report", "Записать веб-отчёт турнира (DIR/index.html) со страницей каждой партии");
    Sub->add_option("DIR", Dir_, "Папка турнира")->required();
    Sub->add_option("--cell-size", CellSize_, "Размер клетки на страницах партий: от 2 до 32")
        ->capture_default_str();
    Sub->footer(ExitCodesHelp({
        {kExitDone, "отчёт и все страницы партий записаны"},
        {kExitFailed, "папка турнира не читается или записаны не все страницы"},
        {kExitBadInput, "неверная командная строка"},
    }));
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    return WriteReportOf(Dir_, CellSize_, Out, Err);
  }

 private:
  std::string Dir_;
  int32_t CellSize_ = 8;
};

}  // namespace

int WriteReportOf(const std::string& Dir, int32_t CellSize, std::ostream& Out, std::ostream& Err) {
  if (CellSize < 2 || CellSize > 32) {
    Err << "Размер клетки должен быть от 2 до 32.\n";
    return kExitBadInput;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int Argc = 1;
  static char Name[16] = "zuviran-cli";
  static char* Argv[2] = {Name, nullptr};
  std::unique_ptr<QGuiApplication> App;
  if (!QGuiApplication::instance()) App = std::make_unique<QGuiApplication>(Argc, Argv);
  try {
    const TReportSummary Summary = WriteTournamentReport(Dir, Err, CellSize);
    Out << Format("Отчёт: %s/index.html (партий: %d, страниц партий: %d)", Dir, Summary.Games,
                  Summary.Pages)
        << "\n";
    return Summary.Pages == Summary.Games ? kExitDone : kExitFailed;
  } catch (const std::exception& e) {
    Err << e.what() << "\n";
    return kExitFailed;
  }
}

std::unique_ptr<TCommand> MakeReportCommand(CLI::App& Parent) {
  return std::make_unique<TReportCommand>(Parent);
}

}  // namespace zv

#else

#include "cli/ReportWriter.h"

namespace zv {

// Built without the Qt parts: there are no web pages.
std::unique_ptr<TCommand> MakeReportCommand(CLI::App&) {
  return nullptr;
}

int WriteReportOf(const std::string&, int32_t, std::ostream&, std::ostream& Err) {
  Err << "Эта сборка не записывает веб-страницы (собрана без Qt).\n";
  return kExitFailed;
}

}  // namespace zv

#endif
