// zuviran-cli repro as an author uses it: a call of each sample made again by the written
// program answers what the log recorded, a failing call of a test player fails the same
// way, a Python player's call is made again under the system's python3 with the module in
// pure Python, and a rerun that parts from its log, a folder in use or a call that was
// never made write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

using test::RunProgram;

class ReproCommandTest : public TTestFolder {
 protected:
  ReproCommandTest() : TTestFolder("zuviran-repro-") {}

  static std::string Cli() { return std::string(std::getenv("ZUVIRAN_BIN")) + "/zuviran-cli"; }

  // A game of the three samples and a player whose every call faults, 21 by 21 (four
  // hills: ants 0, 4, 8, ... are the forager's, 1, 5, ... the raider's, and so on).
  void SetUp() override {
    TTestFolder::SetUp();
    const auto Played = RunProgram(
        {Cli(), "play", "--size", "21", "--ants", "6", "--turns", "30", "--log", PathOf("game.log"),
         test::SamplePlayerPath("forager"), test::SamplePlayerPath("raider"),
         test::SamplePlayerPath("walker"), test::TestPlayerPath("action_segv")});
    ASSERT_TRUE(Played.ExitCode == 0) << Played.All();
  }

  test::TProgramResult Repro(const std::vector<std::string>& Options) const {
    std::vector<std::string> Argv = {Cli(), "repro", PathOf("game.log")};
    Argv.insert(Argv.end(), Options.begin(), Options.end());
    return RunProgram(Argv);
  }

  // Builds the repro in Folder with warnings as errors and runs it.
  static test::TProgramResult BuildAndRun(const std::string& Folder) {
    const auto Configured =
        RunProgram({"cmake", "-S", Folder, "-B", Folder + "/build", "-G", "Ninja",
                    "-DCMAKE_C_FLAGS=-Wall -Wextra -Wpedantic -Werror"});
    EXPECT_EQ(Configured.ExitCode, 0) << Configured.All();
    const auto Built = RunProgram({"cmake", "--build", Folder + "/build"});
    EXPECT_EQ(Built.ExitCode, 0) << Built.All();
    return RunProgram({Folder + "/build/repro"});
  }
};

TEST_F(ReproCommandTest, TheProgramMakesTheCallAgainAndAnswersAsTheGameDid) {
  struct Case {
    const char* Hill;
    const char* Ant;
  };
  // An ant of each sample, in turn 25, when ants are out on the map.
  const Case kCases[] = {{"1", "8"}, {"2", "9"}, {"3", "10"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Hill);
    const std::string Folder = PathOf(std::string("hill") + c.Hill);
    const auto r = Repro({"--hill", c.Hill, "--turn", "25", "--ant", c.Ant, "-o", Folder});
    ASSERT_EQ(r.ExitCode, 0) << r.All();
    const auto Call = nlohmann::json::parse(Read(Folder + "/call.json"), nullptr, false);
    ASSERT_TRUE(Call.is_object());
    EXPECT_EQ(Call["turn"], 25);
    EXPECT_EQ(Call["view"].size(), 9u);
    EXPECT_TRUE(Call.contains("answer"));
    const auto Run = BuildAndRun(Folder);
    EXPECT_EQ(Run.ExitCode, 0) << Run.All();
    EXPECT_NE(Run.Output.find("совпадают с игрой"), std::string::npos) << Run.Output;
  }
}

TEST_F(ReproCommandTest, AFailedCallFailsTheSameWayAgain) {
  const std::string Folder = PathOf("failed");
  const auto r = Repro({"--hill", "4", "--failed", "-o", Folder});
  ASSERT_EQ(r.ExitCode, 0) << r.All();
  const auto Call = nlohmann::json::parse(Read(Folder + "/call.json"), nullptr, false);
  EXPECT_EQ(Call["failure"]["detail"], "SIGSEGV");
  EXPECT_EQ(Call["turn"], 3);  // the player's first ant, in the turn of the first births
  EXPECT_EQ(Call["ant"], 3);
  const auto Run = BuildAndRun(Folder);
  EXPECT_EQ(Run.ExitCode, -1) << "the call should fault again: " << Run.All();
}

