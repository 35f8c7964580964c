// The tournament report over a hand-made tournament folder: every game listed with its
// players and places, a replay page per readable log, names as text, bad folders refused;
// in the browser, the table sorts and a game's link opens its replay page.
#include <unistd.h>


#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "web/BrowserSupport.h"
#include "web/ReplayData.h"
#include "web/TournamentReport.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Opening at the end makes tellg give the file's size, so the text is read in one go. For a file
// that does not open tellg gives -1, which is raised to 0, so the result is an empty string and
// not an error.
std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary | std::ios::ate);
  std::string Text(static_cast<size_t>(std::max<std::streamoff>(0, In.tellg())), '\0');
  In.seekg(0);
  In.read(Text.data(), static_cast<std::streamsize>(Text.size()));
  return Text;
}

// A player name that is a whole script element, with double quotes, an ampersand and apostrophes.
// If a page ran it as markup, window.zvInjected would be set, which the browser test reads back.
const char* const kNastyName = "<script>window.zvInjected = 1</script> \"Жук\" & 'Ко'";

// Gives each test a fresh tournament folder with empty results and logs subfolders. Tests fill it
// through WriteStandings and AddGame, then run the report on it through Cli.
class TournamentReportTest : public ::testing::Test {
 protected:
  TournamentReportTest() {
    fs::create_directories(Dir / "results");
    fs::create_directories(Dir / "logs");
  }
  ~TournamentReportTest() override { fs::remove_all(Dir); }

  // Both streams are emptied first, so a check after a call sees the output of that command alone.
  // Anything needed from Out or Err has to be taken before the next call.
  int Cli(const std::vector<std::string>& Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }

  // Game Id of the two samples in the given seats: its log compressed as the tournament
  // leaves it, and its result file as play --result writes it.
  void AddGame(const std::string& Id, const std::vector<std::string>& Seats, bool KeepLog = true) {
    // ZUVIRAN_BIN must be set to the folder with the sample players, since a std::string cannot be
    // built from a null pointer.
    const std::string Bin = std::getenv("ZUVIRAN_BIN");
    const fs::path Log = Dir / "logs" / (Id + ".log");
    std::vector<std::string> Args = {"play",    "--size", "11",    "--ants",     "4",
                                     "--turns", "30",     "--log", Log.string(), "--json"};
    // The order of Seats is the order of the players on the command line: {"walker", "forager"}
    // puts walker in the first seat.
    for (const std::string& s : Seats) Args.push_back(Bin + "/" + s + ".so");
    // A failed assertion here leaves AddGame only; the calling test goes on without this game's
    // files.
    ASSERT_EQ(Cli(Args), 0) << Err.str();
    // With --json the game's result is what play printed, so it is parsed from Out; the fields set
    // below complete it into a result file.
    nlohmann::json Result = nlohmann::json::parse(Out.str());
    Result["format"] = 1;
    Result["players"] = nlohmann::json::array();
    for (const std::string& s : Seats) Result["players"].push_back(Bin + "/" + s + ".so");
    Result["size"] = 11;
    Result["ants"] = 4;
    Result["map"] = "fractal";
    Result["finished"] = true;
    Result["seconds"] = 0.01;
    std::ofstream(Dir / "results" / (Id + ".json")) << Result.dump();
    if (KeepLog)
      std::ofstream(Dir / "logs" / (Id + ".log.gz"), std::ios::binary)
          << GzipCompress(ReadFile(Log));
    // The plain log goes in either case, so a game added with KeepLog false has a result file but
    // no log at all.
    fs::remove(Log);
  }

