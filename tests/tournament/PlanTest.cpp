// The plan's command lines: every word comes back out of a POSIX shell as it went in,
// whatever it holds, and a word that cannot stand on one line is refused.
#include "tournament/Plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/ZuviranException.h"

namespace zv {
namespace {

// What /bin/sh makes of Line: each word it passes to printf, one per line.
std::string ThroughShell(const std::string& Line) {
  const std::string Command = "printf '%s\\n' " + Line.substr(Line.find(' ') + 1);
  std::FILE* Pipe = popen(Command.c_str(), "r");
  std::string Text;
  char Buffer[256];
  size_t Read;
  while ((Read = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Text.append(Buffer, Read);
  pclose(Pipe);
  return Text;
}

TEST(PlanTest, WordsSurviveTheShell) {
  const std::vector<std::string> Words = {"/usr/bin/zuviran-cli",
                                          "play",
                                          "--size",
                                          "31",
                                          "/tmp/with space/p.so",
                                          "it's",
                                          "$(touch /tmp/zuviran-pwned)",
                                          "`id`",
                                          "a;b|c&d",
                                          "*",
                                          "~",
                                          "",
                                          "\"q\"",
                                          "\\",
                                          "ümlaut/Фуражир.so",
                                          "--map",
                                          "random:18446744073709551615"};
  const std::string Line = JobLine(Words);
  std::string Expected;
  for (size_t i = 1; i < Words.size(); ++i) Expected += Words[i] + "\n";
  EXPECT_EQ(ThroughShell(Line), Expected) << Line;
  EXPECT_EQ(ShellQuote("/plain/path-1.so"), "/plain/path-1.so");
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuote(""), "''");
}

TEST(PlanTest, LineBreaksAreRefused) {
  for (const std::string& Bad :
       {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
    EXPECT_THROW(JobLine({"zuviran-cli", Bad}), Exception);
  }
}

TEST(PlanTest, SbatchArrayHasOneTaskALineAndALimit) {
  const std::string Script = SbatchScript("/d/jobs.txt", 48, 6, "/d/logs");
  EXPECT_NE(Script.find("#SBATCH --array=1-48%6\n"), std::string::npos) << Script;
  EXPECT_NE(Script.find("#SBATCH --output=/d/logs/slurm-%A_%a.out\n"), std::string::npos);
  EXPECT_EQ(Script.rfind("#!/bin/bash\n", 0), 0u);
  // A folder that would need quoting in an #SBATCH line leaves Slurm's default output.
  EXPECT_EQ(SbatchScript("/d d/jobs.txt", 2, 1, "/d d/logs").find("--output"), std::string::npos);
  EXPECT_NE(SbatchScript("/d d/jobs.txt", 2, 1, "/d d/logs").find("jobs='/d d/jobs.txt'"),
            std::string::npos);
}

}  // namespace
}  // namespace zv
