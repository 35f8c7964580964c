// One record of a player's failures per game, many views of it: games whose test players
// fail in every way there is (a fault, an exception, a timeout, an ended host, a
// disqualification, a lost note) show the same counts in play's table, play --json, the
// result file and score, and a tournament of them the same sums in its table,
// standings.csv, standings.json and index.html as its games' result files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../support/RunProgram.h"
#include "../support/TestFolder.h"
#include "../support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs zuviran-cli as a child process and checks that its different outputs agree on the same
// failures. The first test plays each group of players twice with equal options, once for the
// table and once for JSON, then scores the log; the JSON standings are the yardstick for the other
// views. The second test plays one tournament, adds up the faults in its games' result files by
// player file, and expects those sums in the printed table and the three standings files. In both,
// a run must end with exit code 0 before its files are read.
std::string Cli() {
  return (fs::path(std::getenv("ZUVIRAN_BIN")) / "zuviran-cli").string();
}

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty text, on
// which json::parse throws, so a missing JSON file still fails the test.
std::string ReadText(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// A newline at the end adds no empty last line, so "a\nb\n" gives two lines, while a blank line in
// the middle counts. The row counts asserted below rely on both.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Result.push_back(Line);
  return Result;
}

// The players and options that make every kind of failure within a few turns: the
// looping player times out three times and is disqualified.
const std::vector<std::string> kGameOptions = {"--size",  "11", "--ants",         "4",
                                               "--turns", "30", "--call-timeout", "40"};

// What a table's cell shows for a game's "faults" object.
std::string GameCell(const json& Faults) {
  // A total of 3 with a disqualification in turn 7 gives "3, дискв. в ходе 7"; without a
  // disqualification the cell is just "3".
  std::string Cell = std::to_string(Faults.at("total").get<int64_t>());
  if (Faults.at("disqualified").get<bool>())
    Cell += ", дискв. в ходе " + std::to_string(Faults.at("disqualified_turn").get<int64_t>());
  return Cell;
}

class FailureRecordTest : public TTestFolder {
 protected:
  FailureRecordTest() : TTestFolder("zuviran-failures-") {}
};

