// The runner of a tournament's games: how each child ended (its exit code, a signal, its
// time run out, a program that cannot run), its standard error in its file, a retry
// pushed from the end of a job, and the processors its children run on.
#include "tournament/Runner.h"

#include <gtest/gtest.h>
#include <sched.h>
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

// The processors a child may run on, as the system lists them ("0-3,5").
std::string ProcessorsOf(const fs::path& File) {
  std::ifstream In(File);
  std::string Line;
  std::getline(In, Line);
  return Line;
}

TEST(RunnerTest, AsManyJobsAsProcessorsRunOneOnEachAndFewerRunAnywhere) {
  cpu_set_t Own;
  CPU_ZERO(&Own);
  ASSERT_EQ(sched_getaffinity(0, sizeof Own, &Own), 0);
  const int Processors = CPU_COUNT(&Own);
  if (Processors < 2) GTEST_SKIP() << "один процессор: партиям нечего делить";
  const fs::path Dir =
      fs::temp_directory_path() / ("zuviran-runner-cpus-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  const std::string Mine = [] {
    std::ifstream In("/proc/self/status");
    std::string Line;
    while (std::getline(In, Line))
      if (Line.rfind("Cpus_allowed_list:", 0) == 0) return Line;
    return std::string();
  }();
  struct TCase {
    const char* Name;
    int Jobs;
    bool OneEach;  // every job on one processor of its own
  };
  const TCase Cases[] = {{"as many jobs as processors", Processors, true},
                         {"more jobs than processors", Processors + 2, true},
                         {"fewer jobs", Processors - 1, false}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::deque<TJob> Queue;
    // Each job holds its place a moment, so that all of them run at once.
    for (int i = 0; i < Case.Jobs; ++i) {
      const fs::path Out = Dir / ("job" + std::to_string(i));
      Queue.push_back(
          {std::to_string(i),
           {"/bin/sh", "-c",
            "grep Cpus_allowed_list: /proc/self/status > " + Out.string() + "; sleep 0.2"},
           (Dir / "err").string()});
    }
    RunJobs(
        Queue, Case.Jobs, 0, [](const TJob&, const TJobEnd&, std::deque<TJob>&) {}, [] {});
    std::map<std::string, int> Seen;
    for (int i = 0; i < Case.Jobs; ++i) ++Seen[ProcessorsOf(Dir / ("job" + std::to_string(i)))];
    if (!Case.OneEach) {
      EXPECT_EQ(Seen, (std::map<std::string, int>{{Mine, Case.Jobs}}));
      continue;
    }
    // One processor each, every processor used, none by more jobs than its share.
    EXPECT_EQ(static_cast<int>(Seen.size()), Processors);
    for (const auto& [Line, Count] : Seen) {
      EXPECT_EQ(Line.find_first_of(",-"), std::string::npos) << Line;
      EXPECT_LE(Count, (Case.Jobs + Processors - 1) / Processors) << Line;
    }
  }
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace zv
