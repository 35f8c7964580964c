// zuviran-cli score: the standings of a saved log, replayed into a mirror of the world
// without any window.
#include <ostream>

#include "cli/Command.h"
#include "cli/Standings.h"
#include "log/Log.h"
#include "sim/WorldMirror.h"

namespace zv {

namespace {

class TScoreCommand : public TCommand {
 public:
  explicit TScoreCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand("score", "Подсчитать итоги партии по её логу");
    Sub->add_option("LOG", LogPath_, "Файл лога")->required();
    Sub->add_flag("--json", Json_, "Вывести итоги одним объектом JSON");
  }

  int Run(std::ostream& Out, std::ostream& Err) override {
    TLog Log;
    if (!LoadLog(Log, LogPath_, Err)) return 1;
    // As the replay does: whole turns only, and the standings are taken when the end of
    // the game is applied, as the results dialog takes them.
    int32_t Last = -1;
    bool Ended = false;
    for (int32_t i = 0; i < Log.EventCount() && !Ended; ++i) {
      const TGameEvent* Event = Log.GetEvent(i);
      if (!Event->IsEndTurn()) continue;
      Last = i;
      Ended = Event->Kind() == TEventKind::EndGame;
    }
    TWorldMirror Mirror;
    for (int32_t i = 0; i <= Last; ++i) Log.GetEvent(i)->Apply(Mirror);
    std::vector<TStanding> Standings;
    if (const TGameState* State = Mirror.State()) Standings = MakeStandings(*State->CalcScores());
    const std::string Note = Ended ? std::string()
                                   : std::string(
                                         "Игра не закончена: в логе нет конца игры, показаны итоги "
                                         "последнего полного хода.");
    PrintStandings(Out, Mirror.CurrentTurn(), Standings, Json_, Note);
    return 0;
  }

 private:
  std::string LogPath_;
  bool Json_ = false;
};

}  // namespace

std::unique_ptr<TCommand> MakeScoreCommand(CLI::App& Parent) {
  return std::make_unique<TScoreCommand>(Parent);
}

}  // namespace zv
