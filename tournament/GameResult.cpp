/*
 * Turns the JSON text of one played game into an outcome per seat. The text is first matched
 * against the scheduled game, then its standings fill the seats by hill index, and once every seat
 * is filled the places are computed from food rather than read from the text. A refusal throws, so
 * the caller never gets a half-filled outcome.
 */
#include "tournament/GameResult.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/Format.h"
#include "base/ZuviranException.h"
#include "meta/FailureJson.h"

namespace zv {

namespace {

[[noreturn]] void Refuse(const std::string& Why) {
  throw Exception(Format("Файл итогов не подходит к партии: %s", Why));
}

}  // namespace

TGameOutcome ParseGameResult(const std::string& Text, const TScheduledGame& Game,
                             const std::vector<std::string>& Files, int32_t Ants, int32_t Turns) {
  // With exceptions switched off, bad JSON gives a discarded value; that is not an object, so the
  // next test refuses it.
  const nlohmann::json Doc = nlohmann::json::parse(Text, nullptr, false);
  if (!Doc.is_object() || Doc.value("format", 0) != 1) Refuse("это не файл итогов формата 1");
  std::vector<std::string> Players;
  // Files goes by player and Seats by seat: Seats {2, 0} expects Files[2], Files[0]. The right
  // players in the wrong seats are therefore refused too.
  for (const int32_t p : Game.Seats) Players.push_back(Files[static_cast<size_t>(p)]);
  try {
    if (Doc.at("players").get<std::vector<std::string>>() != Players) Refuse("другие игроки");
    if (Doc.at("size").get<int32_t>() != Game.Size) Refuse("другой размер поля");
    if (Doc.at("map").get<std::string>() != Game.Map.Text()) Refuse("другая карта");
    if (Doc.at("turns").get<int32_t>() != Turns) Refuse("другая продолжительность");
    if (Doc.at("ants").get<int32_t>() != Ants) Refuse("другое число муравьёв");
  } catch (const nlohmann::json::exception&) {
    // Reached for a missing key or a value of the wrong type; a mismatch found above keeps its own
    // message.
    Refuse("нет описания партии");
  }
  TGameOutcome Outcome;
  Outcome.Seats.resize(Game.Seats.size());
  if (const auto Hashes = Doc.find("sha256"); Hashes != Doc.end()) {
    if (!Hashes->is_array() || Hashes->size() != Game.Seats.size()) Refuse("не те хеши игроков");
    for (const nlohmann::json& Hash : *Hashes) {
      if (!Hash.is_string()) Refuse("не те хеши игроков");
      Outcome.Sha256.push_back(Hash.get<std::string>());
    }
  }
  std::vector<bool> Seen(Game.Seats.size(), false);
  const nlohmann::json Standings = Doc.value("standings", nlohmann::json::array());
  if (!Standings.is_array()) Refuse("нет итогов");
  for (const nlohmann::json& Entry : Standings) {
    const int64_t Hill = Entry.is_object() ? Entry.value("hill", int64_t{-1}) : -1;
    // A hill is a seat index and may occur once. An entry that is no object, or names no hill,
    // counts as -1 and is refused here as well.
    if (Hill < 0 || static_cast<size_t>(Hill) >= Seen.size() || Seen[static_cast<size_t>(Hill)])
      Refuse("итоги не по местам игроков");
    Seen[static_cast<size_t>(Hill)] = true;
    TSeatOutcome& Seat = Outcome.Seats[static_cast<size_t>(Hill)];
    Seat.Food = Entry.value("food", 0);
    Seat.Name = Entry.value("name", std::string());
    if (Entry.contains("faults")) Seat.Faults = FailuresFromJson(Entry["faults"]);
  }
  if (std::find(Seen.begin(), Seen.end(), false) != Seen.end()) Refuse("итоги не по всем игрокам");

  // Places: most food first, equal food shares a place; a player whose error stopped
  // the game comes last, after all the others.
  int64_t Stopper = -1;
  // A game stopped by an error need not be marked finished, but it must name a valid seat. Without
  // an error Stopper stays -1, which matches no seat below.
  if (Doc.contains("error")) {
    Outcome.Error = Doc["error"].is_string() ? Doc["error"].get<std::string>() : "?";
    Stopper = Doc.value("error_hill", int64_t{-1});
    if (Stopper < 0 || static_cast<size_t>(Stopper) >= Seen.size())
      throw Exception(Format("Партия остановлена ошибкой, не названо, чьей: %s", Outcome.Error));
  } else if (!Doc.value("finished", false)) {
    Refuse("партия не закончена");
  }
  const size_t n = Outcome.Seats.size();
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<int64_t>(i) == Stopper) {
      Outcome.Seats[i].Place = static_cast<int32_t>(n);
      continue;
    }
    // A place is one more than the number of seats with more food, the stopper left out. Food 9,
    // 5, 5, 2 gives places 1, 2, 2, 4; if the seat with 9 stopped the game, it takes 4 and the
    // others 1, 1, 3.
    int32_t Better = 0;
    for (size_t j = 0; j < n; ++j)
      if (static_cast<int64_t>(j) != Stopper && Outcome.Seats[j].Food > Outcome.Seats[i].Food)
        ++Better;
    Outcome.Seats[i].Place = Better + 1;
  }
  return Outcome;
}

}  // namespace zv