TEST_F(FailureRecordTest, PlaysTableJsonResultAndScoreShowOneRecord) {
  struct TGameCase {
    const char* Title;
    std::vector<std::string> Players;
  };
  // The failure kinds are spread over the two games, so neither has to show them all; the check
  // after the loop looks at both together.
  const TGameCase kGames[] = {
      {"a fault, an exception, lost notes, timeouts and a disqualification",
       {"action_segv", "action_throws", "noter_faults", "host_loop"}},
      {"an ended host until disqualified, beside a noting player", {"host_exit", "noter"}},
  };
  // Adds up over both games. Views that all show zero would agree as well, so equality alone
  // proves nothing about a kind that never happened.
  std::map<std::string, int> KindsSeen;
  for (const TGameCase& Game : kGames) {
    SCOPED_TRACE(Game.Title);
    // Both runs and both games use these same two paths, so the files must be read after the JSON
    // run and before the next game starts.
    const std::string Log = PathOf("game.log"), Result = PathOf("result.json");
    std::vector<std::string> Args = {Cli(), "play", "--log", Log, "--result", Result};
    Args.insert(Args.end(), kGameOptions.begin(), kGameOptions.end());
    for (const std::string& p : Game.Players) Args.push_back(test::TestPlayerPath(p));
    // Copied from the finished list so that the two runs differ in --json and nothing else.
    std::vector<std::string> JsonArgs = Args;
    JsonArgs.push_back("--json");

    const test::TProgramResult Table = test::RunProgram(Args);
    ASSERT_EQ(Table.ExitCode, 0) << Table.All();
    const test::TProgramResult Played = test::RunProgram(JsonArgs);
    ASSERT_EQ(Played.ExitCode, 0) << Played.All();
    // score is given the log but not the result file, so its counts have to come out of what play
    // logged.
    const test::TProgramResult Scored = test::RunProgram({Cli(), "score", Log, "--json"});
    ASSERT_EQ(Scored.ExitCode, 0) << Scored.All();
    const json PlayJson = json::parse(Played.Output);
    const json ResultJson = json::parse(ReadText(Result));
    const json ScoreJson = json::parse(Scored.Output);

    const auto Standings = PlayJson.at("standings");
    ASSERT_EQ(Standings.size(), Game.Players.size());
    const std::vector<std::string> Rows = Lines(Table.Output);
    // Two lines of the table are not player rows: four players make six lines. The row of
    // Standings[i] is therefore Rows[i + 2].
    ASSERT_EQ(Rows.size(), Standings.size() + 2) << Table.Output;
    for (size_t i = 0; i < Standings.size(); ++i) {
      SCOPED_TRACE(Standings[i].at("name").get<std::string>());
      const json& Faults = Standings[i].at("faults");
      for (const char* Key : {"fault", "exception", "timeout", "ended", "note"})
        KindsSeen[Key] += Faults.at(Key).get<int>();
      // The flag adds 1 when true, so this counts disqualified players, not turns or failures.
      KindsSeen["disqualified"] += Faults.at("disqualified").get<bool>();
      // The games are alike, so each view of the second run must equal the first's.
      EXPECT_EQ(ResultJson.at("standings")[i].at("faults"), Faults) << "--result";
      EXPECT_EQ(ScoreJson.at("standings")[i].at("faults"), Faults) << "score";
      // Two players can have equal counts, so the hill is compared too: it shows that index i
      // means the same player in both documents.
      EXPECT_EQ(ResultJson.at("standings")[i].at("hill"), Standings[i].at("hill"));
      // The two spaces on each side mark the whole cell: a count of 1 is not found inside 11, nor
      // a bare 3 in a cell that goes on with a disqualification.
      EXPECT_NE(Rows[i + 2].find("  " + GameCell(Faults) + "  "), std::string::npos)
          << "table row: " << Rows[i + 2];
      // The first failure is told on stderr in the wording used everywhere.
      if (Faults.contains("first")) {
        const json& First = Faults.at("first");
        // Hills count from 0 in JSON but from 1 in the message, so hill 0 is told as "Игрок 1".
        // The ant's number is shown unchanged.
        const std::string Told = "Игрок " + std::to_string(First.at("hill").get<int>() + 1) + " (" +
                                 Standings[i].at("name").get<std::string>() + "), ход " +
                                 std::to_string(First.at("turn").get<int>()) + ", муравей " +
                                 std::to_string(First.at("ant").get<int>()) + ": ";
        EXPECT_NE(Played.Errors.find(Told), std::string::npos) << Played.Errors;
      }
    }
  }
  // A kind missing from the map reads as 0 here and fails with its name.
  for (const char* Kind : {"fault", "exception", "timeout", "ended", "note", "disqualified"})
    EXPECT_GT(KindsSeen[Kind], 0) << "no game produced a failure of kind " << Kind;
}

