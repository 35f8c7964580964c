// zuviran-cli play: one game on the engine, no window; the log and its sidecar are
// written and the standings printed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/Command.h"
#include "cli/GameRun.h"
#include "cli/OutputRedirect.h"
#include "cli/PlayerFiles.h"
#include "cli/ResultFile.h"
#include "cli/SignalStop.h"
#include "cli/Standings.h"
#include "host/PlayerLoader.h"
#include "log/Format.h"
#include "log/Log.h"
#include "log/StartFailure.h"
#include "log/ZuviranException.h"
#include "sim/FaultGuard.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/GameMeta.h"
#include "sim/MapChoice.h"
#include "sim/Player.h"
#include "sim/PlayerFailure.h"
#include "sim/PlayerOptions.h"
#include "sim/WorldMirror.h"

namespace zv {

namespace {

const char* const kPlayFooter =
    "Каждый модуль игрока работает в отдельном процессе-песочнице: сбой, зависание или\n"
    "попытка выйти за пределы своего процесса стоят игроку только хода муравья.\n"
    "--in-process загружает модули в процесс программы (быстрее, но без защиты).\n"
    "Вывод игроков пишется в <лог>.<муравейник>.out, сбои игроков - в <лог>.meta.";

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
    Sub->add_option("--map", Map_, "Раскладка еды: fractal или random:ЧИСЛО")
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
    Sub->add_option("PLAYER", Players_, "Модули игроков (до четырёх), по порядку муравейников");
    Sub->footer(kPlayFooter);
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    if (const char* Problem = CheckOptions()) {
      Err << Problem << "\n";
      return 2;
    }
    const auto Began = std::chrono::steady_clock::now();
    const std::optional<TMapChoice> Map = ParseMapChoice(Map_);
    if (!Map) {
      Err << BadMapMessage(Map_) << "\n";
      return 2;
    }
    int32_t BreakTurn = 0, BreakAnt = -1;
    if (!Break_.empty()) {
      if (!InProcess_) {
        Err << "--break работает только вместе с --in-process: отладчик видит лишь модули "
               "в процессе программы.\n";
        return 2;
      }
      if (!ParseBreak(Break_, BreakTurn, BreakAnt)) {
        Err << "--break ждёт ХОД или ХОД:МУРАВЕЙ: ход от 1 до " << Turns_
            << ", муравей - номер из лога, от 0.\n";
        return 2;
      }
    }
    Options_.Isolated = !InProcess_;
    Options_.OutputPrefix = LogPath_;
    // What the sandbox cannot do here is said once, before anything runs.
    for (const std::string& Gap : TPlayerLoader::SandboxGaps(Options_)) Err << Gap << "\n";
    TGameMeta Meta;
    const std::unique_ptr<TFoodInitializer> Food = MakeFoodInitializer(*Map, Size_);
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
    Game.SetBreak(BreakTurn, BreakAnt);
    std::string GameError;
    // Said once the players' output no longer goes where our own would.
    std::vector<std::string> Notes;
    // From here on SIGINT and SIGTERM stop the game rather than the process.
    TSignalStop Stop;
    {
      // In-process players print into this process's own output; it goes to the file an
      // isolated player's output goes to (that of the first seat), never to ours.
      std::optional<TOutputRedirect> Redirect;
      try {
        if (InProcess_ && !Players_.empty()) Redirect.emplace(PlayerOutputFile(LogPath_, 0));
      } catch (const std::exception& e) {
        Err << e.what() << "\n";
        return 1;
      }
      if (Redirect && !Redirect->Note().empty()) Notes.push_back(Redirect->Note());
      TPlayerLoader Loader(Options_);
      int LoadExit = kExitBadInput;
      for (size_t i = 0; i < Players_.size(); ++i) {
        try {
          Game.AddPlayer(Loader.Load(ResolvePlayerFile(Players_[i]), static_cast<int32_t>(i)));
        } catch (const EStartFailed& e) {
          // The machine failed, not the player.
          GameError = e.what();
          LoadExit = kExitFailed;
          break;
        } catch (const std::exception& e) {
          GameError = e.what();
          break;
        }
      }
      if (!GameError.empty()) {
        Game.FreePlayers();
        Redirect.reset();
        for (const std::string& Note : Notes) Err << Note << "\n";
        Err << GameError << "\n";
        return LoadExit;
      }
      try {
        // The game has begun: the log's name is its now, and a new log never meets the
        // sidecar of an old one. One that cannot be removed does not stop the game: saving
        // the new one at the end fails and says why.
        TGameMeta::RemoveFor(LogPath_);
      } catch (const EInOutError&) {
      }
      const TGameRun Run = PlayGame(Game, Stop, [&](const std::string& Error) {
        // A player ended this thread, on which the game played for want of another: the
        // unwinding cannot be stopped, so the command ends here, its log saved first.
        Redirect.reset();
        std::string Message = "Игра остановлена ошибкой: " + Error;
        try {
          Game.SaveLog(LogPath_);
        } catch (const std::exception& e) {
          Message += "\n" + std::string(e.what());
        }
        for (const std::string& Note : Notes) std::cerr << Note << "\n";
        std::cerr << Message << std::endl;
        if (Json_) PrintJsonError(std::cout, Message, kExitFailed);
        std::cout.flush();
        std::fflush(nullptr);
        std::_Exit(kExitFailed);
      });
      GameError = Run.Error;
      if (!Run.Note.empty()) Notes.push_back(Run.Note);
      Game.FreePlayers();
    }
    for (const std::string& Note : Notes) Err << Note << "\n";
    for (const TSeatFailures& Seat : Meta.Seats()) {
      if (!Seat.First) continue;
      const TFaultRecord& f = *Seat.First;
      const std::string Name = Game.State() ? Game.State()->GetHill(f.Hill).Name() : std::string();
      Err << PlayerFailureText(f.Hill, Name, f.Turn, f.Ant, FailureReason(f.Cause, f.Detail))
          << "\n";
    }
    if (!GameError.empty()) Err << "Игра остановлена ошибкой: " << GameError << "\n";
    if (Game.State()) {
      try {
        Game.SaveLog(LogPath_);
      } catch (const std::exception& e) {
        Err << e.what() << "\n";
        return 1;
      }
    }
    const std::vector<TSeatFailures> Seats = Meta.Seats();
    if (!ResultPath_.empty()) {
      std::string StandingsJson;
      const bool Finished = GameError.empty() && Game.State() && Game.IsOver();
      if (Finished) {
        std::ostringstream Text;
        PrintStandings(Text, Game.CurrentTurn(),
                       MakeStandings(*Game.State()->CalcScores(), &Seats), true);
        StandingsJson = Text.str();
      } else {
        StandingsJson = StandingsJsonAtLastTurn(Game.Log(), &Seats);
      }
      const TGameRecord Record{
          Players_, Size_, Ants_, Turns_, Map->Text(), Finished, GameError,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count()};
      try {
        WriteResultFile(ResultPath_, StandingsJson, Record);
      } catch (const std::exception& e) {
        Err << e.what() << "\n";
        return 1;
      }
    }
    if (!GameError.empty() || !Game.State()) return 1;
    // A signal that came after the last turn was complete stops nothing.
    if (Stop.Signal() && Game.Stopped() && (Game.Abandoned() || !Game.IsOver()))
      return Interrupted(*LogOwner, Game.CompleteEventCount(), Stop, Out, Err);
    PrintStandings(Out, Game.CurrentTurn(), MakeStandings(*Game.State()->CalcScores(), &Seats),
                   Json_);
    return 0;
  }

