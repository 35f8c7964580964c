// zuviran-cli play: one game on the engine, no window; the log is written and the
// standings printed.
#include <ostream>

#include "cli/Command.h"
#include "cli/SignalStop.h"
#include "cli/Standings.h"
#include "log/Format.h"
#include "log/Log.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/Player.h"
#include "sim/WorldMirror.h"

namespace zv {

namespace {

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
    Sub->add_option("PLAYER", Players_, "Модули игроков (до четырёх), по порядку муравейников");
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    if (const char* Problem = CheckOptions()) {
      Err << Problem << "\n";
      return 2;
    }
    TLog Log;
    TFractalFoodInitializer Food(Size_);
    TGame Game(&Log);
    Game.SetOptions(TGameOptions(Size_, Ants_, Turns_, &Food));
    for (const std::string& Path : Players_) {
      try {
        Game.AddPlayer(std::make_unique<TInProcessPlayer>(Path));
      } catch (const std::exception& e) {
        Err << e.what() << "\n";
        return 2;
      }
    }
    int ExitCode = 0;
    // A signal abandons the turn in progress: the events of the complete turns before it
    // are saved, and the standings after them printed.
    const TSignalStop Stop;
    int32_t Complete = 0;
    try {
      Game.Start();
      if (!Stop.Signal()) Complete = Log.EventCount();
      while (!Game.IsOver() && !Stop.Signal()) {
        Game.DoTurn();
        if (!Stop.Signal()) Complete = Log.EventCount();
      }
    } catch (const std::exception& e) {
      Err << "Игра остановлена ошибкой: " << e.what() << "\n";
      ExitCode = 1;
    }
    Game.FreePlayers();
    // A signal after the last turn was complete stops nothing: the game is over.
    const bool Finished = Game.IsOver() && Complete == Log.EventCount();
    if (Stop.Signal() && ExitCode == 0 && !Finished)
      return Interrupted(Log, Complete, Stop, Out, Err);
    try {
      Log.SaveToFile(LogPath_);
    } catch (const std::exception& e) {
      Err << e.what() << "\n";
      return 1;
    }
    if (ExitCode != 0 || !Game.State()) return ExitCode;
    PrintStandings(Out, Game.CurrentTurn(), MakeStandings(*Game.State()->CalcScores()), Json_);
    return 0;
  }

 private:
  int Interrupted(const TLog& Log, int32_t Complete, const TSignalStop& Stop, std::ostream& Out,
                  std::ostream& Err) const {
    try {
      Log.SaveToFile(LogPath_, Complete);
    } catch (const std::exception& e) {
      Err << e.what() << "\n";
      return Stop.ExitCode();
    }
    TWorldMirror Mirror;
    for (int32_t i = 0; i < Complete; ++i) Log.GetEvent(i)->Apply(Mirror);
    std::vector<TStanding> Standings;
    if (const TGameState* State = Mirror.State()) Standings = MakeStandings(*State->CalcScores());
    const std::string Note =
        Format("Игра не закончена: прервана сигналом %s, показаны итоги после %d полных ходов.",
               Stop.SignalName(), Mirror.CurrentTurn());
    Err << Note << "\n";
    PrintStandings(Out, Mirror.CurrentTurn(), Standings, Json_, Note);
    return Stop.ExitCode();
  }

  const char* CheckOptions() const {
    if (Size_ < 3 || Size_ > 99) return "Размер игрового поля должен быть от 3 до 99.";
    if (Size_ % 2 == 0) return "Размер игрового поля должен быть нечётным.";
    if (Ants_ < 1 || Ants_ > 50) return "Муравьёв в муравейнике должно быть от 1 до 50.";
    if (Turns_ < 1 || Turns_ > 10000) return "Продолжительность игры должна быть от 1 до 10000.";
    if (Players_.empty())
      return "Не указан ни один игрок: нужно от одного до четырёх модулей игроков.";
    if (Players_.size() > 4) return "Игроков не может быть более четырёх.";
    return nullptr;
  }

  int32_t Size_ = 31;
  int32_t Ants_ = 20;
  int32_t Turns_ = 400;
  std::string LogPath_ = "game.log";
  bool Json_ = false;
  std::vector<std::string> Players_;
};

}  // namespace

std::unique_ptr<TCommand> MakePlayCommand(CLI::App& Parent) {
  return std::make_unique<TPlayCommand>(Parent);
}

}  // namespace zv
