// zuviran-cli verify: plays a logged game again with the log's settings, its food and the
// given players, and compares the two logs event by event. zuviran-cli diff compares two
// saved logs the same way. Exit 0 when they agree, 3 at a difference (the first one is
// shown with both lines), 1 when a log cannot be loaded, 2 for bad usage.
#include <ostream>

#include "cli/Command.h"
#include "log/Format.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "sim/PlayerOptions.h"
#include "verify/LogDiff.h"
#include "verify/MetaHeader.h"
#include "verify/Rerun.h"

namespace zv {

namespace {

constexpr int kDiffers = 3;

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
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    TLog Source;
    if (!LoadLog(Source, LogPath_, Err)) return 1;
    std::string Warning;
    const std::optional<TMetaHeader> Header = ReadMetaHeader(LogPath_, Warning);
    if (!Warning.empty()) Err << Warning << "\n";
    TRerunSettings Settings = SettingsOf(Source, Header ? &*Header : nullptr);
    if (Size_) Settings.Size = *Size_;
    if (Ants_) Settings.Ants = *Ants_;
    if (Turns_) Settings.Turns = *Turns_;
    std::vector<std::string> Players = Players_.empty() ? Settings.PlayerFiles : Players_;
    // A sidecar that is there but cannot be read is not one without players.
    if (Players.empty() && !Header && !Warning.empty()) {
      Err << Format("Не заданы модули игроков, а файл \"%s\" со списком игроков не прочитан.",
                    MetaPathFor(LogPath_))
          << "\n";
      return 2;
    }
    if (const std::string Problem = CheckSettings(Settings, Players); !Problem.empty()) {
      Err << Problem << "\n";
      return 2;
    }
    if (Options_.CallTimeoutMs < 1) {
      Err << "Время на вызов игрока должно быть не меньше 1 мс.\n";
      return 2;
    }
    Options_.Isolated = !InProcess_;
    TRerun Rerun;
    try {
      Rerun = Replay(Settings, Source, Players, Options_);
    } catch (const std::exception& e) {
      Err << e.what() << "\n";
      return 2;
    }
    // A log without its end was cut off (a stopped game): what the rerun plays beyond it
    // is not a difference.
    const int32_t Limit = Settings.Ended ? -1 : Source.EventCount();
    const std::optional<TLogDifference> Difference = FirstDifference(Source, *Rerun.Log, Limit);
    if (Difference) {
      Out << DescribeDifference(*Difference, "Партия не воспроизводится", "в логе", "при повторе");
      if (Rerun.Error) Out << "Повтор остановлен ошибкой: " << *Rerun.Error << "\n";
      return kDiffers;
    }
    Out << "Партия воспроизводится\n";
    Out << Format("Совпали событий: %d.", Limit >= 0 ? Limit : Source.EventCount()) << "\n";
    if (Rerun.Error) Out << "Повтор остановлен той же ошибкой: " << *Rerun.Error << "\n";
    return 0;
  }

 private:
  static std::string CheckSettings(const TRerunSettings& Settings,
                                   const std::vector<std::string>& Players) {
    if (Settings.Size < 2 || Settings.Size > 256)
      return Format("Размер поля %d не годится для повтора: нужен от 2 до 256.", Settings.Size);
    if (Settings.Ants < 0 || Settings.Ants > 1000)
      return Format("Муравьёв в муравейнике %d: нужно от 0 до 1000.", Settings.Ants);
    if (Settings.Turns < 1 || Settings.Turns > 1000000)
      return "В логе нет ни одного хода: повторять нечего.";
    if (Players.empty()) return "Не заданы модули игроков, и в файле <лог>.meta их нет.";
    if (Players.size() > 4) return "Игроков не может быть более четырёх.";
    if (static_cast<int32_t>(Players.size()) != Settings.Hills)
      return Format("В логе муравейников: %d, а модулей игроков задано: %d.", Settings.Hills,
                    static_cast<int32_t>(Players.size()));
    return {};
  }

  std::string LogPath_;
  std::vector<std::string> Players_;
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
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    TLog A, B;
    if (!LoadLog(A, PathA_, Err) || !LoadLog(B, PathB_, Err)) return 1;
    if (const auto Difference = FirstDifference(A, B)) {
      Out << DescribeDifference(*Difference, "Логи расходятся", PathA_, PathB_);
      return kDiffers;
    }
    Out << "Логи совпадают\n" << Format("Совпали событий: %d.", A.EventCount()) << "\n";
    return 0;
  }

 private:
  std::string PathA_, PathB_;
};

}  // namespace

std::unique_ptr<TCommand> MakeVerifyCommand(CLI::App& Parent) {
  return std::make_unique<TVerifyCommand>(Parent);
}

std::unique_ptr<TCommand> MakeDiffCommand(CLI::App& Parent) {
  return std::make_unique<TDiffCommand>(Parent);
}

}  // namespace zv
