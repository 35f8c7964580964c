// A tournament's standings from its games' outcomes: wins and draws, and the failure
// records summed.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tournament/TournamentStandings.h"

namespace zv {
namespace {

// One game of the players 0 .. Places.size()-1 in seat order, with these places.
TTournamentStandings OneGame(const std::vector<int32_t>& Places) {
  std::vector<TEntrant> Entrants;
  TScheduledGame Game{"0001", 1, 11, {}, {}};
  TGameOutcome Outcome;
  for (size_t i = 0; i < Places.size(); ++i) {
    Entrants.push_back({"/p/" + std::to_string(i) + ".so", "sha"});
    Game.Seats.push_back(static_cast<int32_t>(i));
    TSeatOutcome Seat;
    Seat.Place = Places[i];
    Seat.Name = "p" + std::to_string(i);
    Outcome.Seats.push_back(Seat);
  }
  return MakeTournamentStandings(Entrants, {Game}, {{"0001", Outcome}}, {});
}

TEST(TournamentStandingsTest, AFirstPlaceHeldAloneIsAWinAndASharedOneADraw) {
  const struct {
    const char* Title;
    std::vector<int32_t> Places;
    std::vector<int64_t> Wins, Draws;  // by player
  } kCases[] = {
      {"one first place", {2, 1, 3}, {0, 1, 0}, {0, 0, 0}},
      {"all equal, as with no food at all", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}},
      {"two share the first place", {1, 3, 1}, {0, 0, 0}, {1, 0, 1}},
      {"two share the second place", {2, 1, 2}, {0, 1, 0}, {0, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Title);
    const TTournamentStandings s = OneGame(c.Places);
    ASSERT_EQ(s.Players.size(), c.Places.size());
    for (const TPlayerStanding& p : s.Players) {
      SCOPED_TRACE(p.Name);
      const auto i = static_cast<size_t>(p.Index);
      EXPECT_EQ(p.Wins, c.Wins[i]);
      EXPECT_EQ(p.Draws, c.Draws[i]);
      EXPECT_EQ(p.SeatWins[i], c.Wins[i]);
    }
    // The files say the same.
    EXPECT_NE(StandingsJson(s).find("\"draws\""), std::string::npos);
    EXPECT_EQ(StandingsCsv(s).find("wins,draws,"), StandingsCsv(s).find("wins,"));
  }
}

// Every pair of players in standings.json: the likelihood that the one outranks the other
// from their ratings, the two of a pair adding up to one, and the winner more likely ahead.
TEST(TournamentStandingsTest, EveryPairHasTheLikelihoodThatOneOutranksTheOther) {
  const TTournamentStandings s = OneGame({2, 1, 3});
  const auto Doc = nlohmann::json::parse(StandingsJson(s));
  const auto& Players = Doc["players"];
  ASSERT_EQ(Players.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& Row = Players[i]["outranks"];
    ASSERT_EQ(Row.size(), 3u);
    EXPECT_TRUE(Row[i].is_null());
    for (size_t j = 0; j < 3; ++j) {
      if (j == i) continue;
      EXPECT_NEAR(Row[j].get<double>() + Players[j]["outranks"][i].get<double>(), 1.0, 1e-12);
      EXPECT_NEAR(Row[j].get<double>(),
                  OutrankLikelihood(s.Players[i].Rating, s.Players[j].Rating), 1e-12);
    }
  }
  // The standings are best first, and the game's winner is first.
  EXPECT_EQ(Players[0]["name"], "p1");
  EXPECT_GT(Players[0]["outranks"][1].get<double>(), 0.5);
}

}  // namespace
}  // namespace zv
