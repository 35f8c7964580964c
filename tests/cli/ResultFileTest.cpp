// zuviran-cli play --result and --map: the result file of a game, finished or stopped by
// a player, and the seeded map as the log records it.
#include "cli/ResultFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "sim/RandomFoodInitializer.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own, in which Play runs a game that writes both a log and a
// result file, and Result reads the latter back. The tests then compare that file with what was
// printed, with the log, or with the exit code.
class ResultFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name together keep tests apart even when they run in parallel.
    // The folder is cleared first in case an earlier process with the same id left files there.
    Dir_ = fs::temp_directory_path() /
           ("zuviran-result-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir_);
    fs::create_directories(Dir_);
  }
  void TearDown() override { fs::remove_all(Dir_); }

  // Args is taken by value so that the common options can be put in front of the caller's. The
  // pointers are collected only after that insertion, which may move the strings, and they stay
  // valid through the call because Args outlives it.
  int Play(std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"zuviran-cli", "play", "--log", (Dir_ / "game.log").string(),
                               "--result", (Dir_ / "result.json").string()});
    std::vector<const char*> Argv;
    for (const std::string& a : Args) Argv.push_back(a.c_str());
    Out.str("");
    Err.str("");
    return RunCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err);
  }
  // Parsing throws if the file is missing or is not JSON, which fails the calling test.
  nlohmann::json Result() const {
    std::ifstream In(Dir_ / "result.json");
    return nlohmann::json::parse(In);
  }

  fs::path Dir_;
  std::ostringstream Out, Err;
};

TEST_F(ResultFileTest, FinishedGameOnASeededMap) {
  const std::string Forager = test::PlayerIn("ZUVIRAN_BIN", "forager");
  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  ASSERT_EQ(Play({"--size", "15", "--ants", "4", "--turns", "30", "--map", "random:77", "--json",
                  Walker, Forager}),
            0)
      << Err.str();
  const nlohmann::json Printed = nlohmann::json::parse(Out.str());
  const nlohmann::json Doc = Result();
  EXPECT_EQ(Doc["format"], 1);
  EXPECT_EQ(Doc["players"], (std::vector<std::string>{Walker, Forager}));
  EXPECT_EQ(Doc["size"], 15);
  EXPECT_EQ(Doc["ants"], 4);
  EXPECT_EQ(Doc["turns"], 30);
  EXPECT_EQ(Doc["map"], "random:77");
  EXPECT_EQ(Doc["finished"], true);
  EXPECT_FALSE(Doc.contains("error"));
  EXPECT_GE(Doc["seconds"].get<double>(), 0.0);
  // Everything --json printed is there as well.
  for (const auto& [Key, Value] : Printed.items()) {
    SCOPED_TRACE(Key);
    // The two documents use "turns" differently: the printed one means turns played, while in the
    // result file it is the limit asked for and the played count is "turns_played".
    EXPECT_EQ(Doc[Key == "turns" ? "turns_played" : Key], Value);
  }
  // Nothing but the game's files is left in the folder (no temporary file).
  for (const auto& Entry : fs::directory_iterator(Dir_)) {
    const std::string Name = Entry.path().filename().string();
    // A match of rfind at position 0 is a prefix test, so files named after the log, such as its
    // sidecar, are accepted too.
    EXPECT_TRUE(Name == "result.json" || Name.rfind("game.log", 0) == 0) << Name;
  }

  // The log holds the seeded map's food, cell by cell, as the initializer lays it out.
  TLog Log;
  Log.LoadFromFile((Dir_ / "game.log").string());
  std::vector<std::string> Logged, Expected;
  for (int32_t i = 0; i < Log.EventCount(); ++i)
    if (Log.GetEvent(i)->Kind() == TEventKind::AddFood) Logged.push_back(Log.GetEvent(i)->ToText());
  // The size and seed repeat --size 15 and random:77 from the command above; changing one side
  // alone breaks the comparison.
  TRandomFoodInitializer Food(15, 77);
  // The callback is set before Initialize, which reports the food through it. Turning each report
  // into an event's text puts both lists in the same form, and comparing vectors checks the order
  // of the cells as well as their amounts.
  Food.SetOnAddFood([&](const TPoint& p, int32_t Amount) {
    Expected.push_back(TAddFoodEvent(p, Amount).ToText());
  });
  Food.Initialize();
  EXPECT_EQ(Logged, Expected);
}

