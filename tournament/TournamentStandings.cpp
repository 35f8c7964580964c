/*
 * Turns the outcomes of a tournament's games into rated standings and writes them as JSON, CSV, a
 * terminal table and lines for the failed games. MakeTournamentStandings keeps the players in
 * command order while it works, because the seats of a scheduled game are indices into that order;
 * it feeds the games to RateGame, settles the shown names, lists the failed games and sorts by
 * ordinal last. The writers take the sorted list as it stands, so a player's rank is its position
 * in it. Reproducible is not filled in here; while unset it is written as null, an empty cell or a
 * question mark.
 */
#include "tournament/TournamentStandings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "meta/FailureJson.h"
#include "sim/Player.h"

namespace zv {

TTournamentStandings MakeTournamentStandings(
    const std::vector<TEntrant>& Entrants, const std::vector<TScheduledGame>& Schedule,
    const std::map<std::string, TGameOutcome>& Outcomes,
    const std::map<std::string, std::string>& FailedReasons) {
  TTournamentStandings Result;
  // Sized once and indexed by the seat numbers of the schedule. Growing it while a game is being
  // gathered below would leave the pointers to its ratings dangling, and reordering it would
  // credit the wrong player.
  std::vector<TPlayerStanding> Players(Entrants.size());
  for (size_t i = 0; i < Entrants.size(); ++i) {
    Players[i].Index = static_cast<int32_t>(i);
    Players[i].File = Entrants[i].File;
    Players[i].Sha256 = Entrants[i].Sha256;
  }
  // The schedule is in id order; so is the rating.
  for (const TScheduledGame& Game : Schedule) {
    const auto Found = Outcomes.find(Game.Id);
    if (Found == Outcomes.end()) continue;
    const TGameOutcome& Outcome = Found->second;
    // Seats are paired by position below, so an outcome with another number of seats cannot be
    // attributed; it is not counted in Games either.
    if (Outcome.Seats.size() != Game.Seats.size()) continue;
    ++Result.Games;
    // Places 1, 1, 3, 4 give 2 here, so both leaders get a draw and nobody a win; places 1, 2, 3,
    // 4 give 1, and the first seat gets the win.
    const auto FirstPlaces = std::count_if(Outcome.Seats.begin(), Outcome.Seats.end(),
                                           [](const TSeatOutcome& o) { return o.Place == 1; });
    std::vector<TRating*> Ratings;
    std::vector<int> Ranks;
    for (size_t s = 0; s < Game.Seats.size(); ++s) {
      TPlayerStanding& p = Players[static_cast<size_t>(Game.Seats[s])];
      const TSeatOutcome& Seat = Outcome.Seats[s];
      if (p.Name.empty()) p.Name = Seat.Name;
      ++p.Games;
      p.PlaceSum += Seat.Place;
      p.FoodSum += Seat.Food;
      p.Faults.Add(Seat.Faults);
      // The seat arrays hold four entries; a seat beyond them still counts in the totals and in
      // the rating.
      if (s < 4) ++p.Seats[s];
      if (Seat.Place == 1 && FirstPlaces > 1) ++p.Draws;
      if (Seat.Place == 1 && FirstPlaces == 1) {
        ++p.Wins;
        if (s < 4) ++p.SeatWins[s];
      }
      // Ratings and Ranks grow together, so entry s of both belongs to seat s, and a shared place
      // is passed on as an equal rank.
      Ratings.push_back(&p.Rating);
      Ranks.push_back(Seat.Place);
    }
    // Updates the ratings through the pointers, so the next game starts from what this one left;
    // another order of games could give other numbers.
    RateGame(Ratings, Ranks);
  }
  // A player still without a name gets its file name without directory and extension:
  // /p/forager.so becomes forager. This precedes the count of names, so that a fallback equal to
  // another player's name is numbered too.
  for (TPlayerStanding& p : Players)
    if (p.Name.empty()) p.Name = std::filesystem::path(p.File).stem().string();
  // Where two players go by one name (a file given twice, or two builds of one player),
  // each is shown with its number in the command.
  std::map<std::string, int> Uses;
  for (const TPlayerStanding& p : Players) ++Uses[p.Name];
  for (TPlayerStanding& p : Players) {
    if (Uses[p.Name] < 2) continue;
    std::string Numbered = "#";
    // Index counts from 0, the shown number from 1: two players called walker at 0 and 2 become
    // "#1 walker" and "#3 walker". Uses is not touched by the renaming, so the last of a group is
    // numbered like the first.
    Numbered += std::to_string(p.Index + 1);
    Numbered += ' ';
    Numbered += p.Name;
    p.Name = std::move(Numbered);
  }
  // Runs after the numbering, so that failed games carry the shown names, and before the sort,
  // after which a seat number would no longer find its player.
  for (const TScheduledGame& Game : Schedule) {
    const auto Found = FailedReasons.find(Game.Id);
    if (Found == FailedReasons.end()) continue;
    TFailedGame Failed{Game.Id, {}, Found->second};
    for (const int32_t Seat : Game.Seats)
      Failed.Players.push_back(Players[static_cast<size_t>(Seat)].Name);
    Result.FailedGames.push_back(std::move(Failed));
  }
  Result.Failed = static_cast<int64_t>(Result.FailedGames.size());
  // Stable, so that players with equal ordinals stay in command order.
  std::stable_sort(Players.begin(), Players.end(), [](const auto& a, const auto& b) {
    return a.Rating.Ordinal() > b.Rating.Ordinal();
  });
  Result.Players = std::move(Players);
  return Result;
}

std::string StandingsJson(const TTournamentStandings& Standings) {
  nlohmann::ordered_json Doc;
  Doc["format"] = 1;
  Doc["games"] = Standings.Games;
  Doc["failed"] = Standings.Failed;
  // Set even when nothing failed, so that the key holds an empty array instead of being absent.
  Doc["failed_games"] = nlohmann::ordered_json::array();
  for (const TFailedGame& g : Standings.FailedGames)
    Doc["failed_games"].push_back({{"id", g.Id}, {"players", g.Players}, {"reason", g.Reason}});
  Doc["players"] = nlohmann::ordered_json::array();
  for (const TPlayerStanding& p : Standings.Players) {
    // The likelihood that this player outranks each player of the list, in its order
    // (none beside itself).
    nlohmann::ordered_json Outranks = nlohmann::ordered_json::array();
    // Compared by address, as both loops refer to elements of one vector: a player with the same
    // name or rating is still another player. With three players, the second one's list reads
    // number, null, number.
    for (const TPlayerStanding& q : Standings.Players)
      Outranks.push_back(&q == &p ? nlohmann::ordered_json()
                                  : nlohmann::ordered_json(OutrankLikelihood(p.Rating, q.Rating)));
    Doc["players"].push_back(
        {{"name", p.Name},
         {"file", p.File},
         {"sha256", p.Sha256},
         {"ordinal", p.Rating.Ordinal()},
         {"mu", p.Rating.Mu},
         {"sigma", p.Rating.Sigma},
         {"games", p.Games},
         {"wins", p.Wins},
         {"draws", p.Draws},
         {"mean_place", p.MeanPlace()},
         {"mean_food", p.MeanFood()},
         {"faults", TallyToJson<nlohmann::ordered_json>(p.Faults)},
         {"seats", p.Seats},
         {"seat_wins", p.SeatWins},
         {"reproducible",
          p.Reproducible ? nlohmann::ordered_json(*p.Reproducible) : nlohmann::ordered_json()},
         {"outranks", Outranks}});
  }
  // The replace handler substitutes U+FFFD for bytes that are not valid UTF-8; the default one
  // would throw on such a name or path.
  return Doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

namespace {

// Quotes a field when it holds a comma, a quote or a line break, doubling the quotes inside: a"b
// becomes "a""b".
std::string CsvText(const std::string& Text) {
  if (Text.find_first_of(",\"\r\n") == std::string::npos) return Text;
  std::string Quoted = "\"";
  for (const char c : Text) {
    if (c == '"') Quoted += '"';
    Quoted += c;
  }
  return Quoted + "\"";
}

std::string Fixed(double Value, int Digits) {
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%.*f", Digits, Value);
  return Buffer;
}

}  // namespace

std::string StandingsCsv(const TTournamentStandings& Standings) {
  std::string Text =
      "rank,name,file,sha256,ordinal,mu,sigma,games,wins,draws,mean_place,mean_food,";
  // The same filter over the same causes as in the rows below; the two loops must change together,
  // or the counts slide under the wrong headings.
  for (int i = 0; i < kFailureCauseCount; ++i)
    if (CountsAsFailure(static_cast<TFailureCause>(i)))
      Text += FailureCauseKey(static_cast<TFailureCause>(i)) + std::string(",");
  Text += "failures,disqualified,reproducible\n";
  int Rank = 0;
  for (const TPlayerStanding& p : Standings.Players) {
    Text += std::to_string(++Rank) + "," + CsvText(p.Name) + "," + CsvText(p.File) + "," +
            p.Sha256 + "," + Fixed(p.Rating.Ordinal(), 6) + "," + Fixed(p.Rating.Mu, 6) + "," +
            Fixed(p.Rating.Sigma, 6) + "," + std::to_string(p.Games) + "," +
            std::to_string(p.Wins) + "," + std::to_string(p.Draws) + "," + Fixed(p.MeanPlace(), 4) +
            "," + Fixed(p.MeanFood(), 4) + ",";
    for (int i = 0; i < kFailureCauseCount; ++i)
      if (CountsAsFailure(static_cast<TFailureCause>(i)))
        Text += std::to_string(p.Faults.Count(static_cast<TFailureCause>(i))) + ",";
    Text += std::to_string(p.Faults.Total()) + "," + std::to_string(p.Faults.DisqualifiedGames) +
            "," + (p.Reproducible ? (*p.Reproducible ? "true" : "false") : "") + "\n";
  }
  return Text;
}

void PrintStandingsTable(std::ostream& Out, const TTournamentStandings& Standings) {
  const std::vector<std::string> Header = {"Место",     "Игрок",   "Рейтинг", "mu",
                                           "sigma",     "Игр",     "Побед",   "Ничьих",
                                           "Ср. место", "Ср. еда", "Сбои",    "Повтор"};
  std::vector<std::vector<std::string>> Rows = {Header};
  int Rank = 0;
  for (const TPlayerStanding& p : Standings.Players) {
    Rows.push_back({std::to_string(++Rank), p.Name, Fixed(p.Rating.Ordinal(), 2),
                    Fixed(p.Rating.Mu, 2), Fixed(p.Rating.Sigma, 2), std::to_string(p.Games),
                    std::to_string(p.Wins), std::to_string(p.Draws), Fixed(p.MeanPlace(), 2),
                    Fixed(p.MeanFood(), 1), p.Faults.Cell(),
                    p.Reproducible ? (*p.Reproducible ? "да" : "НЕТ") : "?"});
  }
  // Widths are in characters, since a Cyrillic letter takes two bytes in UTF-8: "Игрок" is 5 wide
  // but 10 bytes long. A row must not have more cells than Header, which sets the number of
  // widths.
  std::vector<int> Width(Header.size(), 0);
  for (const auto& Row : Rows)
    for (size_t c = 0; c < Row.size(); ++c) Width[c] = std::max(Width[c], Utf8Length(Row[c]));
  for (const auto& Row : Rows) {
    std::string Line;
    for (size_t c = 0; c < Row.size(); ++c) {
      // Not negative, as Width[c] is the largest length in its column: a name of 3 characters
      // where the widest has 7 gets 4 spaces.
      const std::string Pad(static_cast<size_t>(Width[c] - Utf8Length(Row[c])), ' ');
      // The name left-aligned, the numbers right-aligned.
      Line += c == 1 ? Row[c] + Pad : Pad + Row[c];
      if (c + 1 < Row.size()) Line += "  ";
    }
    while (!Line.empty() && Line.back() == ' ') Line.pop_back();
    Out << Line << "\n";
  }
  Out << "Сыграно партий: " << Standings.Games << ", не удалось: " << Standings.Failed << "\n";
  for (const TPlayerStanding& p : Standings.Players) {
    // An empty optional does not equal false, so a player about whom nothing is known is not named
    // here.
    if (p.Reproducible == false)
      Out << "Игрок " << p.Name << " не воспроизводит свои партии: повтор партии с теми же "
          << "игроками разошёлся на его ходе.\n";
  }
}

void PrintFailedGames(std::ostream& Err, const TTournamentStandings& Standings) {
  for (const TFailedGame& g : Standings.FailedGames) {
    std::string Players;
    for (const std::string& Name : g.Players) Players += (Players.empty() ? "" : ", ") + Name;
    Err << "Партия " << g.Id << " (" << Players << ") не удалась: " << g.Reason << "\n";
  }
}

}  // namespace zv
