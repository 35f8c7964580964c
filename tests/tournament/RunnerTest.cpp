// The runner of a tournament's games: how each child ended (its exit code, a signal, its
// time run out, a program that cannot run), its standard error in its file, and a retry
// pushed from the end of a job.
#include "tournament/Runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(RunnerTest, EachJobEndsAsItsProcessDid) {
  const fs::path Dir = fs::temp_directory_path() / ("zuviran-runner-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  const auto Job = [&](const std::string& Id, std::vector<std::string> Argv) {
    return TJob{Id, std::move(Argv), (Dir / (Id + ".err")).string()};
  };
  std::deque<TJob> Queue = {
      Job("ok", {"/bin/sh", "-c", "echo to-stdout; echo 'на stderr' >&2"}),
      Job("code", {"/bin/sh", "-c", "exit 3"}),
      Job("segv", {"/bin/sh", "-c", "kill -SEGV $$"}),
      Job("slow", {"/bin/sleep", "30"}),
      Job("missing", {"/nonexistent/zuviran-cli"}),
      Job("again", {"/bin/sh", "-c", "exit 1"}),
  };
  std::map<std::string, TJobEnd> Ends;
  std::map<std::string, int> Runs;
  int Ticks = 0;
  RunJobs(
      Queue, 3, 0.5,
      [&](const TJob& j, const TJobEnd& End, std::deque<TJob>& Again) {
        Ends[j.Id] = End;
        if (++Runs[j.Id] == 1 && j.Id == "again") Again.push_back(j);
      },
      [&] { ++Ticks; });
  EXPECT_EQ(Ends["ok"].ExitCode, 0);
  std::ifstream Err(Dir / "ok.err");
  std::stringstream Text;
  Text << Err.rdbuf();
  EXPECT_EQ(Text.str(), "на stderr\n");  // stdout goes nowhere
  EXPECT_EQ(Ends["code"].ExitCode, 3);
  EXPECT_EQ(DescribeJobEnd(Ends["code"], 0.5), "процесс партии завершился с кодом 3");
  EXPECT_EQ(Ends["segv"].Signal, SIGSEGV);
  EXPECT_EQ(DescribeJobEnd(Ends["segv"], 0.5), "процесс партии завершён сигналом SIGSEGV");
  EXPECT_TRUE(Ends["slow"].TimedOut);
  EXPECT_EQ(Ends["slow"].Signal, SIGKILL);
  EXPECT_EQ(DescribeJobEnd(Ends["slow"], 600), "партия не закончилась за 600 с");
  EXPECT_EQ(DescribeJobEnd(Ends["slow"], 0.5), "партия не закончилась за 0.5 с");
  EXPECT_EQ(Ends["missing"].ExitCode, 127);
  EXPECT_EQ(Runs["again"], 2);
  EXPECT_GE(Ticks, 1);
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace zv
