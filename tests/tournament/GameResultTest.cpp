// A game's result file read for the tournament: places with shared ones, the player whose
// error stopped the game last, failed calls where play reports them, and files that do
// not belong to the game refused.
#include "tournament/GameResult.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/ZuviranException.h"

namespace zv {
namespace {

// The tournament's player list; the seats of a game are indexes into it.
const std::vector<std::string> kFiles = {"/p/a.so", "/p/b.so", "/p/c.so", "/p/d.so"};

TScheduledGame Game() {
  TScheduledGame g;
  g.Id = "0007";
  g.Size = 21;
  g.Map = TMapChoice{true, 3};
  // Seat i is played by kFiles[Seats[i]]: 2, 0, 3, 1 gives c, a, d, b, the order in which Result
  // lists its players.
  g.Seats = {2, 0, 3, 1};
  return g;
}

// A result file that fits Game() with 10 ants and 100 turns, with one standing per entry of Food,
// entry i for hill i. Tests then change one thing in it.
nlohmann::json Result(const std::vector<int>& Food) {
  nlohmann::json Doc = {
      {"format", 1},         {"players", {"/p/c.so", "/p/a.so", "/p/d.so", "/p/b.so"}},
      {"size", 21},          {"ants", 10},
      {"turns", 100},        {"map", "random:3"},
      {"finished", true},    {"seconds", 0.5},
      {"turns_played", 100}, {"standings", nlohmann::json::array()}};
  // The place written is 0 throughout, so the places the tests expect can only come from the food.
  for (size_t i = 0; i < Food.size(); ++i)
    Doc["standings"].push_back(
        {{"place", 0}, {"hill", i}, {"name", "n" + std::to_string(i)}, {"food", Food[i]}});
  return Doc;
}

// The places ParseGameResult gives, in seat order. The document goes through its text form, as a
// file would.
std::vector<int32_t> Places(const nlohmann::json& Doc) {
  std::vector<int32_t> Result;
  for (const TSeatOutcome& s : ParseGameResult(Doc.dump(), Game(), kFiles, 10, 100).Seats)
    Result.push_back(s.Place);
  return Result;
}

TEST(GameResultTest, PlacesByFoodSharedWhereEqual) {
  // The two nines share place 1, and the five behind them takes 3, not 2: a place is one more than
  // the number of seats with more food.
  EXPECT_EQ(Places(Result({5, 9, 9, 0})), (std::vector<int32_t>{3, 1, 1, 4}));
  EXPECT_EQ(Places(Result({4, 4, 4, 4})), (std::vector<int32_t>{1, 1, 1, 1}));
  const TGameOutcome Outcome =
      ParseGameResult(Result({1, 2, 3, 4}).dump(), Game(), kFiles, 10, 100);
  EXPECT_EQ(Outcome.Seats[2].Food, 3);
  EXPECT_EQ(Outcome.Seats[2].Name, "n2");
  EXPECT_EQ(Outcome.Seats[2].Faults.Total(), 0);  // no "faults": none counted
}

TEST(GameResultTest, ThePlayerWhoseErrorStoppedTheGameComesLast) {
  // Hill 0 has the most food, so only the error can put it in place 4. The others rank as if it
  // were absent: 3 and 3 share place 1, and 1 comes third.
  nlohmann::json Doc = Result({9, 3, 3, 1});
  Doc["finished"] = false;
  Doc["error"] = "Игрок 1 (n0), ход 12, муравей 5: Неизвестное действие 10";
  Doc["error_hill"] = 0;
  // The others keep their places among themselves, at the last complete turn.
  EXPECT_EQ(Places(Doc), (std::vector<int32_t>{4, 1, 1, 3}));
  // An error that names no player is no result: the game failed.
  Doc.erase("error_hill");
  EXPECT_THROW(Places(Doc), Exception);
}

TEST(GameResultTest, FailedCallsAsPlayReportsThem) {
  nlohmann::json Doc = Result({1, 2, 3, 4});
  // The counts differ from one another, so a mix-up of two causes would show. Their total is 2 + 1
  // + 3 + 4 + 5 = 15; the turn of the disqualification is not added.
  Doc["standings"][1]["faults"] = {
      {"fault", 2}, {"exception", 1},       {"timeout", 3},          {"ended", 4},
      {"note", 5},  {"disqualified", true}, {"disqualified_turn", 7}};
  const TGameOutcome Outcome = ParseGameResult(Doc.dump(), Game(), kFiles, 10, 100);
  const TSeatFailures& f = Outcome.Seats[1].Faults;
  EXPECT_EQ(f.Count(TFailureCause::Fault), 2);
  EXPECT_EQ(f.Count(TFailureCause::Exception), 1);
  EXPECT_EQ(f.Count(TFailureCause::Timeout), 3);
  EXPECT_EQ(f.Count(TFailureCause::Ended), 4);
  EXPECT_EQ(f.Count(TFailureCause::Note), 5);
  EXPECT_TRUE(f.Disqualified);
  EXPECT_EQ(f.DisqualifiedTurn, 7);
  EXPECT_EQ(f.Total(), 15);
}

TEST(GameResultTest, FilesOfOtherGamesAreRefused) {
  // Replaces one key of a document that is otherwise accepted, so that a refusal can have no other
  // reason.
  const auto With = [](const char* Key, nlohmann::json Value) {
    nlohmann::json Doc = Result({1, 2, 3, 4});
    Doc[Key] = std::move(Value);
    return Doc.dump();
  };
  nlohmann::json Unfinished = Result({1, 2, 3, 4});
  // Without an "error_hill" to blame, a game that did not finish has no places to give.
  Unfinished["finished"] = false;
  nlohmann::json Missing = Result({1, 2, 3});
  nlohmann::json Twice = Result({1, 2, 3, 4});
  // There are still four standings, but hill 0 has two and hill 3 none, so counting them would not
  // be enough.
  Twice["standings"][3]["hill"] = 0;
  // The "other players" case holds the same four files with the first two swapped: the order of
  // the seats has to match, not just the set of files.
  const struct {
    const char* Name;
    std::string Text;
  } Cases[] = {
      {"not JSON", "{"},
      {"other format", With("format", 2)},
      {"other players", With("players", {"/p/a.so", "/p/c.so", "/p/d.so", "/p/b.so"})},
      {"other size", With("size", 23)},
      {"other map", With("map", "random:4")},
      {"other turns", With("turns", 99)},
      {"other ants", With("ants", 11)},
      {"unfinished", Unfinished.dump()},
      {"a seat missing", Missing.dump()},
      {"a seat twice", Twice.dump()},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(ParseGameResult(c.Text, Game(), kFiles, 10, 100), Exception);
  }
}

}  // namespace
}  // namespace zv
