// zuviran-cli score: the standings of a saved log, replayed into a mirror of the world
// without any window, with the failed calls its sidecar counts.
#include <nlohmann/json.hpp>

#include <ostream>
#include <sstream>
#include <vector>

#include "base/SystemError.h"
#include "cli/Command.h"
#include "cli/Parser.h"
#include "cli/Standings.h"
#include "log/Log.h"
#include "log/TurnIndex.h"
#include "meta/GameMetaReader.h"
#include "sim/GameMeta.h"
#include "sim/WorldMirror.h"

namespace zv {

namespace {

// Run replays the log and gathers failures, then leaves the layout to MakeStandings and
// PrintStandings, adding only the food per turn itself. CLI11 fills the private fields while it
// parses the command line, so they hold their values only once parsing is over.
class TScoreCommand : public TCommand {
 public:
  // The options are bound to members of this object, so it must stay alive and in place until the
  // command line has been parsed.
  explicit TScoreCommand(CLI::App& Parent) {
    CLI::App* Sub = Parent.add_subcommand("score", "Подсчитать итоги партии по её логу");
    Sub->add_option("LOG", LogPath_, "Файл лога")->required();
    Sub->add_flag("--json", Json_, "Вывести итоги одним объектом JSON");
    Sub->add_flag("--per-turn", PerTurn_,
                  "Добавить еду каждого муравейника после каждого хода, с хода 0 (в JSON: "
                  "\"per_turn\": [[еда муравейника 0, 1, ...] на каждый ход])");
    Sub->footer(ExitCodesHelp({{kExitDone, "итоги показаны"},
                               {kExitFailed, "лог не читается"},
                               {kExitBadInput, "неверная командная строка"}}));
  }

  // Errors and warnings go to Err and the results to Out, so JSON on Out stays one parsable
  // object.
  int Run(std::ostream& Out, std::ostream& Err) override {
    TLog Log;
    if (!LoadLog(Log, LogPath_, Err)) return kExitFailed;
    // As the replay does: whole turns only. The end of the game changes no standing.
    const TTurnIndex Index(Log);
    const bool Ended = Index.HasGameEnd();
    TWorldMirror Mirror;
    // The food on every hill at every turn, from turn 0.
    std::vector<std::vector<int32_t>> PerTurn;
    // Applied is not reset between turns, so an event is applied once. If EventsUpTo gives 5 for
    // turn 0 and 9 for turn 1, turn 0 applies events 0 to 4 and turn 1 events 5 to 8.
    for (int32_t Turn = 0, Applied = 0; Turn <= Index.CompleteTurns(); ++Turn) {
      for (const int32_t Events = Index.EventsUpTo(Turn); Applied < Events; ++Applied)
        Log.GetEvent(Applied)->Apply(Mirror);
      if (!PerTurn_) continue;
      std::vector<int32_t> Row;
      if (const TGameState* State = Mirror.State())
        for (const auto& Hill : State->Hills())
          Row.push_back(State->GetCell(Hill->Position()).Food());
      // A row is added even when the mirror has no state yet, so that the index in PerTurn stays
      // the turn's number.
      PerTurn.push_back(std::move(Row));
    }
    // The failed calls, from the sidecar beside the log when there is one.
    std::vector<TSeatFailures> Seats;
    bool HaveSeats = false;
    if (const std::string MetaPath = TGameMeta::FoundFor(LogPath_); !MetaPath.empty()) {
      // A sidecar that cannot be read costs only the failures: HaveSeats is set last, so after an
      // exception it is still false and the standings are printed without them.
      try {
        const TGameMetaFile File = ReadGameMeta(MetaPath);
        if (File.CutShort) Err << MetaCutShortMessage(MetaPath) << "\n";
        Seats = File.Seats();
        HaveSeats = true;
      } catch (const std::exception& Error) {
        Err << "Сведения об игре не прочитаны, сбои игроков не показаны: " << ErrorText(Error)
            << "\n";
      }
    }
    std::vector<TStanding> Standings;
    if (const TGameState* State = Mirror.State())
      Standings = MakeStandings(*State->CalcScores(), HaveSeats ? &Seats : nullptr);
    // The sidecar holds no usage, so "cpu_ms" and "peak_kb" must stay out of the JSON instead of
    // appearing as zeros.
    for (TStanding& Standing : Standings) Standing.WithUsage = false;
    std::string Note = Ended ? std::string()
                             : std::string(
                                   "Игра не закончена: в логе нет конца игры, показаны итоги "
                                   "последнего полного хода.");
    if (const TGameState* State = Mirror.State()) {
      if (const std::string More = MoreHillsNote(State->HillCount()); !More.empty())
        Note += (Note.empty() ? "" : " ") + More;
    }
    if (!PerTurn_) {
      PrintStandings(Out, Mirror.CurrentTurn(), Standings, Json_, Note);
      return kExitDone;
    }
    std::ostringstream Printed;
    PrintStandings(Printed, Mirror.CurrentTurn(), Standings, Json_, Note);
    if (Json_) {
      // PrintStandings writes a complete object, so it is parsed again to add one more key; this
      // keeps the format of the standings in one place.
      nlohmann::json Doc = nlohmann::json::parse(Printed.str());
      Doc["per_turn"] = PerTurn;
      Out << Doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
      return kExitDone;
    }
    Out << Printed.str() << "Еда в муравейниках по ходам:\n";
    for (size_t t = 0; t < PerTurn.size(); ++t) {
      Out << t << ":";
      for (const int32_t Food : PerTurn[t]) Out << " " << Food;
      Out << "\n";
    }
    return kExitDone;
  }

 private:
  std::string LogPath_;
  bool Json_ = false;
  bool PerTurn_ = false;
};

}  // namespace

std::unique_ptr<TCommand> MakeScoreCommand(CLI::App& Parent) {
  return std::make_unique<TScoreCommand>(Parent);
}

}  // namespace zv
