// zuviran-cli match: is a new version of a player stronger than the old one? Pairs of
// games on one map with the seats swapped, the Elo difference with its interval, and a
// sequential test that stops once the answer is clear.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <ostream>

#include "cli/Command.h"
#include "cli/Parser.h"
#include "cli/PlayerFiles.h"
#include "cli/PlayerLimitOptions.h"
#include "cli/SignalStop.h"
#include "match/Match.h"

namespace zv {

namespace {

// Most options are written by CLI11 directly into Options_. Those that need a check or a
// conversion land in Map_, Bounds_, Alpha_, Beta_ and Limits_, and Run judges them or moves them
// over before it calls RunMatch.
class TMatchCommand : public TCommand {
 public:
  explicit TMatchCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand(
        "match", "Матч новой версии игрока со старой: пары партий, разница Эло, SPRT");
    Sub->add_option("NEW", Options_.New, "Новая версия игрока")->required();
    Sub->add_option("OLD", Options_.Old, "Старая версия игрока")->required();
    // Either two opponents or none: any other number is a parsing error, so Run need not check the
    // count.
    Sub->add_option("--opponents", Options_.Opponents,
                    "Два соперника на местах 3 и 4 (остаются на своих местах)")
        ->expected(2);
    Sub->add_option("--size", Options_.Size, "Размер игрового поля: нечётное число от 3 до 99")
        ->capture_default_str();
    Sub->add_option("--ants", Options_.Ants, "Муравьёв в муравейнике: от 1 до 50")
        ->capture_default_str();
    Sub->add_option("--turns", Options_.Turns, "Продолжительность партии в ходах: от 1 до 10000")
        ->capture_default_str();
    Sub->add_option("--map", Map_, "Раскладка еды: только random (своя на каждую пару)")
        ->capture_default_str();
    Sub->add_option("--pairs", Options_.Pairs,
                    "Пар партий не больше этого числа; без --sprt ровно столько")
        ->capture_default_str();
    // The first value is ELO0 and the second ELO1. Leaving the option out keeps Bounds_ empty,
    // which Run takes as no test.
    Sub->add_option("--sprt", Bounds_,
                    "Последовательный тест: H0 «новый сильнее не больше чем на ELO0», H1 «не "
                    "меньше чем на ELO1» (Эло, логистическая шкала)")
        ->expected(2);
    Sub->add_option("--alpha", Alpha_, "Вероятность ошибочно принять H1")->capture_default_str();
    Sub->add_option("--beta", Beta_, "Вероятность ошибочно принять H0")->capture_default_str();
    Sub->add_option("--jobs", Options_.Jobs, "Партий одновременно; по умолчанию по числу ядер");
    Sub->add_option("--game-timeout", Options_.GameTimeout,
                    "Время на партию в секундах, после которого она прерывается")
        ->capture_default_str();
    Limits_.Add(*Sub);
    Sub->add_option("--out", Options_.Dir, "Папка матча")->capture_default_str();
    Sub->add_flag("--keep-logs", Options_.KeepLogs,
                  "Хранить логи всех партий (без него — только неудавшихся и остановленных)");
    Sub->add_flag("--json", Options_.Json, "Вывести итоги одним объектом JSON");
    Sub->footer(
        "Каждая пара — две партии на одной карте random:ЧИСЛО (своей для каждой пары), NEW и OLD\n"
        "на местах 1 и 2 и наоборот. Очко партии: 1, если NEW выше OLD по еде, 0.5 — наравне,\n"
        "0 — ниже. Пары считаются по порядку, когда сыграны все предыдущие, так что итог не\n"
        "зависит от --jobs; пара с партией, которую не удалось сыграть, не засчитывается.\n"
        "Итоги: пары по очкам (пентаномиальная модель), доля очков, разница Эло с 95 %\n"
        "интервалом, вероятность превосходства; с --sprt — LLR и решение. Та же команда с той\n"
        "же папкой --out продолжает прерванный матч.\n" +
        ExitCodesHelp(
            {{kExitDone, "принята H1, или теста не было"},
             {kExitFailed, "партии не удалось сыграть (их пары не засчитаны)"},
             {kExitBadInput, "неверная командная строка, игрок или папка"},
             {kExitDifferent, "принята H0"},
             {kExitUndecided, "решения нет к --pairs"},
             {kExitSignalBase, "остановлен сигналом (130 — Ctrl+C), сыгранное сохранено"}}));
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    // The word must match exactly, so "random:5" is refused as well; each pair gets a map of its
    // own.
    if (Map_ != "random") {
      Err << "Матч играется только на картах random: на одной карте fractal детерминированные "
             "игроки играли бы одни и те же две партии.\n";
      return kExitBadInput;
    }
    // expected(2) guarantees both indexes once Bounds_ is not empty. "--sprt 0 5" with the default
    // error rates gives TSprt{0, 5, 0.05, 0.05}; without --sprt the values of --alpha and --beta
    // go nowhere.
    if (!Bounds_.empty()) Options_.Sprt = TSprt{Bounds_[0], Bounds_[1], Alpha_, Beta_};
    // Comes before the Python check, which reads the InProcess limit that this call fills in.
    if (!Limits_.Take(Options_.Limits, Err)) return kExitBadInput;
    // A copy of the names as the user typed them, taken before the loop below turns them into
    // paths.
    std::vector<std::string> Named = {Options_.New, Options_.Old};
    Named.insert(Named.end(), Options_.Opponents.begin(), Options_.Opponents.end());
    if (const std::string Problem = InProcessPythonProblem(Named, Options_.Limits.InProcess);
        !Problem.empty()) {
      Err << Problem << "\n";
      return kExitBadInput;
    }
    // Pointers into Options_, so that the loop can replace each name in place. Opponents must not
    // grow or shrink while they are in use.
    std::vector<std::string*> Players = {&Options_.New, &Options_.Old};
    for (std::string& Opponent : Options_.Opponents) Players.push_back(&Opponent);
    // Each name ends up as an absolute path without dot segments, which holds whatever the working
    // directory is later: "bots/../a.so" resolved in /work becomes "/work/a.so". The name is
    // overwritten only after its file is found, so the message below still shows what the user
    // typed.
    for (std::string* Player : Players) {
      const std::string File = ResolvePlayerFile(*Player);
      std::error_code Error;
      // A path that cannot be examined gives false rather than an exception, and is reported like
      // a missing file.
      if (!std::filesystem::is_regular_file(File, Error)) {
        Err << "Нет файла игрока \"" << *Player << "\".\n";
        return kExitBadInput;
      }
      *Player = std::filesystem::absolute(File).lexically_normal().string();
    }
    std::error_code Ignored;
    // On Linux this link leads to the running executable. If it cannot be read, the result is an
    // empty path and Program is left empty.
    Options_.Program = std::filesystem::read_symlink("/proc/self/exe", Ignored).string();
    // Progress is shown only when messages go to the real standard error and that is a terminal.
    // Under --json RunCli passes a string stream as Err, so the address comparison alone turns it
    // off.
    Options_.Progress = &Err == &std::cerr && isatty(STDERR_FILENO);
    // Must outlive RunMatch, because the callback passed to it holds a reference to this object
    // and asks it for a noted signal.
    TSignalStop Stop;
    return RunMatch(Options_, Out, Err, [&Stop] { return Stop.Signal(); });
  }

 private:
  TMatchOptions Options_;
  std::string Map_ = "random";
  std::vector<double> Bounds_;
  // Both matter only together with --sprt; their initial values are also the defaults that help
  // prints.
  double Alpha_ = 0.05, Beta_ = 0.05;
  TPlayerLimitOptions Limits_;
};

}  // namespace

std::unique_ptr<TCommand> MakeMatchCommand(CLI::App& Parent) {
  return std::make_unique<TMatchCommand>(Parent);
}

}  // namespace zv
