// The standings of a tournament: every player's rating after its rated games (in id
// order, so that the ratings never depend on the order in which games finished), its
// games, wins, draws, places, food, failures and seats; as a table for the terminal and as
// DIR/standings.json and DIR/standings.csv.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tournament/GameResult.h"
#include "tournament/Rating.h"
#include "tournament/Schedule.h"

namespace zv {

// A player of the tournament: its file (the absolute path) and the file's SHA-256.
struct TEntrant {
  std::string File;
  std::string Sha256;
};

struct TPlayerStanding {
  int32_t Index = 0;  // in the command's list of players, from 0
  std::string Name;   // its hill's name, "#N name" where two players share one
  std::string File, Sha256;
  TRating Rating;
  // A win is a first place of its own; a first place shared with another player is a
  // draw, counted apart.
  int64_t Games = 0, Wins = 0, Draws = 0, PlaceSum = 0, FoodSum = 0;
  TFailureTally Faults;  // its games' failure records summed
  std::array<int64_t, 4> Seats{}, SeatWins{};
  // Whether a rerun of one of its games made the same moves; none when none could tell.
  std::optional<bool> Reproducible;
  double MeanPlace() const {
    return Games ? static_cast<double>(PlaceSum) / static_cast<double>(Games) : 0.0;
  }
  double MeanFood() const {
    return Games ? static_cast<double>(FoodSum) / static_cast<double>(Games) : 0.0;
  }
};

// A game recorded as failed and not played again: no result, not rated.
struct TFailedGame {
  std::string Id;
  std::vector<std::string> Players;  // the names of its seats' players, in seat order
  std::string Reason;
};

struct TTournamentStandings {
  int64_t Games = 0;                     // rated games
  int64_t Failed = 0;                    // games recorded as failed
  std::vector<TFailedGame> FailedGames;  // those games, in id order
  std::vector<TPlayerStanding> Players;  // by ordinal, highest first
};

// Rates the games of Schedule that have an outcome in Outcomes, in id order; the games
// of Schedule named in FailedReasons (id to reason) are the failed ones.
TTournamentStandings MakeTournamentStandings(
    const std::vector<TEntrant>& Entrants, const std::vector<TScheduledGame>& Schedule,
    const std::map<std::string, TGameOutcome>& Outcomes,
    const std::map<std::string, std::string>& FailedReasons);

// {"format": 1, "games": N, "failed": F, "failed_games": [{"id", "players", "reason"}],
// "players": [...]}, one player an entry, its "faults" as meta/FailureJson.h writes a
// tournament's, its "outranks" the likelihood that it outranks each player of the list in
// the list's order (OutrankLikelihood; null beside itself).
std::string StandingsJson(const TTournamentStandings& Standings);
// A header line and one line per player, comma-separated, texts quoted where needed.
std::string StandingsCsv(const TTournamentStandings& Standings);
// The table: rank, name, ordinal, mu, sigma, games, wins, draws, mean place, mean food,
// failures (TFailureTally::Cell); then the count of games played and failed.
// The failed games, one line each: "Партия 0003 (forager, walker) не удалась: reason".
void PrintFailedGames(std::ostream& Err, const TTournamentStandings& Standings);
void PrintStandingsTable(std::ostream& Out, const TTournamentStandings& Standings);

}  // namespace zv
