// zuviran-cli verify: plays a logged game again with the log's settings, its food and the
// given players, and compares the two logs event by event. zuviran-cli diff compares two
// saved logs the same way. Exit 0 when they agree, 3 at a difference (the first one is
// shown with both lines), 1 when a log cannot be loaded, 2 for bad usage.
#include <ostream>
#include <sstream>

#include "base/Format.h"
#include "base/StartFailure.h"
#include "base/SystemError.h"
#include "cli/Command.h"
#include "cli/Parser.h"
#include "cli/PlayerFiles.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "meta/MetaHeader.h"
#include "sim/PlayerOptions.h"
#include "verify/LogDiff.h"
#include "verify/Rerun.h"

namespace zv {

namespace {

class TVerifyCommand : public TCommand {
 public:
  explicit TVerifyCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand(
        "verify", "Сыграть партию лога заново с теми же игроками и сравнить логи по событиям");
    Sub->add_option("LOG", LogPath_, "Файл лога")->required();
    Sub->add_option("PLAYER", Players_,
                    "Модули игроков по порядку муравейников (по умолчанию — из файла <лог>.meta)");
    Sub->add_option("--size", Size_, "Размер поля вместо записанного");
    Sub->add_option("--ants", Ants_, "Муравьёв в муравейнике вместо записанного");
    Sub->add_option("--turns", Turns_, "Продолжительность игры вместо записанной");
    Sub->add_flag("--in-process", InProcess_,
                  "Загрузить игроков в процесс программы, без песочницы (для своих игроков)");
    Sub->add_option("--call-timeout", Options_.CallTimeoutMs,
                    "Время процессора на один вызов игрока, мс (от 1)")
        ->capture_default_str();
    Sub->footer(ExitCodesHelp({
        {kExitDone, "партия воспроизводится"},
        {kExitFailed, "лог не читается"},
        {kExitBadInput, "неверная командная строка, настройки или игроки не загружаются"},
        {kExitDifferent, "партия не воспроизводится: показано первое расхождение"},
    }));
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    TLog Source;
    if (!LoadLog(Source, LogPath_, Err)) return kExitFailed;
    std::string Warning;
    const std::optional<TMetaHeader> Header = ReadMetaHeader(LogPath_, Warning);
    if (!Warning.empty()) Err << Warning << "\n";
    TRerunSettings Settings = SettingsOf(Source, Header ? &*Header : nullptr);
    if (Size_) Settings.Size = *Size_;
    if (Ants_) Settings.Ants = *Ants_;
    if (Turns_) Settings.Turns = *Turns_;
    std::vector<std::string> Players = Settings.PlayerFiles;
    if (!Players_.empty()) {
      Players.clear();
      for (const std::string& Name : Players_) Players.push_back(ResolvePlayerFile(Name));
    }
    // A sidecar that is there but cannot be read is not one without players.
    if (Players.empty() && !Header && !Warning.empty()) {
      Err << Format("Не заданы модули игроков, а файл \"%s\" со списком игроков не прочитан.",
                    MetaPathFor(LogPath_))
          << "\n";
      return kExitBadInput;
    }
    if (const std::string Problem = RerunProblem(Settings, Players); !Problem.empty()) {
      Err << Problem << "\n";
      return kExitBadInput;
    }
    if (const std::string Problem = InProcessPythonProblem(Players, InProcess_); !Problem.empty()) {
      Err << Problem << "\n";
      return kExitBadInput;
    }
    if (Options_.CallTimeoutMs < 1) {
      Err << "Время на вызов игрока должно быть не меньше 1 мс.\n";
      return kExitBadInput;
    }
    Options_.Isolated = !InProcess_;
    TRerun Rerun;
    try {
      Rerun = Replay(Settings, Source, Players, Options_);
    } catch (const EStartFailed& e) {
      // The machine failed, not the players.
      Err << e.what() << "\n";
      return kExitFailed;
    } catch (const std::exception& e) {
      Err << ErrorText(e) << "\n";
      return kExitBadInput;
    }
    // A log without its end was cut off (a stopped game): what the rerun plays beyond it
    // is not a difference.
    const int32_t Limit = Settings.Ended ? -1 : Source.EventCount();
    const std::optional<TLogDifference> Difference = FirstDifference(Source, *Rerun.Log, Limit);
    if (Difference) {
      Out << DescribeDifference(*Difference, "Партия не воспроизводится", "в логе", "при повторе");
      if (Rerun.Error) Out << "Повтор остановлен ошибкой: " << *Rerun.Error << "\n";
      return kExitDifferent;
    }
    Out << "Партия воспроизводится\n";
    Out << Format("Совпали событий: %d.", Limit >= 0 ? Limit : Source.EventCount()) << "\n";
    if (Rerun.Error) Out << "Повтор остановлен той же ошибкой: " << *Rerun.Error << "\n";
    return kExitDone;
  }

 private:
  std::string LogPath_;
  std::vector<std::string> Players_;
  // Empty means the option was not given, and the logged value stands.
  std::optional<int32_t> Size_, Ants_, Turns_;
  bool InProcess_ = false;
  TPlayerOptions Options_;
};

class TDiffCommand : public TCommand {
 public:
  explicit TDiffCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand("diff", "Сравнить два лога по событиям");
    Sub->add_option("A", PathA_, "Первый лог")->required();
    Sub->add_option("B", PathB_, "Второй лог")->required();
    Sub->footer(ExitCodesHelp({
        {kExitDone, "логи совпадают"},
        {kExitFailed, "лог не читается"},
        {kExitBadInput, "неверная командная строка"},
        {kExitDifferent, "логи расходятся: показано первое расхождение"},
    }));
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    TLog A, B;
    // A log's own error need not name its file, and either of the two may have failed.
    const struct {
      TLog& Log;
      const std::string& Path;
      const char* Which;
    } Logs[] = {{A, PathA_, "первый"}, {B, PathB_, "второй"}};
    for (const auto& l : Logs) {
      std::ostringstream Why;
      if (LoadLog(l.Log, l.Path, Why)) continue;
      Err << Format("Не удалось загрузить %s лог \"%s\":", l.Which, l.Path) << "\n" << Why.str();
      return kExitFailed;
    }
    if (const auto Difference = FirstDifference(A, B)) {
      Out << DescribeDifference(*Difference, "Логи расходятся", PathA_, PathB_);
      return kExitDifferent;
    }
    Out << "Логи совпадают\n" << Format("Совпали событий: %d.", A.EventCount()) << "\n";
    return kExitDone;
  }

 private:
  std::string PathA_, PathB_;
};

}  // namespace

// The new object registers its subcommand in Parent, so the caller must keep it until Parent has
// parsed the command line.
std::unique_ptr<TCommand> MakeVerifyCommand(CLI::App& Parent) {
  return std::make_unique<TVerifyCommand>(Parent);
}

std::unique_ptr<TCommand> MakeDiffCommand(CLI::App& Parent) {
  return std::make_unique<TDiffCommand>(Parent);
}

}  // namespace zv