TEST_F(FailureRecordTest, ATournamentsTableCsvJsonAndPageSumItsGamesRecords) {
  const fs::path Out = PathOf("tour");
  std::vector<std::string> Args = {Cli(), "tournament", "--out", Out.string(), "--per-game",
                                   "2",   "--jobs",     "4",     "--html"};
  Args.insert(Args.end(), kGameOptions.begin(), kGameOptions.end());
  const std::vector<std::string> Players = {"action_segv", "noter_faults", "host_loop", "host_exit",
                                            "noter"};
  for (const std::string& p : Players) Args.push_back(test::TestPlayerPath(p));
  const test::TProgramResult Run = test::RunProgram(Args);
  ASSERT_EQ(Run.ExitCode, 0) << Run.All();

  // The sums of the games' result files, by player file.
  struct TSums {
    // Keyed by the names used in a "faults" object, with "total" among them.
    std::map<std::string, int64_t> Counts;
    // Kept apart from Counts because a game's file holds a flag here, while the tournament's files
    // hold the number of games in which it was set.
    int64_t Disqualified = 0;
  };
  std::map<std::string, TSums> Sums;
  // The folder is listed in no particular order, which does not matter to sums.
  for (const auto& Entry : fs::directory_iterator(Out / "results")) {
    const json Result = json::parse(ReadText(Entry.path()));
    const auto Files = Result.at("players").get<std::vector<std::string>>();
    for (const json& s : Result.at("standings")) {
      // A hill is only an index into its own game's "players" list, so the same number can mean
      // another player in the next file. The player's file is the key that holds across games.
      TSums& Sum = Sums[Files.at(s.at("hill").get<size_t>())];
      // Adding a zero still creates the key, so a kind that never occurred is also compared in
      // every output below.
      for (const char* Key : {"fault", "exception", "timeout", "ended", "note", "total"})
        Sum.Counts[Key] += s.at("faults").at(Key).get<int64_t>();
      Sum.Disqualified += s.at("faults").at("disqualified").get<bool>();
    }
  }
  // Each player must have appeared in at least one result file, or there would be nothing to
  // compare its row with.
  ASSERT_EQ(Sums.size(), Players.size());

  const json Standings = json::parse(ReadText(Out / "standings.json"));
  const std::vector<std::string> Csv = Lines(ReadText(Out / "standings.csv"));
  ASSERT_EQ(Csv.size(), Players.size() + 1);
  // Cuts at every comma and knows nothing of quoted cells. An empty last cell is dropped: "a,b,"
  // gives two cells, which the comparison with the header's size would catch.
  const auto Split = [](const std::string& Line) {
    std::vector<std::string> Cells;
    std::istringstream In(Line);
    for (std::string Cell; std::getline(In, Cell, ',');) Cells.push_back(Cell);
    return Cells;
  };
  const std::vector<std::string> Header = Split(Csv[0]);
  // An unknown name gives Header.size(), one past the last column; the loop below tests for that
  // before it indexes a row.
  const auto Column = [&Header](const std::string& Name) {
    return static_cast<size_t>(std::find(Header.begin(), Header.end(), Name) - Header.begin());
  };
  const std::string Page = ReadText(Out / "index.html");
  const std::vector<std::string> Table = Lines(Run.Output);
  ASSERT_EQ(Standings.at("players").size(), Players.size());
  for (size_t r = 0; r < Players.size(); ++r) {
    const json& p = Standings.at("players")[r];
    const std::string Name = p.at("name").get<std::string>();
    SCOPED_TRACE(Name);
    // The lookup throws unless standings.json names the file exactly as the games' result files
    // do.
    const TSums& Sum = Sums.at(p.at("file").get<std::string>());
    const std::vector<std::string> Row = Split(Csv[r + 1]);
    ASSERT_EQ(Row.size(), Header.size());
    for (const auto& [Key, Value] : Sum.Counts) {
      EXPECT_EQ(p.at("faults").at(Key).get<int64_t>(), Value) << "standings.json " << Key;
      // The total is the one count whose CSV column has another name than its JSON key.
      const std::string CsvKey = Key == "total" ? "failures" : Key;
      ASSERT_LT(Column(CsvKey), Header.size()) << "standings.csv has no column " << CsvKey;
      EXPECT_EQ(Row[Column(CsvKey)], std::to_string(Value)) << "standings.csv " << CsvKey;
    }
    EXPECT_EQ(p.at("faults").at("disqualified").get<int64_t>(), Sum.Disqualified);
    EXPECT_EQ(Row[Column("disqualified")], std::to_string(Sum.Disqualified));
    // Unlike a single game's cell, this one ends with the number of disqualifications and no turn:
    // 9 failures and 2 disqualifications give "9, дискв. 2".
    std::string Cell = std::to_string(Sum.Counts.at("total"));
    if (Sum.Disqualified > 0) Cell += ", дискв. " + std::to_string(Sum.Disqualified);
    bool InTable = false;
    // No row order is assumed, but the name and the cell must stand in the same line, so another
    // player's equal count is not enough.
    for (const std::string& Line : Table)
      InTable |= Line.find("  " + Name) != std::string::npos &&
                 Line.find("  " + Cell + "  ") != std::string::npos;
    EXPECT_TRUE(InTable) << "the table shows no " << Cell << " for " << Name << ":\n" << Run.Output;
    // The data-key attribute holds the bare total even when the visible text goes on with the
    // disqualifications: data-key="9" beside "9, дискв. 2".
    const std::string PageCell =
        "data-key=\"" + std::to_string(Sum.Counts.at("total")) + "\">" + Cell + "</td>";
    const size_t NameAt = Page.find(">" + Name + "<");
    ASSERT_NE(NameAt, std::string::npos);
    // The search is confined to the text from the name to the end of its table row, so a cell of a
    // later player cannot satisfy it.
    const size_t RowEnd = Page.find("</tr>", NameAt);
    EXPECT_NE(Page.substr(NameAt, RowEnd - NameAt).find(PageCell), std::string::npos)
        << "index.html shows no " << PageCell;
  }
}

}  // namespace
}  // namespace zv