  // Two players whose numbers agree with each other: seats 2 + 1 make 3 games and seat_wins 1 + 1
  // make 2 wins for the first, 1 + 2 and 0 + 1 for the second. Row i, column j of outranks is
  // player i against player j, so the diagonal is null and 0.625 faces 0.375. The "games" total is
  // fixed at 3, however many games a test adds.
  void WriteStandings() {
    const nlohmann::json Standings = {{"format", 1},
                                      {"games", 3},
                                      {"failed", 0},
                                      {"players",
                                       {{{"name", "forager"},
                                         {"file", "forager.so"},
                                         {"sha256", "00"},
                                         {"ordinal", 3.5},
                                         {"mu", 27.1},
                                         {"sigma", 7.2},
                                         {"games", 3},
                                         {"wins", 2},
                                         {"mean_place", 1.3},
                                         {"mean_food", 12.0},
                                         {"faults", {{"timeouts", 0}, {"crashes", 1}}},
                                         {"seats", {2, 1}},
                                         {"seat_wins", {1, 1}},
                                         {"outranks", nlohmann::json::array({nullptr, 0.625})}},
                                        {{"name", kNastyName},
                                         {"file", "walker.so"},
                                         {"sha256", "01"},
                                         {"ordinal", -1.25},
                                         {"mu", 22.9},
                                         {"sigma", 8.05},
                                         {"games", 3},
                                         {"wins", 1},
                                         {"mean_place", 1.7},
                                         {"mean_food", 3.0},
                                         {"faults", nlohmann::json::object()},
                                         {"seats", {1, 2}},
                                         {"seat_wins", {0, 1}},
                                         {"outranks", nlohmann::json::array({0.375, nullptr})}}}}};
    std::ofstream(Dir / "standings.json") << Standings.dump();
  }

  // Initialized before the constructor's body, which creates folders in it. The process id keeps
  // test processes running at the same time apart.
  fs::path Dir = fs::temp_directory_path() / ("zuviran-report-" + std::to_string(getpid()));
  std::ostringstream Out, Err;
};

// Covers three states of a log: readable (0001, 0002), missing (0003) and present but not gzip
// (0004). The report still writes its index with all four games, yet exits with 1.
TEST_F(TournamentReportTest, ListsEveryGameAndLinksEachReadableLog) {
  WriteStandings();
  AddGame("0001", {"forager", "walker"});
  AddGame("0002", {"walker", "forager"});
  AddGame("0003", {"forager", "walker"}, false);  // its log is missing
  AddGame("0004", {"walker", "forager"});
  // Overwrites the good archive AddGame left; the temporary stream closes at the end of the
  // statement, so the bytes are on disk before the report runs.
  std::ofstream(Dir / "logs" / "0004.log.gz", std::ios::binary) << "not gzip at all";
  EXPECT_EQ(Cli({"report", Dir.string()}), 1) << "a game without a page is reported";
  // Four games come from the result files, not from the 3 in standings.json; two pages remain
  // after 0003 and 0004 drop out.
  EXPECT_NE(Out.str().find("партий: 4, страниц партий: 2"), std::string::npos) << Out.str();
  EXPECT_NE(Err.str().find("Партия 0004"), std::string::npos) << Err.str();

  const std::string Index = ReadFile(Dir / "index.html");
  // Who outranks whom, for every pair of the tournament's players.
  EXPECT_NE(Index.find("<table id=\"zv-outrank\">"), std::string::npos);
  // The 0.625 of the standings' outranks, shown as a percentage.
  EXPECT_NE(Index.find("62.5 %"), std::string::npos);
  for (const char* Id : {"0001", "0002"}) {
    SCOPED_TRACE(Id);
    EXPECT_NE(Index.find(std::string("href=\"html/") + Id + ".html\""), std::string::npos);
    EXPECT_TRUE(fs::exists(Dir / "html" / (std::string(Id) + ".html")));
  }
  EXPECT_EQ(Index.find("href=\"html/0003"), std::string::npos);
  EXPECT_EQ(Index.find("href=\"html/0004"), std::string::npos);
  EXPECT_NE(Index.find("нет лога"), std::string::npos);
  EXPECT_NE(Index.find("лог не читается"), std::string::npos);
  // Seats and places of a game, the seats and wins per seat of a player.
  EXPECT_NE(Index.find("1. forager Фуражир — "), std::string::npos);
  // The text stops at the dash because the place after it depends on how the game went.
  EXPECT_NE(Index.find("2. walker Бродяга — "), std::string::npos);
  // A cell is games / wins in one seat: the first player's first seat has 2 games and 1 win, the
  // second player's first seat 1 game and 0 wins.
  EXPECT_NE(Index.find(">2 / 1<"), std::string::npos);
  EXPECT_NE(Index.find(">1 / 0<"), std::string::npos);
  EXPECT_EQ(Index.find(kNastyName), std::string::npos) << "the name is escaped";
  // Together with the check above: the name must be there in escaped form, so leaving it out would
  // not pass.
  EXPECT_NE(Index.find("&lt;script&gt;window.zvInjected"), std::string::npos);
}

