// zuviran-cli repro: one player call of a logged game made again outside the game. The
// game is played again up to that call, checked against its log as verify checks it, and
// what the call got and answered is written into a folder with a small program that
// makes exactly that call, for the debugger or as a regression test.
#include <filesystem>
#include <ostream>

#include "base/Format.h"
#include "base/SystemError.h"
#include "base/Utf8.h"
#include "cli/Command.h"
#include "cli/NewFolder.h"
#include "cli/Parser.h"
#include "cli/PlayerFiles.h"
#include "cli/ReproFiles.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "meta/GameMetaReader.h"
#include "meta/MetaHeader.h"
#include "package/InstallLayout.h"
#include "sim/PlayerOptions.h"
#include "verify/LogDiff.h"
#include "verify/Rerun.h"

namespace zv {

namespace {

namespace fs = std::filesystem;

// Run settles which call is meant, replays the game with a watch on that call, compares the replay
// with the log, and writes the folder last. A replay that differs or a call that never happened
// therefore leaves no folder behind. Hill_ counts from 1 as the user types it, while the log, the
// faults and the watched call count from 0, hence the "Hill_ - 1" throughout.
class TReproCommand : public TCommand {
 public:
  explicit TReproCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand(
        "repro",
        "Повторить один вызов игрока из лога вне игры: данные вызова и программа для "
        "отладчика");
    Sub->add_option("LOG", LogPath_, "Файл лога")->required();
    Sub->add_option("PLAYER", Players_,
                    "Модули игроков по порядку муравейников (по умолчанию — из файла <лог>.meta)");
    Sub->add_option("--hill", Hill_, "Игрок, с 1, как в сообщении о сбое «Игрок H …»")->required();
    Sub->add_option("--turn", Turn_, "Ход, с 1, как в сообщении о сбое «ход N»");
    Sub->add_option("--ant", Ant_, "Муравей, номер в логе, как в сообщении о сбое «муравей A»");
    Sub->add_flag("--failed", Failed_,
                  "Первый неудавшийся вызов этого игрока (вместо --turn и --ant)");
    Sub->add_option("-o,--out", Folder_, "Новая или пустая папка для повтора")->required();
    Sub->add_flag("--in-process", InProcess_,
                  "Загрузить игроков в процесс программы, без песочницы (для своих игроков)");
    Sub->footer(
        "Партия лога играется заново до конца хода N и сверяется с логом, как в verify;\n"
        "в папку пишутся call.json (вид, has_food, память, ответ игрока), программа,\n"
        "которая загружает игрока и делает ровно этот вызов (repro.c с CMakeLists.txt\n"
        "для библиотеки, repro.py для python3 у игрока на Python), и README.\n" +
        ExitCodesHelp(
            {{kExitDone, "вызов записан"},
             {kExitFailed, "лог не читается или папку не удалось записать"},
             {kExitBadInput, "неверная командная строка, вызова не было или папка не пуста"},
             {kExitDifferent, "повтор разошёлся с логом (ничего не записано)"}}));
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    // Exactly one way of naming the call must be used. "--failed --turn 3" is refused by the first
    // part, as both sides are true; so is giving nothing, as both are false. "--turn 3" without
    // --ant passes the first part and is caught by the second.
    if (Failed_ == (Turn_ != 0 || Ant_ >= 0) || (!Failed_ && (Turn_ < 1 || Ant_ < 0))) {
      Err << "Укажите вызов: --turn N и --ant A или --failed.\n";
      return kExitBadInput;
    }
    std::error_code Error;
    // A folder that doesn't exist passes. One whose contents can't be listed makes is_empty return
    // false, so it is refused as not empty.
    if (fs::is_directory(Folder_, Error) && !fs::is_empty(Folder_, Error)) {
      Err << Format("Папка %s не пуста: повтор пишется только в новую или пустую папку.", Folder_)
          << "\n";
      return kExitBadInput;
    }
    TLog Source;
    if (!LoadLog(Source, LogPath_, Err)) return kExitFailed;
    std::string Warning;
    // A missing header isn't fatal: the settings are then drawn with a null header, and a warning,
    // if there is one, is just shown.
    const std::optional<TMetaHeader> Header = ReadMetaHeader(LogPath_, Warning);
    if (!Warning.empty()) Err << Warning << "\n";
    const TRerunSettings Settings = SettingsOf(Source, Header ? &*Header : nullptr);
    // Modules named on the command line replace the whole recorded list; they aren't merged with
    // it player by player.
    std::vector<std::string> Players = Players_.empty() ? Settings.PlayerFiles : Players_;
    if (const std::string Problem = RerunProblem(Settings, Players); !Problem.empty()) {
      Err << Problem << "\n";
      return kExitBadInput;
    }
    // Paths are made absolute because they are also written into the repro, which may be run from
    // another folder.
    for (std::string& p : Players)
      p = fs::absolute(ResolvePlayerFile(p)).lexically_normal().string();
    if (Hill_ < 1 || Hill_ > Settings.Hills) {
      Err << Format("Игрока %d в логе нет: игроки с 1 по %d.", Hill_, Settings.Hills) << "\n";
      return kExitBadInput;
    }
    // This fills Turn_ and Ant_, so it must come after the check of Hill_, which it searches by,
    // and before the check of Turn_ below.
    if (Failed_ && !FindFirstFailure(Err)) return kExitBadInput;
    if (Turn_ > Settings.Turns) {
      Err << Format("Хода %d в партии нет: ходы с 1 по %d.", Turn_, Settings.Turns) << "\n";
      return kExitBadInput;
    }

