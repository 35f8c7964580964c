// zuviran-cli match as an author runs it: a clearly better version accepted, a version
// against itself refused, a fixed number of pairs resumed and counted alike at any
// --jobs, a stop by Ctrl+C kept for the next run, and the refusals.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

using test::SamplePlayerPath;

class MatchCommandTest : public TTestFolder {
 protected:
  MatchCommandTest() : TTestFolder("zuviran-match-") {}

  static std::string Cli() { return std::string(std::getenv("ZUVIRAN_BIN")) + "/zuviran-cli"; }

  // A small match of New against Old in the folder Out, with Extra options.
  std::vector<std::string> Match(const std::string& New, const std::string& Old,
                                 const std::string& Out,
                                 const std::vector<std::string>& Extra) const {
    std::vector<std::string> Argv = {Cli(),   "match",     New,      Old,           "--size",
                                     "21",    "--ants",    "10",     "--turns",     "200",
                                     "--out", PathOf(Out), "--json", "--in-process"};
    Argv.insert(Argv.end(), Extra.begin(), Extra.end());
    return Argv;
  }

  static nlohmann::json Summary(const test::TProgramResult& r) {
    return nlohmann::json::parse(r.Output, nullptr, false);
  }
};

TEST_F(MatchCommandTest, TheSequentialTestAcceptsWhatTheGamesShow) {
  struct Case {
    const char* New;
    const char* Old;
    int ExitCode;
    const char* Decision;
  };
  // The forager beats the walker in every game; a version against itself scores one
  // game of each pair, so it is not stronger.
  const Case kCases[] = {{"forager", "walker", 0, "H1"}, {"forager", "forager", 3, "H0"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.New) + " " + c.Old);
    const auto r = test::RunProgram(Match(SamplePlayerPath(c.New), SamplePlayerPath(c.Old),
                                          std::string(c.New) + c.Old, {"--sprt", "0", "10"}));
    ASSERT_EQ(r.ExitCode, c.ExitCode) << r.All();
    const nlohmann::json s = Summary(r);
    ASSERT_TRUE(s.is_object()) << r.Output;
    EXPECT_EQ(s["sprt"]["decision"], c.Decision);
    EXPECT_LE(s["pairs"].get<int>(), 40);
    EXPECT_EQ(s["games"].get<int>(), 2 * s["pairs"].get<int>());
    int Pairs = 0;
    for (const auto& n : s["pair_counts"]) Pairs += n.get<int>();
    EXPECT_EQ(Pairs, s["pairs"].get<int>());
    if (std::string(c.Decision) == "H0") {
      EXPECT_EQ(s["pair_counts"][2].get<int>(), Pairs);
    }
  }
}

TEST_F(MatchCommandTest, PairsResumeAndCountAlikeAtAnyNumberOfJobs) {
  const std::string New = SamplePlayerPath("raider"), Old = SamplePlayerPath("forager");
  const auto First = test::RunProgram(Match(New, Old, "a", {"--pairs", "3", "--jobs", "4"}));
  ASSERT_EQ(First.ExitCode, 0) << First.All();
  EXPECT_EQ(Summary(First)["pairs"], 3);
  const auto Resumed = test::RunProgram(Match(New, Old, "a", {"--pairs", "6", "--jobs", "4"}));
  ASSERT_EQ(Resumed.ExitCode, 0) << Resumed.All();
  EXPECT_NE(Resumed.Errors.find("Уже сыграно пар: 3"), std::string::npos) << Resumed.Errors;
  const auto OneJob = test::RunProgram(Match(New, Old, "b", {"--pairs", "6", "--jobs", "1"}));
  ASSERT_EQ(OneJob.ExitCode, 0) << OneJob.All();
  EXPECT_EQ(Summary(Resumed), Summary(OneJob));
}

TEST_F(MatchCommandTest, CtrlCKeepsWhatFinishedForTheNextRun) {
  const std::string Player = SamplePlayerPath("forager");
  const auto Argv = Match(Player, Player, "stopped", {"--pairs", "400", "--jobs", "2"});
  std::vector<char*> Args;
  for (const std::string& a : Argv) Args.push_back(const_cast<char*>(a.c_str()));
  Args.push_back(nullptr);
  const pid_t Child = fork();
  if (Child == 0) {
    execv(Args[0], Args.data());
    _exit(127);
  }
  // Stopped once its first game is in, so that the handler is surely installed.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code NotYet;
  while (std::filesystem::is_empty(PathOf("stopped/results"), NotYet) || NotYet) {
    if (std::chrono::steady_clock::now() > Deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(Child, SIGINT);
  int Status = 0;
  waitpid(Child, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 130);
  const auto Again = test::RunProgram(Match(Player, Player, "stopped", {"--pairs", "1"}));
  EXPECT_EQ(Again.ExitCode, 0) << Again.All();
}

TEST_F(MatchCommandTest, BadOptionsAndFoldersAreRefused) {
  const std::string F = SamplePlayerPath("forager"), W = SamplePlayerPath("walker");
  ASSERT_EQ(test::RunProgram(Match(F, W, "taken", {"--pairs", "1"})).ExitCode, 0);
  struct Case {
    std::vector<std::string> Argv;
    int ExitCode;
    const char* Message;
  };
  const Case kCases[] = {
      {Match(F, W, "m", {"--map", "fractal"}), 2, "только на картах random"},
      {Match(F, W, "m", {"--sprt", "10", "0"}), 2, "меньше второго"},
      {Match(F, W, "m", {"--sprt", "0", "10", "--alpha", "0"}), 2, "--alpha"},
      {Match(F, "no-such-player", "m", {}), 2, "Нет файла игрока \"no-such-player\""},
      {Match(W, F, "taken", {"--pairs", "1"}), 2, "хранит другой матч"},
      {Match(F, W, "m", {"--pairs", "0"}), 2, "--pairs"},
      // Ten pairs at the least decide: two cannot.
      {Match(F, W, "short", {"--sprt", "0", "10", "--pairs", "2"}), 4, ""},
      // A text file is no player: no game of it can be played.
      {Match(std::string(std::getenv("ZUVIRAN_SOURCE")) + "/README.md", W, "text",
             {"--pairs", "2"}),
       1, "Пара 1 не засчитана"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Argv[2] + " " + c.Argv[3] + " " + c.Argv.back());
    const auto r = test::RunProgram(c.Argv);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.All();
    EXPECT_NE(r.Errors.find(c.Message), std::string::npos) << r.Errors;
  }
}

}  // namespace
}  // namespace zv
