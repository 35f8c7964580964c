// zuviran-cli tournament: many games of many players, each in its own zuviran-cli play
// process, a few at once; resumable, rated, or planned for other engines and collected.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <ostream>

#include "cli/Command.h"
#include "cli/PlayerFiles.h"
#include "cli/PlayerLimitOptions.h"
#include "cli/Parser.h"
#include "cli/ReportWriter.h"
#include "cli/SignalStop.h"
#include "tournament/Tournament.h"

namespace zv {

namespace {

// Turns one command line into a single call for one of four modes: report on a played tournament,
// collect planned games, write a plan, or play. The constructor binds the options to fields, and
// Run, which needs them already parsed, tries the modes in that order and returns at the first
// that applies. Planning and playing share the Options_ structure, which Run completes with
// limits, resolved player files and process details. Collecting and playing both pass their exit
// code through WithReport, which adds the web report when --html is set.
class TTournamentCommand : public TCommand {
 public:
  // CLI11 keeps references to the fields bound here and writes to them while parsing, so this
  // object has to stay at its address until parsing is over.
  explicit TTournamentCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand(
        "tournament", "Сыграть турнир: много партий с пересадкой игроков, рейтинг, возобновление");
    // Each --size takes exactly one value, so the players after it are not swallowed, and TakeAll
    // gathers the repeats: "--size 31 --size 51 a.so b.so" gives two sizes and two players.
    Sub->add_option("--size", Options_.Sizes,
                    "Размер игрового поля (можно повторять): нечётное число от 3 до 99; 31")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    Sub->add_option("--map", Options_.Maps,
                    "Раскладка еды (можно повторять): fractal или random:ЧИСЛО; fractal")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    Sub->add_option("--ants", Options_.Ants, "Муравьёв в муравейнике: от 1 до 50")
        ->capture_default_str();
    Sub->add_option("--turns", Options_.Turns, "Продолжительность партии в ходах: от 1 до 10000")
        ->capture_default_str();
    Sub->add_option("--per-game", Options_.PerGame,
                    "Игроков в партии: от 2 до 4; по умолчанию меньшее из 4 и числа игроков");
    Sub->add_option("--rounds", Options_.Rounds, "Кругов")->capture_default_str();
    Sub->add_option("--jobs", Options_.Jobs, "Партий одновременно; по умолчанию по числу ядер");
    Sub->add_option("--game-timeout", Options_.GameTimeout,
                    "Время на партию в секундах, после которого она прерывается")
        ->capture_default_str();
    Limits_.Add(*Sub);
    Sub->add_option("--out", Options_.Dir, "Папка турнира");
    Sub->add_flag("--plan", Plan_,
                  "Только записать план: DIR/jobs.txt и DIR/tournament.sbatch (Slurm)");
    Sub->add_option("--collect", Collect_,
                    "Собрать файлы итогов партий, сыгранных по плану, и подвести итоги");
    Sub->add_flag(
        "--html", Html_,
        "В конце записать веб-отчёт: DIR/index.html и страницы партий DIR/html/<id>.html");
    Sub->add_option("--report", Report_,
                    "Только записать веб-отчёт уже сыгранного турнира в папке DIR");
    Sub->add_option("--cell-size", CellSize_, "Размер клетки на страницах партий: от 2 до 32")
        ->capture_default_str();
    Sub->add_option("PLAYER", Options_.Players,
                    "Модули игроков (от 2 до 64); файл, указанный дважды, — два игрока");
    Sub->footer(
        "Каждая партия - отдельный процесс zuviran-cli play. В папке турнира: tournament.sqlite\n"
        "(параметры, игроки, расписание, сыгранные партии), results/<id>.json, logs/<id>.log.gz\n"
        "и logs/<id>.log.meta.gz, standings.json и standings.csv. Та же команда с той же\n"
        "папкой продолжает прерванный турнир; другие игроки, изменённый файл игрока или другие\n"
        "параметры (кроме --jobs) отклоняются. Рейтинг: Weng-Lin, модель Plackett-Luce, порядок по "
        "mu - 3 sigma.\n"
        "Победа - первое место в партии без соперника на нём же; первое место, разделённое с\n"
        "другим игроком (равная еда), - ничья, она считается отдельно (\"Ничьих\", draws).\n"
        "Сбои - все неудавшиеся вызовы игрока за его партии, потерянные заметки тоже;\n"
        "\"дискв. N\" - в скольких партиях он был дисквалифицирован.\n"
        "С --html в конце записывается веб-отчёт DIR/index.html со страницей каждой партии\n"
        "(DIR/html/<id>.html); --report DIR записывает его для сыгранного турнира.\n\n" +
        ExitCodesHelp({
            {kExitDone, "турнир сыгран до конца (неудавшиеся партии тоже), план или отчёт записан"},
            {kExitFailed,
             "хранилище или файлы папки турнира не записаны, или не все страницы отчёта"},
            {kExitBadInput, "неверная командная строка, игроки, или папка другого турнира"},
        }));
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    // Checked before a mode is chosen, so 1 or 33 is refused even with --plan, which is not given
    // the cell size.
    if (CellSize_ < 2 || CellSize_ > 32) {
      Err << "Размер клетки должен быть от 2 до 32.\n";
      return kExitBadInput;
    }
    // The folder comes from --report itself, so --out, players and the other mode switches are
    // refused rather than ignored.
    if (!Report_.empty()) {
      if (Plan_ || Html_ || !Collect_.empty() || !Options_.Players.empty() ||
          !Options_.Dir.empty()) {
        Err << "С --report указывается только папка турнира.\n";
        return kExitBadInput;
      }
      return WriteReportOf(Report_, CellSize_, Out, Err);
    }
    // This stands before the --collect branch, where --html is allowed.
    if (Html_ && Plan_) {
      Err << "С --plan партии не играются: отчёт --html запишет --collect.\n";
      return kExitBadInput;
    }
    if (!Collect_.empty()) {
      if (Plan_ || !Options_.Players.empty() || !Options_.Dir.empty()) {
        Err << "С --collect указывается только папка турнира.\n";
        return kExitBadInput;
      }
      return WithReport(CollectTournament(Collect_, Out, Err), Collect_, Out, Err);
    }
    TChildGameLimits Limits;
    if (!Limits_.Take(Limits, Err)) return kExitBadInput;
    Options_.CallTimeoutMs = Limits.CallTimeoutMs;
    Options_.PlayerTimeS = Limits.PlayerTimeS;
    Options_.PlayerMemoryMb = Limits.PlayerMemoryMb;
    Options_.InProcess = Limits.InProcess;
    if (const std::string Problem = InProcessPythonProblem(Options_.Players, Options_.InProcess);
        !Problem.empty()) {
      Err << Problem << "\n";
      return kExitBadInput;
    }
    // Replaces the names in place, so both planning and playing see the resolved files.
    for (std::string& Player : Options_.Players) Player = ResolvePlayerFile(Player);
    std::error_code Ignored;
    // The link leads to the running binary, so games can be started from the same program however
    // it was invoked. With the error code overload a failed read gives an empty path instead of an
    // exception.
    Options_.Program = std::filesystem::read_symlink("/proc/self/exe", Ignored).string();
    // isatty looks at the descriptor, not at Err, so the address comparison is needed too: a
    // caller that passes a string stream gets no progress even when stderr is a terminal.
    Options_.Progress = &Err == &std::cerr && isatty(STDERR_FILENO);
    // Returns before the signal handling below is set up, so planning can still be interrupted in
    // the usual way.
    if (Plan_) return PlanTournament(Options_, Out, Err);
    // From here on SIGINT and SIGTERM stop the games rather than the process.
    const TSignalStop Stop;
    // The lambda holds a reference to the local Stop, while Options_ outlives this call; that is
    // why the callback is cleared once the tournament returns.
    Options_.StopSignal = [&Stop] { return Stop.Signal(); };
    const int Code = RunTournament(Options_, Out, Err);
    Options_.StopSignal = {};
    // A code from kExitSignalBase up means a signal ended the run, and it is returned without a
    // report.
    return Code >= kExitSignalBase ? Code : WithReport(Code, Options_.Dir, Out, Err);
  }

 private:
  // The report after a tournament that came to its end, when --html asks for it: one
  // whose failed games were not played again too (it lists them), keeping its exit code.
  int WithReport(int Code, const std::string& Dir, std::ostream& Out, std::ostream& Err) const {
    std::error_code Ignored;
    // A failed run counts only if standings.json exists; an error while looking for it reads as
    // absent.
    const bool Rated =
        Code == kExitDone ||
        (Code == kExitFailed &&
         std::filesystem::exists(std::filesystem::path(Dir) / "standings.json", Ignored));
    if (!Html_ || !Rated) return Code;
    const int Written = WriteReportOf(Dir, CellSize_, Out, Err);
    // The tournament's own failure wins: code 1 stays 1 even if the report is written, while after
    // code 0 the report's result is returned.
    return Code != kExitDone ? Code : Written;
  }

  TTournamentOptions Options_;
  TPlayerLimitOptions Limits_;
  bool Plan_ = false;
  bool Html_ = false;
  std::string Collect_;
  std::string Report_;
  int32_t CellSize_ = 8;
};

}  // namespace

std::unique_ptr<TCommand> MakeTournamentCommand(CLI::App& Parent) {
  return std::make_unique<TTournamentCommand>(Parent);
}

}  // namespace zv
