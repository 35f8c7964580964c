// zuviran-cli report (and tournament --html, --report): the web report of a tournament's folder,
// DIR/index.html, with a replay page per game in DIR/html/.
#include <ostream>

#include "cli/Command.h"
#include "cli/Parser.h"
#include "cli/ReportWriter.h"

#ifdef ZUVIRAN_HAVE_WEB

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Format.h"
#include "base/SystemError.h"
#include "cli/HeadlessToolkit.h"
#include "cli/OutputPaths.h"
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
        {kExitBadInput, "неверная командная строка, или страница - ссылка на файл самой папки"},
    }));
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    return WriteReportOf(Dir_, CellSize_, Out, Err);
  }

 private:
  std::string Dir_;
  int32_t CellSize_ = 8;
};

// What the report reads (the standings, the games' result files and logs) and writes
// (its index and, where the folder for them exists, the games' pages): a page that is a
// link to one of the folder's own files is refused, not written through.
std::string ReportFilesProblem(const std::string& Dir) {
  namespace fs = std::filesystem;
  const fs::path Root(Dir);
  std::vector<TNamedFile> Inputs = {{(Root / "standings.json").string(), "итоги турнира"}};
  std::vector<TNamedFile> Outputs = {{(Root / "index.html").string(), "файл страницы отчёта"}};
  std::error_code Error;
  const bool Pages = fs::is_directory(Root / "html", Error);
  for (const auto& [Folder, What] :
       {std::pair{"results", "файл итогов партии"}, std::pair{"logs", "файл партии"}}) {
    for (const auto& Entry : fs::directory_iterator(Root / Folder, Error)) {
      Inputs.push_back({Entry.path().string(), What});
      if (Pages && std::string(Folder) == "results" && Entry.path().extension() == ".json") {
        Outputs.push_back(
            {(Root / "html" / Entry.path().stem()).string() + ".html", "файл страницы партии"});
      }
    }
  }
  return OutputFilesProblem(Inputs, Outputs);
}

}  // namespace

int WriteReportOf(const std::string& Dir, int32_t CellSize, std::ostream& Out, std::ostream& Err) {
  if (CellSize < 2 || CellSize > 32) {
    Err << "Размер клетки должен быть от 2 до 32.\n";
    return kExitBadInput;
  }
  if (const std::string Problem = ReportFilesProblem(Dir); !Problem.empty()) {
    Err << Problem << "\n";
    return kExitBadInput;
  }
  const THeadlessToolkit Toolkit;
  try {
    const TReportSummary Summary = WriteTournamentReport(Dir, Err, CellSize);
    Out << Format("Отчёт: %s/index.html (партий: %d, страниц партий: %d)", Dir, Summary.Games,
                  Summary.Pages)
        << "\n";
    return Summary.Pages == Summary.Games ? kExitDone : kExitFailed;
  } catch (const std::exception& e) {
    Err << ErrorText(e) << "\n";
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