// The Python samples answer as the log recorded. The probe leaves in its memory a digest of
// all the module showed it and answers each call with another kind of answer: its repro
// agrees with the game only where the pure-Python module shows what the host's built-in
// one showed and reads the answer as the host read it. A call that raised in the game
// raises the same exception again, and a player that keeps state in a global answers
// otherwise.
TEST_F(ReproCommandTest, APythonCallIsMadeAgainUnderPython3) {
  const auto Played = RunProgram(
      {Cli(), "play", "--size", "21", "--ants", "2", "--turns", "60", "--log", PathOf("python.log"),
       test::TestPythonPlayerPath("py_module_probe"), test::SamplePythonPlayerPath("forager"),
       test::SamplePythonPlayerPath("walker"), test::TestPythonPlayerPath("py_global_state")});
  ASSERT_EQ(Played.ExitCode, 0) << Played.All();
  struct Case {
    const char* Hill;
    const char* Turn;
    const char* Ant;
    const char* Failure;  // how the game's call failed, its start; empty: it answered
    int ExitCode;         // of repro.py
  };
  // Ants 0 to 3 are the hills' first, born in turn 3. The probe's ant 0 acts in every turn
  // until a call fails, which stuns it for nine turns.
  const Case kCases[] = {
      {"2", "25", "1", "", 0},  // forager.py
      {"3", "25", "2", "", 0},  // walker.py
      {"1", "3", "0", "", 0},   // (code, smell)
      {"1", "4", "0", "", 0},   // a bare code
      {"1", "5", "0", "", 0},   // the lowest smell
      {"1", "6", "0", "get_action вернула None: код действия", 0},
      {"1", "15", "0", "get_action вернула True: код действия", 0},
      {"1", "24", "0", "get_action вернула 256: код действия", 0},
      {"1", "33", "0", "get_action вернула (1, 2147483648): запах", 0},
      {"1", "42", "0", "get_action вернула (2, None): запах", 0},
      {"1", "51", "0", "get_action вернула '8': код действия", 0},
      {"1", "60", "0", "KeyError: 'нет такого'", 1},
      {"4", "25", "3", "", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("hill ") + c.Hill + ", turn " + c.Turn);
    const std::string Folder = PathOf(std::string("py") + c.Hill + "-" + c.Turn);
    const auto r = RunProgram({Cli(), "repro", PathOf("python.log"), "--hill", c.Hill, "--turn",
                               c.Turn, "--ant", c.Ant, "-o", Folder});
    ASSERT_EQ(r.ExitCode, 0) << r.All();
    EXPECT_FALSE(std::filesystem::exists(Folder + "/repro.c"));
    const auto Call = nlohmann::json::parse(Read(Folder + "/call.json"), nullptr, false);
    const std::string Failure = Call.contains("failure") ? Call["failure"]["detail"] : "";
    EXPECT_EQ(Failure.rfind(c.Failure, 0), 0u) << Failure;
    const auto Run = RunProgram({"/usr/bin/python3", Folder + "/repro.py"});
    EXPECT_EQ(Run.ExitCode, c.ExitCode) << Run.All();
    if (c.ExitCode == 0) {
      EXPECT_NE(Run.Output.find("совпадают с игрой"), std::string::npos) << Run.All();
    } else if (c.ExitCode == 1) {
      // Raised again, out of the player's own get_action.
      EXPECT_NE(Run.Errors.find("py_module_probe.py\", line"), std::string::npos) << Run.Errors;
      EXPECT_NE(Run.Errors.find("\n" + Failure + "\n"), std::string::npos) << Run.Errors;
    } else {
      EXPECT_NE(Run.Output.find("помнит что-то вне памяти"), std::string::npos) << Run.All();
    }
  }
}

TEST_F(ReproCommandTest, WhatCannotBeReproducedWritesNothing) {
  ASSERT_TRUE(std::filesystem::create_directories(PathOf("used")));
  Write("used/keep.txt", "mine");
  struct Case {
    std::vector<std::string> Options;
    int ExitCode;
    const char* Message;  // on stdout for a difference, else on stderr
  };
  const std::string Walker = test::SamplePlayerPath("walker");
  const std::string Segv = test::TestPlayerPath("action_segv");
  const Case kCases[] = {
      // Another player in seat 1: the rerun parts from the log before the call.
      {{Walker, test::SamplePlayerPath("raider"), Walker, Segv, "--hill", "1", "--turn", "25",
        "--ant", "8", "-o", PathOf("out")},
       3,
       "Партия не воспроизводится"},
      {{"--hill", "1", "--turn", "25", "--ant", "8", "-o", PathOf("used")}, 2, "не пуста"},
      // Ant 9 is the raider's.
      {{"--hill", "1", "--turn", "25", "--ant", "9", "-o", PathOf("out")}, 2, "не ходил"},
      {{"--hill", "1", "--turn", "31", "--ant", "8", "-o", PathOf("out")}, 2, "Хода 31"},
      {{"--hill", "5", "--turn", "2", "--ant", "0", "-o", PathOf("out")}, 2, "Игрока 5"},
      {{"--hill", "1", "-o", PathOf("out")}, 2, "--turn N и --ant A или --failed"},
      {{"--hill", "1", "--failed", "-o", PathOf("out")}, 2, "нет неудавшихся вызовов"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Message);
    const auto r = Repro(c.Options);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.All();
    EXPECT_NE(r.All().find(c.Message), std::string::npos) << r.All();
    EXPECT_FALSE(std::filesystem::exists(PathOf("out")));
  }
  EXPECT_EQ(Read(PathOf("used/keep.txt")), "mine");
}

}  // namespace
}  // namespace zv