TEST_F(ResultFileTest, GameStoppedByAPlayerKeepsTheLastCompleteTurn) {
  const std::string Forager = test::PlayerIn("ZUVIRAN_BIN", "forager");
  const std::string Bad = test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "action_code10");
  EXPECT_EQ(Play({"--size", "11", "--turns", "50", Forager, Bad}), 1);
  const nlohmann::json Doc = Result();
  EXPECT_EQ(Doc["finished"], false);
  // The message counts players from 1 and error_hill counts from 0, so player 2 here is hill 1
  // below.
  EXPECT_EQ(Doc["error"].get<std::string>().rfind("Игрок 2 (action_code10 ", 0), 0u)
      << Doc["error"];
  EXPECT_EQ(Doc["error_hill"], 1);
  // The standings of the last complete turn keep the players' failed calls.
  EXPECT_TRUE(Doc["standings"][1].contains("faults")) << Doc.dump();
  EXPECT_LT(Doc["turns_played"].get<int>(), 50);
  EXPECT_EQ(Doc["standings"].size(), 2u);
  // The limit stays as requested even though the game stopped before reaching it.
  EXPECT_EQ(Doc["turns"], 50);
}

TEST_F(ResultFileTest, BadMapAndUnwritableResultAreRefused) {
  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  EXPECT_EQ(Play({"--map", "random:x", Walker}), 2);
  EXPECT_NE(Err.str().find("Неизвестная карта \"random:x\""), std::string::npos) << Err.str();
  EXPECT_FALSE(fs::exists(Dir_ / "result.json"));
  // The arguments are built by hand because Play always names a result file inside the existing
  // folder. Here the subfolder "no" was never created, so the result file cannot be opened for
  // writing.
  std::vector<std::string> Args = {"zuviran-cli", "play",
                                   "--turns",     "5",
                                   "--log",       (Dir_ / "game.log").string(),
                                   "--result",    (Dir_ / "no" / "result.json").string(),
                                   Walker};
  std::vector<const char*> Argv;
  for (const std::string& a : Args) Argv.push_back(a.c_str());
  // Refused before the game: nothing is written.
  EXPECT_EQ(RunCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err), 2);
  EXPECT_NE(Err.str().find("Нельзя записать файл итогов"), std::string::npos) << Err.str();
  // This covers the bad map above as well, since that command named the same log.
  EXPECT_FALSE(fs::exists(Dir_ / "game.log"));
}

// FailedHillOf recovers a hill from the text of an error, so the wording of player failures and
// this parsing have to change together. "Игрок 2 (" gives hill 1, the number less one. Player 0, a
// number with no parenthesis after it, other messages and empty text all give -1, meaning that no
// hill is to blame.
TEST(FailedHillTest, SeatFromThePlayerFailureWording) {
  const struct {
    const char* Error;
    int32_t Hill;
  } Cases[] = {{"Игрок 2 (forager Фуражир), ход 12, муравей 5: SIGSEGV", 1},
               {"Игрок 1 (x), ход 1, муравей 0: timeout", 0},
               {"Игрок 0 (x), ход 1, муравей 0: ?", -1},
               {"Игрок 2: без скобок", -1},
               {"Неизвестное действие 10", -1},
               {"", -1}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Error);
    EXPECT_EQ(FailedHillOf(c.Error), c.Hill);
  }
}

}  // namespace
}  // namespace zv
