// zuviran-cli play: one game on the engine, no window; the log and its sidecar are
// written and the standings printed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>

#include "base/Format.h"
#include "base/StartFailure.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "cli/Command.h"
#include "cli/GameRun.h"
#include "cli/OutputPaths.h"
#include "cli/OutputRedirect.h"
#include "cli/Parser.h"
#include "cli/PlayerFiles.h"
#include "cli/ResultFile.h"
#include "cli/SignalStop.h"
#include "cli/Standings.h"
#include "host/PlayerLoader.h"
#include "log/GzipFile.h"
#include "log/Log.h"
#include "sim/FaultGuard.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/GameMap.h"
#include "sim/GameMeta.h"
#include "sim/GameRunner.h"
#include "sim/MapChoice.h"
#include "sim/Player.h"
#include "sim/PlayerFailure.h"
#include "sim/PlayerOptions.h"
#include "sim/PlayerOutput.h"
#include "sim/WorldMirror.h"
#include "tournament/FileHash.h"

namespace zv {

namespace {

const char* const kPlayFooter =
    "Каждый модуль игрока работает в отдельном процессе-песочнице: сбой, зависание или\n"
    "попытка выйти за пределы своего процесса стоят игроку только хода муравья.\n"
    "--in-process загружает модули в процесс программы (быстрее, но без защиты).\n"
    "Вывод игроков пишется в <лог>.<муравейник>.out (пустой файл удаляется), сбои игроков\n"
    "и их заметки - в <лог>.meta.gz (сжатый); лог с именем на .gz пишется сжатым.\n"
    "Файл вывода не годится, если это папка, его папки нет или в неё нельзя писать, или это\n"
    "тот же файл, что модуль игрока или другой вывод: тогда не пишется ничего.";

// "TURN" or "TURN:ANT", TURN from 1 to Turns, ANT from 0.
bool ParseBreakText(const std::string& Text, int32_t Turns, int32_t& Turn, int32_t& Ant) {
  const size_t Colon = Text.find(':');
  const auto Number = [](const std::string& Part, int32_t& Value) {
    if (Part.empty() || Part.size() > 9 ||
        Part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    Value = static_cast<int32_t>(std::stol(Part));
    return true;
  };
  Ant = -1;
  if (!Number(Text.substr(0, Colon), Turn) || Turn < 1 || Turn > Turns) return false;
  return Colon == std::string::npos || Number(Text.substr(Colon + 1), Ant);
}

class TPlayCommand : public TCommand {
 public:
  explicit TPlayCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand("play", "Сыграть партию без окна и записать её лог");
    Sub->add_option("--size", Size_, "Размер игрового поля: нечётное число от 3 до 99")
        ->capture_default_str();
    Sub->add_option("--ants", Ants_, "Муравьёв в муравейнике: от 1 до 50")->capture_default_str();
    Sub->add_option("--turns", Turns_, "Продолжительность игры в ходах: от 1 до 10000")
        ->capture_default_str();
    Sub->add_option("--log", LogPath_, "Куда записать лог партии")->capture_default_str();
    Sub->add_flag("--json", Json_, "Вывести итоги одним объектом JSON");
    Sub->add_option("--map", MapText_, "Раскладка еды: fractal или random:ЧИСЛО")
        ->capture_default_str();
    Sub->add_option("--result", ResultPath_, "Записать итоги партии в файл JSON");
    Sub->add_flag("--in-process", InProcess_,
                  "Загрузить модули игроков в процесс программы, без песочницы (для "
                  "доверенных игроков и для скорости)");
    Sub->add_option("--call-timeout", Options_.CallTimeoutMs,
                    "Процессорное время на один ход муравья, мс (предел по часам - вдесятеро "
                    "больше)")
        ->capture_default_str();
    Sub->add_option("--player-time", Options_.PlayerTimeS,
                    "Процессорное время игрока на всю партию, с (0 - без предела)")
        ->capture_default_str();
    Sub->add_option("--player-memory", Options_.MemoryMb,
                    "Адресное пространство процесса игрока, МиБ")
        ->capture_default_str();
    Sub->add_option("--break", Break_,
                    "ХОД[:МУРАВЕЙ]: остановить отладчик перед вызовом GetAction этого муравья "
                    "(без МУРАВЬЯ - первым вызовом хода); только с --in-process");
    Sub->add_flag("--tournament-game", TournamentGame_,
                  "Партия турнира: код выхода 0 и для партии, остановленной ошибкой игрока (она "
                  "сыграна по правилам до конца; 1 - только партия, которую не удалось сыграть)");
    Sub->add_option("PLAYER", Players_, "Модули игроков (до четырёх), по порядку муравейников");
    Sub->footer(
        std::string(kPlayFooter) + "\n\n" +
        ExitCodesHelp({
            {kExitDone, "партия сыграна, лог записан"},
            {kExitFailed, "игра остановлена ошибкой (лог до неё записан) или файл не записан"},
            {kExitBadInput, "неверные параметры, игрок не загружается, вывод не годится"},
            {kExitSignalBase, "остановлена сигналом N (130 - Ctrl+C, 143 - SIGTERM), лог записан"},
        }));
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    const auto Began = std::chrono::steady_clock::now();
    if (const std::optional<int> Exit = CheckInput(Err)) return *Exit;
    // What the sandbox cannot do here is said once, before anything runs.
    for (const std::string& Gap : TPlayerLoader::SandboxGaps(Options_)) Err << Gap << "\n";
    TGameMeta Meta;
    const std::unique_ptr<TFoodInitializer> Food = MakeFoodInitializer(*Map_, Size_);
    auto LogOwner = std::make_unique<TLog>();
    auto GameOwner = std::make_unique<TGame>(LogOwner.get(), &Meta);
    TGame& Game = *GameOwner;
    // After a player's fault inside a system library, freeing the log or the game could
    // wait for ever on a lock that fault left held (a thread's first thread-local object
    // takes the loader's); the process is about to end, so they are left to it.
    struct TLeftIfUnsound {
      std::unique_ptr<TGame>& Game;
      std::unique_ptr<TLog>& Log;
      ~TLeftIfUnsound() {
        if (!TFaultGuard::ProcessUnsound()) return;
        (void)Game.release();
        (void)Log.release();
      }
    } LeftIfUnsound{GameOwner, LogOwner};
    Game.SetOptions(TGameOptions(Size_, Ants_, Turns_, Food.get()));
    Game.SetBreak(BreakTurn_, BreakAnt_);
    TGameRunner Runner(Game, {LogPath_, 0, {}});
    std::vector<std::string> Hashes;  // of the players' files, with --result
    // Said once the players' output no longer goes where our own would.
    std::vector<std::string> Notes;
    // From here on SIGINT and SIGTERM stop the game rather than the process.
    TSignalStop Stop;
    if (const std::optional<int> Exit = LoadAndPlay(Runner, Stop, Hashes, Notes, Err)) return *Exit;
    FinishPlayerOutputs(Options_.OutputPrefix, static_cast<int32_t>(Players_.size()));
    const std::string& GameError = Runner.Outcome().Error;
    for (const std::string& Note : Notes) Err << Note << "\n";
    PrintFailures(Game, Meta, Err);
    if (!GameError.empty()) Err << "Игра остановлена ошибкой: " << GameError << "\n";
    try {
      Runner.Save();
    } catch (const std::exception& e) {
      Err << ErrorText(e) << "\n";
      return kExitFailed;
    }
    const std::vector<TSeatFailures> Seats = Meta.Seats();
    if (!ResultPath_.empty()) {
      const double Seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
      try {
        WriteResult(Runner, Seats, Hashes, Seconds);
      } catch (const std::exception& e) {
        Err << ErrorText(e) << "\n";
        return kExitFailed;
      }
    }
    // A player's error ends its game by the rules: the game is played, and a tournament
    // rates it with that player last; only the game the program could not play failed.
    if (TournamentGame_ && !GameError.empty() && Game.State() && FailedHillOf(GameError) >= 0)
      return kExitDone;
    if (!GameError.empty() || !Game.State()) return kExitFailed;
    if (Stop.Signal() && Runner.Outcome().Stopped)
      return Interrupted(*LogOwner, Game.CompleteEventCount(), Seats, Stop, Out, Err);
    PrintStandings(Out, Game.CurrentTurn(), MakeStandings(*Game.State()->CalcScores(), &Seats),
                   Json_);
    return kExitDone;
  }

 private:
  // The options, the players' language, the map, the break and the files checked: the
  // exit code and its message on Err for the first that does not do; none when all do.
  std::optional<int> CheckInput(std::ostream& Err) {
    if (const char* Problem = CheckOptions()) {
      Err << Problem << "\n";
      return kExitBadInput;
    }
    if (const std::string Problem = InProcessPythonProblem(Players_, InProcess_);
        !Problem.empty()) {
      Err << Problem << "\n";
      return kExitBadInput;
    }
    Map_ = ParseMapChoice(MapText_);
    if (!Map_) {
      Err << BadMapMessage(MapText_) << "\n";
      return kExitBadInput;
    }
    if (!Break_.empty()) {
      if (const std::string Problem = BreakProblem(); !Problem.empty()) {
        Err << Problem << "\n";
        return kExitBadInput;
      }
    }
    Options_.Isolated = !InProcess_;
    // A compressed log's players' output lies beside it as that of its plain name would.
    Options_.OutputPrefix = PlainName(LogPath_);
    if (const std::string Problem = FilesProblem(); !Problem.empty()) {
      Err << Problem << "\n";
      return kExitBadInput;
    }
    return std::nullopt;
  }

  // Why --break cannot stop this game, its turn and ant set (BreakTurn_, BreakAnt_)
  // when it can; empty then.
  std::string BreakProblem() {
    if (!InProcess_)
      return "--break работает только вместе с --in-process: отладчик видит лишь модули в "
             "процессе программы.";
    if (!ParseBreakText(Break_, Turns_, BreakTurn_, BreakAnt_))
      return Format(
          "--break ждёт ХОД или ХОД:МУРАВЕЙ: ход от 1 до %d, муравей - номер из лога, от 0.",
          Turns_);
    // A break no ant can reach would never stop the game: every hill's ants by then
    // are all the ants there can be.
    const int32_t Ants =
        static_cast<int32_t>(Players_.size()) * TAntsHill::AntsAfterBirthsOf(BreakTurn_ - 1, Ants_);
    if (Ants == 0)
      return Format("--break %s: в ходе %d ещё нет ни одного муравья.", Break_, BreakTurn_);
    if (BreakAnt_ >= Ants)
      return Ants == 1 ? Format("--break %s: в ходе %d есть только муравей 0.", Break_, BreakTurn_)
                       : Format("--break %s: в ходе %d есть только муравьи с номерами от 0 до %d.",
                                Break_, BreakTurn_, Ants - 1);
    return {};
  }

  // Loads the players into the runner's game seat by seat (their files' hashes into
  // Hashes, with --result), plays it (PlayGame) and frees the players, the in-process
  // players' output kept to its file meanwhile; the notes on where it went are added to
  // Notes. A player that cannot be loaded ends it with its exit code, said on Err.
  std::optional<int> LoadAndPlay(TGameRunner& Runner, TSignalStop& Stop,
                                 std::vector<std::string>& Hashes, std::vector<std::string>& Notes,
                                 std::ostream& Err) {
    TGame& Game = Runner.Game();
    // In-process players print into this process's own output; it goes to the file an
    // isolated player's output goes to (that of the first seat), never to ours.
    std::optional<TOutputRedirect> Redirect;
    try {
      if (InProcess_ && !Players_.empty())
        Redirect.emplace(PlayerOutputFile(Options_.OutputPrefix, 0));
    } catch (const std::exception& e) {
      Err << ErrorText(e) << "\n";
      return kExitFailed;
    }
    if (Redirect && !Redirect->Note().empty()) Notes.push_back(Redirect->Note());
    if (const std::optional<int> Exit = LoadPlayers(Game, Hashes)) {
      Game.FreePlayers();
      Redirect.reset();
      FinishPlayerOutputs(Options_.OutputPrefix, static_cast<int32_t>(Players_.size()));
      for (const std::string& Note : Notes) Err << Note << "\n";
      Err << LoadError_ << "\n";
      return Exit;
    }
    const std::string Note = PlayGame(Runner, Stop, [&] {
      // A player ended this thread, on which the game played for want of another: the
      // unwinding cannot be stopped, so the command ends here, its log saved first.
      Redirect.reset();
      std::string Message = "Игра остановлена ошибкой: " + Runner.Outcome().Error;
      try {
        Runner.Save();
      } catch (const std::exception& e) {
        Message += "\n" + ErrorText(e);
      }
      for (const std::string& Said : Notes) std::cerr << Said << "\n";
      std::cerr << Message << std::endl;
      if (Json_) PrintJsonError(std::cout, Message, kExitFailed);
      std::cout.flush();
      std::fflush(nullptr);
      std::_Exit(kExitFailed);
    });
    if (!Note.empty()) Notes.push_back(Note);
    Game.FreePlayers();
    return std::nullopt;
  }

  // Adds the players to Game in seat order. The first that cannot be loaded stops it:
  // its message kept in LoadError_, the exit code returned (the machine's failure, not
  // the player's, is kExitFailed).
  std::optional<int> LoadPlayers(TGame& Game, std::vector<std::string>& Hashes) {
    TPlayerLoader Loader(Options_);
    for (size_t i = 0; i < Players_.size(); ++i) {
      try {
        const std::string File = ResolvePlayerFile(Players_[i]);
        const auto Load = [&] { Game.AddPlayer(Loader.Load(File, static_cast<int32_t>(i))); };
        // A result file names the very files its game played (a tournament rates no
        // game of a file changed since it began).
        if (ResultPath_.empty())
          Load();
        else
          Hashes.push_back(Sha256OfLoaded(File, Load));
      } catch (const EStartFailed& e) {
        LoadError_ = e.what();
        return kExitFailed;
      } catch (const std::exception& e) {
        LoadError_ = ErrorText(e);
        return kExitBadInput;
      }
    }
    return std::nullopt;
  }

  // The first failed call of each seat, in the one wording of a player's failure.
  static void PrintFailures(const TGame& Game, const TGameMeta& Meta, std::ostream& Err) {
    for (const TSeatFailures& Seat : Meta.Seats()) {
      if (!Seat.First) continue;
      const TFaultRecord& f = *Seat.First;
      const std::string Name = Game.State() ? Game.State()->GetHill(f.Hill).Name() : std::string();
      Err << PlayerFailureText(f.Hill, Name, f.Turn, f.Ant, FailureReason(f.Cause, f.Detail))
          << "\n";
    }
  }

  // The result file: the standings at the end, or after the last complete turn of a game
  // stopped early, and the record of the game. Raises the file's error.
  void WriteResult(const TGameRunner& Runner, const std::vector<TSeatFailures>& Seats,
                   const std::vector<std::string>& Hashes, double Seconds) const {
    const TGame& Game = Runner.Game();
    const std::string& GameError = Runner.Outcome().Error;
    std::string StandingsJson;
    const bool Finished = GameError.empty() && Game.State() && Game.IsOver();
    if (Finished) {
      std::ostringstream Text;
      PrintStandings(Text, Game.CurrentTurn(), MakeStandings(*Game.State()->CalcScores(), &Seats),
                     true);
      StandingsJson = Text.str();
    } else {
      StandingsJson = StandingsJsonAtLastTurn(Game.Log(), &Seats);
    }
    const TGameRecord Record{Players_,     Hashes,   Size_,     Ants_,  Turns_,
                             Map_->Text(), Finished, GameError, Seconds};
    WriteResultFile(ResultPath_, StandingsJson, Record);
  }

  // The game stopped by a signal, its complete turns saved: the standings after them,
  // marked as unfinished.
  // The failures of Seats are those of the complete turns (the game dropped the others).
  int Interrupted(const TLog& Log, int32_t Complete, const std::vector<TSeatFailures>& Seats,
                  const TSignalStop& Stop, std::ostream& Out, std::ostream& Err) const {
    TWorldMirror Mirror;
    for (int32_t i = 0; i < Complete; ++i) Log.GetEvent(i)->Apply(Mirror);
    std::vector<TStanding> Standings;
    if (const TGameState* State = Mirror.State())
      Standings = MakeStandings(*State->CalcScores(), &Seats);
    const std::string Note =
        Format("Игра не закончена: прервана сигналом %s, показаны итоги после %s.",
               Stop.SignalName(), AfterCompleteTurnsText(Mirror.CurrentTurn()));
    Err << Note << "\n";
    PrintStandings(Out, Mirror.CurrentTurn(), Standings, Json_, Note);
    return Stop.ExitCode();
  }

  // What play reads (the players) and writes or removes (the log, its sidecars, the
  // players' output, the result file), checked before anything is written.
  std::string FilesProblem() const {
    std::vector<TNamedFile> Inputs;
    for (size_t i = 0; i < Players_.size(); ++i)
      Inputs.push_back({ResolvePlayerFile(Players_[i]), Format("модуль игрока %d", i + 1)});
    std::vector<TNamedFile> Outputs = LogFiles(LogPath_);
    if (!ResultPath_.empty()) Outputs.push_back({ResultPath_, "файл итогов"});
    for (size_t i = 0; i < Players_.size(); ++i) {
      Outputs.push_back({PlayerOutputFile(Options_.OutputPrefix, static_cast<int32_t>(i)),
                         Format("вывод игрока %d", i + 1)});
    }
    return OutputFilesProblem(Inputs, Outputs);
  }

  const char* CheckOptions() const {
    if (Size_ < 3 || Size_ > 99) return "Размер игрового поля должен быть от 3 до 99.";
    if (Size_ % 2 == 0) return "Размер игрового поля должен быть нечётным.";
    if (Ants_ < 1 || Ants_ > 50) return "Муравьёв в муравейнике должно быть от 1 до 50.";
    if (Turns_ < 1 || Turns_ > 10000) return "Продолжительность игры должна быть от 1 до 10000.";
    if (Players_.size() > 4) return "Игроков не может быть более четырёх.";
    if (Options_.CallTimeoutMs < 1 || Options_.CallTimeoutMs > 600000)
      return "Время на ход (--call-timeout) должно быть от 1 до 600000 мс.";
    if (Options_.PlayerTimeS < 0 || Options_.PlayerTimeS > 86400)
      return "Время игрока на партию (--player-time) должно быть от 0 до 86400 с.";
    if (Options_.MemoryMb < 64 || Options_.MemoryMb > 1048576)
      return "Память игрока (--player-memory) должна быть от 64 до 1048576 МиБ.";
    if (Players_.empty())
      return "Не указан ни один игрок: нужно от одного до четырёх модулей игроков.";
    return nullptr;
  }

  int32_t Size_ = 31;
  int32_t Ants_ = 20;
  int32_t Turns_ = 400;
  std::string LogPath_ = "game.log";
  bool Json_ = false;
  bool InProcess_ = false;
  bool TournamentGame_ = false;
  std::string Break_;
  int32_t BreakTurn_ = 0;
  int32_t BreakAnt_ = -1;
  TPlayerOptions Options_;
  std::string MapText_ = "fractal";
  std::optional<TMapChoice> Map_;  // MapText_ once checked
  std::string LoadError_;          // why a player could not be loaded
  std::string ResultPath_;
  std::vector<std::string> Players_;
};

}  // namespace

std::unique_ptr<TCommand> MakePlayCommand(CLI::App& Parent) {
  return std::make_unique<TPlayCommand>(Parent);
}

}  // namespace zv
