// zuviran-cli check: vets player files before a tournament and prints a table of the
// checks per file, then why each failed check failed. Exit 0 when every file passes
// every check, 3 otherwise, 2 for bad usage (no walker to play against).
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "base/Format.h"
#include "base/StartFailure.h"
#include "cli/Command.h"
#include "cli/Parser.h"
#include "cli/PlayerFiles.h"
#include "package/InstallLayout.h"
#include "sim/Player.h"
#include "verify/PlayerCheck.h"

namespace zv {

namespace {

// Pads on the right until Utf8Length reaches Width; bytes would not do, as a Cyrillic letter takes
// two of them in UTF-8. "да" at Width 4 gets two spaces although its size() is already 4. A longer
// text comes back whole, since the max with 0 keeps the count from going negative.
std::string Padded(const std::string& Text, int Width) {
  return Text + std::string(static_cast<size_t>(std::max(0, Width - Utf8Length(Text))), ' ');
}

// CLI11 writes the parsed values straight into Players_ and Settings_, so this object has to be
// alive while the command line is parsed, not only when Run is called.
class TCheckCommand : public TCommand {
 public:
  explicit TCheckCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand(
        "check",
        "Проверить модули игроков перед турниром: библиотека, функции, загрузка, "
        "партии против walker на каждом месте без сбоев, повтор партии");
    Sub->add_option("PLAYER", Players_, "Модули игроков")->required();
    Sub->add_option("--walker", Settings_.Walker, "Модуль соперника (по умолчанию образец walker)");
    Sub->add_option("--turns", Settings_.Turns, "Ходов в каждой проверочной партии: от 1 до 10000")
        ->capture_default_str();
    Sub->add_option("--call-timeout", Settings_.Options.CallTimeoutMs,
                    "Время процессора на один вызов игрока, мс (от 1)")
        ->capture_default_str();
    Sub->footer(ExitCodesHelp({
        {kExitDone, "все модули прошли все проверки"},
        {kExitBadInput, "неверная командная строка или нет соперника (--walker)"},
        {kExitDifferent, "какой-то модуль не прошёл проверку: таблица говорит, какую и почему"},
    }));
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    if (Settings_.Options.CallTimeoutMs < 1) {
      Err << "Время на вызов игрока должно быть не меньше 1 мс.\n";
      return kExitBadInput;
    }
    if (Settings_.Turns < 1 || Settings_.Turns > 10000) {
      Err << "Продолжительность игры должна быть от 1 до 10000.\n";
      return kExitBadInput;
    }
    // The default name goes through the same lookup as a name the user gives. The result replaces
    // the setting, so the probe below, CheckPlayer and the messages all use one resolved path.
    Settings_.Walker = ResolvePlayerFile(Settings_.Walker.empty() ? "walker" : Settings_.Walker);
    std::error_code Ignored;
    // The overload with an error code does not throw: a path that cannot be examined counts as not
    // found.
    if (!std::filesystem::is_regular_file(Settings_.Walker, Ignored)) {
      Err << Format(
                 "Не найден соперник для проверочных партий \"%s\"; укажите его параметром "
                 "--walker.",
                 Settings_.Walker)
          << "\n";
      return kExitBadInput;
    }
    std::vector<TFileCheck> Checks;
    // Nothing is printed to Out inside this block, so a start failure halfway through the players
    // leaves no partial table behind.
    try {
      // A bad opponent is a bad option, not a failed check of the players.
      if (const std::string Problem = LoadingProblem(Settings_.Walker, Settings_.Options);
          !Problem.empty()) {
        Err << Format("Соперник --walker \"%s\" не годится для проверочных партий: %s.",
                      Settings_.Walker, Problem)
            << "\n";
        return kExitBadInput;
      }
      for (const std::string& Name : Players_) {
        Checks.push_back(CheckPlayer(ResolvePlayerFile(Name), Settings_));
        Checks.back().File = Name;  // the table names the file as it was given
      }
    } catch (const EStartFailed& e) {
      // The machine failed, not the players: no check is told as failed.
      Err << e.what() << "\n";
      return kExitFailed;
    }

    // Starts from the heading's own width, so the first column fits both the heading and the
    // longest file name.
    int Width = Utf8Length("Файл");
    for (const TFileCheck& c : Checks) Width = std::max(Width, Utf8Length(c.File));
    // Prints one line of the table; Cell(k) supplies the text for check k. Each check's column is
    // as wide as its title, with two spaces before it, so a 3-letter "нет" under an 8-letter title
    // is followed by 5 spaces. The padding after the last visible character is cut off.
    const auto Row = [&Out, Width](const std::string& First, const auto& Cell) {
      std::string Line = Padded(First, Width);
      for (int k = 0; k < kCheckCount; ++k)
        Line += "  " + Padded(Cell(k), Utf8Length(CheckTitle(static_cast<TCheck>(k))));
      Out << Line.substr(0, Line.find_last_not_of(' ') + 1) << "\n";
    };
    Row("Файл", [](int k) { return std::string(CheckTitle(static_cast<TCheck>(k))); });
    int Failed = 0;
    for (const TFileCheck& c : Checks) {
      // A dash marks a check that did not run, which is neither passed nor failed.
      Row(c.File, [&c](int k) {
        const TCheckResult& r = c.Results[static_cast<size_t>(k)];
        return std::string(!r.Ran ? "—" : r.Passed ? "да" : "нет");
      });
      // Counts files, not checks: a file that fails three checks adds one.
      if (!c.Passed()) ++Failed;
    }
    // A second pass, so that the reasons follow the finished table instead of splitting its rows.
    // Checks that did not run get no line here.
    for (const TFileCheck& c : Checks) {
      for (int k = 0; k < kCheckCount; ++k) {
        const TCheckResult& r = c.Results[static_cast<size_t>(k)];
        if (r.Ran && !r.Passed)
          Out << c.File << ": " << CheckTitle(static_cast<TCheck>(k)) << ": " << r.Note << ".\n";
      }
    }
    if (Failed == 0) {
      Out << "Все проверки пройдены.\n";
      return kExitDone;
    }
    Out << Format("Не прошли проверку модулей: %d из %d.", Failed,
                  static_cast<int32_t>(Checks.size()))
        << "\n";
    return kExitDifferent;
  }

 private:
  std::vector<std::string> Players_;
  TCheckSettings Settings_;
};

}  // namespace

std::unique_ptr<TCommand> MakeCheckCommand(CLI::App& Parent) {
  return std::make_unique<TCheckCommand>(Parent);
}

}  // namespace zv