// The steps build on each other: no standings, then cut-off JSON, then good standings beside a
// broken result file. Each run gets past the previous obstacle and must name the next one.
TEST_F(TournamentReportTest, BadFoldersAreRefusedWithAMessage) {
  EXPECT_EQ(Cli({"report", Dir.string()}), 1);
  EXPECT_NE(Err.str().find("нет итогов турнира (standings.json)"), std::string::npos) << Err.str();
  std::ofstream(Dir / "standings.json") << "{\"format\": 1, ";
  EXPECT_EQ(Cli({"report", Dir.string()}), 1);
  EXPECT_NE(Err.str().find("повреждён"), std::string::npos) << Err.str();
  WriteStandings();
  std::ofstream(Dir / "results" / "0001.json") << "[";
  EXPECT_EQ(Cli({"report", Dir.string()}), 1);
  EXPECT_NE(Err.str().find("0001.json"), std::string::npos) << Err.str();
  // Checked after the last run, so it holds for all three: a refused folder gets no index.
  EXPECT_FALSE(fs::exists(Dir / "index.html"));
}

TEST_F(TournamentReportTest, BrowserSortsTheTableAndFollowsALink) {
  WriteStandings();
  AddGame("0001", {"forager", "walker"});
  AddGame("0002", {"walker", "forager"});
  // Both games keep their logs, so here the exit code is 0.
  ASSERT_EQ(Cli({"report", Dir.string()}), 0) << Err.str();
  const std::string Names =
      "Array.from(document.querySelectorAll('#zv-standings tbody tr')).map(r => "
      "r.cells[1].textContent)";
  // Results come one per step, so r[n] below answers Steps[n]; adding a step shifts the later
  // indices. The ", 0" after click() gives the step a plain value, as click() itself returns
  // undefined.
  const nlohmann::json Steps = {
      {{"open", FileUrl((Dir / "index.html").string())}},
      {{"read", "names"}, {"js", Names}},
      {{"read", "injected"}, {"js", "window.zvInjected === undefined ? 0 : 1"}},
      {{"read", "click"}, {"js", "document.querySelectorAll('#zv-standings th')[7].click(), 0"}},
      {{"read", "names"}, {"js", Names}},  // by wins, most first
      {{"read", "click"}, {"js", "document.querySelectorAll('#zv-standings th')[7].click(), 0"}},
      {{"read", "names"}, {"js", Names}},  // the other way round
      {{"click", "a[href='html/0002.html']"}},
      {{"read", "counter"}, {"js", "document.getElementById('zv-counter').textContent"}},
  };
  const TBrowserRun Run = RunBrowser(Steps, Dir);
  if (Run.Skipped) GTEST_SKIP() << Run.Message;
  ASSERT_TRUE(Run.Ok) << Run.Message;
  const nlohmann::json& r = Run.Results;
  EXPECT_EQ(r[1]["names"], nlohmann::json({"forager", kNastyName}));
  EXPECT_EQ(r[2]["injected"], 0);
  // The same order as before the click, 2 wins before 1; only the second click, checked next,
  // changes the rows.
  EXPECT_EQ(r[4]["names"], nlohmann::json({"forager", kNastyName}));
  EXPECT_EQ(r[6]["names"], nlohmann::json({kNastyName, "forager"}));
  // The entry of a click step also tells the state and address of the page the link led to.
  EXPECT_EQ(r[7]["state"], "ready");
  EXPECT_EQ(r[7]["url"], FileUrl((Dir / "html" / "0002.html").string()));
  // A replay opened without a fragment starts at turn 0; 30 is the --turns value AddGame passes.
  EXPECT_EQ(r[8]["counter"], "Ход 0 из 30");
}

}  // namespace
}  // namespace zv
