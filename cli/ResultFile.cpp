/*
 * Merges a game's standings with its record into one JSON result file, written atomically.
 * StandingsJsonAtLastTurn makes standings text by replaying a log, WriteResultFile parses such
 * text and lays the record's fields over it, and FailedHillOf finds the failed seat in the error
 * message.
 */
#include "cli/ResultFile.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "base/AtomicFile.h"
#include "cli/Standings.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "log/TurnIndex.h"
#include "sim/WorldMirror.h"

namespace zv {

int32_t FailedHillOf(const std::string& Error) {
  const std::string Prefix = "Игрок ";
  if (Error.compare(0, Prefix.size(), Prefix) != 0) return -1;
  size_t i = Prefix.size();
  int64_t Seat = 0;
  const size_t Begin = i;
  // At most six digits are read, so in a longer number the next digit fails the " (" test below
  // and the result is -1. "Игрок 2 (" gives 1.
  while (i < Error.size() && Error[i] >= '0' && Error[i] <= '9' && i - Begin < 6)
    Seat = Seat * 10 + (Error[i++] - '0');
  if (i == Begin || Seat < 1 || Error.compare(i, 2, " (") != 0) return -1;
  return static_cast<int32_t>(Seat - 1);
}

std::string StandingsJsonAtLastTurn(const TLog& Log, const std::vector<TSeatFailures>* Seats) {
  const TTurnIndex Index(Log);
  TWorldMirror Mirror;
  const int32_t Events = Index.EventsUpTo(Index.CompleteTurns());
  for (int32_t i = 0; i < Events; ++i) Log.GetEvent(i)->Apply(Mirror);
  std::vector<TStanding> Standings;
  // Without a state the standings stay empty but are still printed.
  if (const TGameState* State = Mirror.State())
    Standings = MakeStandings(*State->CalcScores(), Seats);
  std::ostringstream Text;
  PrintStandings(Text, Mirror.CurrentTurn(), Standings, true);
  return Text.str();
}

void WriteResultFile(const std::string& Path, const std::string& StandingsJson,
                     const TGameRecord& Game) {
  // Text that does not parse or is no object becomes an empty object, since the keys set below
  // need one.
  nlohmann::json Doc = nlohmann::json::parse(StandingsJson, nullptr, false);
  if (!Doc.is_object()) Doc = nlohmann::json::object();
  // Kept before "turns" is overwritten below: 40 in the standings and 100 in Game give
  // turns_played 40 and turns 100.
  if (Doc.contains("turns")) Doc["turns_played"] = Doc["turns"];
  Doc["format"] = 1;
  Doc["players"] = Game.Players;
  if (!Game.Sha256.empty()) Doc["sha256"] = Game.Sha256;
  Doc["size"] = Game.Size;
  Doc["ants"] = Game.Ants;
  Doc["turns"] = Game.Turns;
  Doc["map"] = Game.Map;
  Doc["finished"] = Game.Finished;
  if (!Game.Error.empty()) {
    Doc["error"] = Game.Error;
    if (const int32_t Hill = FailedHillOf(Game.Error); Hill >= 0) Doc["error_hill"] = Hill;
  }
  Doc["seconds"] = Game.Seconds;
  const std::string Text = Doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  WriteFileAtomically(Path, Text, "файл итогов");
}

}  // namespace zv