    TWatchedCall Call;
    TPlayerOptions Options;
    Options.Isolated = !InProcess_;
    TRerun Rerun;
    try {
      // Replay fills Call through the pointer in the watch, so Call must outlive it. An exception
      // from it is reported as bad input.
      Rerun = Replay(Settings, Source, Players, Options, TCallWatch{Turn_, Ant_, &Call});
    } catch (const std::exception& e) {
      Err << ErrorText(e) << "\n";
      return kExitBadInput;
    }
    // The rerun stops at the end of the call's turn: the log beyond it is not compared.
    const int32_t Limit = Rerun.Log->EventCount();
    // The comparison comes before the look at Call: if the replay went another way, what the watch
    // caught, or missed, says nothing about the logged game.
    if (const auto Difference = FirstDifference(Source, *Rerun.Log, Limit)) {
      Out << DescribeDifference(*Difference, "Партия не воспроизводится", "в логе", "при повторе");
      // A replay stopped by an error may be what made the logs differ, so the error is shown along
      // with the difference.
      if (Rerun.Error) Out << "Повтор остановлен ошибкой: " << *Rerun.Error << "\n";
      return kExitDifferent;
    }
    // Made alone isn't enough: the ant may have moved in that turn but belong to another player.
    // With "--hill 2" the call must carry hill 1.
    if (!Call.Made || Call.Hill != Hill_ - 1) {
      Err << Format(
                 "В ходе %d муравей %d игрока %d не ходил: это не его муравей, он ещё не "
                 "родился или был оглушён.",
                 Turn_, Ant_, Hill_)
          << "\n";
      return kExitBadInput;
    }
    TReproCall Repro{
        LogPath_, Players[static_cast<size_t>(Hill_ - 1)], HillName(Source), Hill_ - 1, Turn_, Ant_,
        Call};
    // A code other than zero is already the exit code to return, with Err handed over for the
    // message; the same goes for WriteFolderFiles below.
    if (const int Code = MakeNewFolder(Folder_, "повтор пишется", Err)) return Code;
    const std::vector<TFolderFile> Files = MakeReproFiles(
        Repro, PlayerKitFolder(ExecutableFolder()), PythonKitModule(ExecutableFolder()));
    if (const int Code = WriteFolderFiles(Folder_, Files, Err)) return Code;
    Out << Format("Вызов игрока %d (%s), ход %d, муравей %d записан в папку %s.", Hill_,
                  Repro.PlayerName, Turn_, Ant_, Folder_)
        << "\n";
    // An empty Failure means that the player answered, and only then is the action worth showing.
    if (Call.Failure.empty())
      Out << Format("Ответ в игре: действие %d.", Call.Action.Action) << "\n";
    else
      Out << Format("В игре вызов не удался: %s.", Call.Failure) << "\n";
    Out << ReproRunHelp(Files, Folder_);
    return kExitDone;
  }

 private:
  // Sets the turn and the ant of the first failed GetAction of the hill from the log's
  // sidecar; false with a message when there is none.
  bool FindFirstFailure(std::ostream& Err) {
    TGameMetaFile Meta;
    try {
      Meta = ReadGameMeta(MetaPathFor(LogPath_));
    } catch (const std::exception& e) {
      Err << "Сбоев не узнать: " << ErrorText(e) << "\n";
      return false;
    }
    for (const TFaultRecord& f : Meta.Faults) {
      // A note's failure leaves the move's call sound, and a disqualified player's calls
      // were never made.
      if (f.Hill != Hill_ - 1 || f.Cause == TFailureCause::Note ||
          f.Cause == TFailureCause::Disqualified)
        continue;
      Turn_ = f.Turn;
      Ant_ = f.Ant;
      return true;
    }
    Err << Format("У игрока %d нет неудавшихся вызовов GetAction.", Hill_) << "\n";
    return false;
  }

  // The name of the hill's player as the log shows it.
  std::string HillName(const TLog& Source) const {
    int32_t Hill = 0;
    for (int32_t i = 0; i < Source.EventCount(); ++i) {
      const TGameEvent* Event = Source.GetEvent(i);
      if (Event->Kind() != TEventKind::AddHill) continue;
      // The cast relies on the Kind check just above.
      if (Hill++ == Hill_ - 1) return ShownText(static_cast<const TAddHillEvent*>(Event)->Name());
    }
    return {};
  }

  std::string LogPath_;
  std::vector<std::string> Players_;
  // Turns start at 1, so 0 can mean "not given"; ants may have number 0, so -1 is used for them.
  // The first check in Run depends on these defaults.
  int32_t Hill_ = 0, Turn_ = 0, Ant_ = -1;
  bool Failed_ = false;
  std::string Folder_;
  bool InProcess_ = false;
};

}  // namespace

std::unique_ptr<TCommand> MakeReproCommand(CLI::App& Parent) {
  return std::make_unique<TReproCommand>(Parent);
}

}  // namespace zv