 private:
  // The game stopped by a signal, its complete turns saved: the standings after them,
  // marked as unfinished.
  int Interrupted(const TLog& Log, int32_t Complete, const TSignalStop& Stop, std::ostream& Out,
                  std::ostream& Err) const {
    TWorldMirror Mirror;
    for (int32_t i = 0; i < Complete; ++i) Log.GetEvent(i)->Apply(Mirror);
    std::vector<TStanding> Standings;
    if (const TGameState* State = Mirror.State()) Standings = MakeStandings(*State->CalcScores());
    const std::string Note =
        Format("Игра не закончена: прервана сигналом %s, показаны итоги после %s.",
               Stop.SignalName(), AfterCompleteTurnsText(Mirror.CurrentTurn()));
    Err << Note << "\n";
    PrintStandings(Out, Mirror.CurrentTurn(), Standings, Json_, Note);
    return Stop.ExitCode();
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
  std::string Break_;
  bool ParseBreak(const std::string& Text, int32_t& Turn, int32_t& Ant) const {
    return ParseBreakText(Text, Turns_, Turn, Ant);
  }
  TPlayerOptions Options_;
  std::string Map_ = "fractal";
  std::string ResultPath_;
  std::vector<std::string> Players_;
};

}  // namespace

std::unique_ptr<TCommand> MakePlayCommand(CLI::App& Parent) {
  return std::make_unique<TPlayCommand>(Parent);
}

}  // namespace zv
