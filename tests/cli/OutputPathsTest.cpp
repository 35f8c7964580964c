// The files a command writes: an output that is one of the command's inputs (under any
// name) or another of its outputs, or that cannot be written where it is, is refused
// before anything is written; a whole file that fails half-way leaves the old one.
// Each case runs zuviran-cli itself, as a user does.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "sim/GameMeta.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Whether this build has Command: a build without Qt has no pictures and no pages.
bool HaveCommand(const std::string& Command) {
#ifndef ZUVIRAN_HAVE_DRAW
  if (Command == "render") return false;
#endif
#ifndef ZUVIRAN_HAVE_WEB
  if (Command == "html" || Command == "report") return false;
#endif
  return !Command.empty();
}

class OutputPathsTest : public TTestFolder {
 protected:
  OutputPathsTest() : TTestFolder("zuviran-outputs-") {}

  void SetUp() override {
    TTestFolder::SetUp();
    // A game of two players, its log and its sidecar: the inputs the cases guard.
    const test::TProgramResult Played =
        Cli({"play", "--size", "7", "--turns", "5", "--log", PathOf("c1.log"), Walker, Walker});
    ASSERT_EQ(Played.ExitCode, 0) << Played.All();
    Sidecar = TGameMeta::FoundFor(PathOf("c1.log"));
    ASSERT_FALSE(Sidecar.empty());
    fs::copy_file(Walker, PathOf("mine.so"));
  }

  static test::TProgramResult Cli(std::vector<std::string> Args,
                                  const std::string& FileSizeLimit = {}) {
    Args.insert(Args.begin(), (fs::path(std::getenv("ZUVIRAN_BIN")) / "zuviran-cli").string());
    // The file size limit stands in for a disk that fills up part-way through a write.
    if (!FileSizeLimit.empty()) Args.insert(Args.begin(), {"prlimit", "--fsize=" + FileSizeLimit});
    return test::RunProgram(Args, {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, {}});
  }

  // The names in the folder, so that a case sees what it left behind.
  std::set<std::string> Names() const {
    std::set<std::string> Result;
    for (const auto& Entry : fs::directory_iterator(Dir_))
      Result.insert(Entry.path().filename().string());
    return Result;
  }

  const std::string Walker = test::SamplePlayerPath("walker");
  std::string Sidecar;
};

TEST_F(OutputPathsTest, AnOutputThatIsAnInputOrAnotherOutputIsRefused) {
  fs::create_symlink(PathOf("c1.log"), PathOf("link.png"));
  fs::create_hard_link(PathOf("c1.log"), PathOf("hard.html"));
  const std::string Library = PathOf("mine.so");
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    std::string Kept;    // the input that must stay as it was
    std::string Output;  // what the message names first
    std::string Other;   // and second
  } Cases[] = {
      {"render over its log",
       {"render", PathOf("c1.log"), "-o", PathOf("c1.log")},
       PathOf("c1.log"),
       PathOf("c1.log"),
       PathOf("c1.log")},
      {"html over its log",
       {"html", PathOf("c1.log"), "-o", PathOf("c1.log")},
       PathOf("c1.log"),
       PathOf("c1.log"),
       PathOf("c1.log")},
      {"render over the log's sidecar",
       {"render", PathOf("c1.log"), "-o", Sidecar},
       Sidecar,
       Sidecar,
       Sidecar},
      {"render through a symbolic link to its log",
       {"render", PathOf("c1.log"), "-o", PathOf("link.png")},
       PathOf("c1.log"),
       PathOf("link.png"),
       PathOf("c1.log")},
      {"html to a hard link of its log",
       {"html", PathOf("c1.log"), "-o", PathOf("hard.html")},
       PathOf("c1.log"),
       PathOf("hard.html"),
       PathOf("c1.log")},
      {"play with its result file as its log",
       {"play", "--turns", "3", "--log", PathOf("c1.log"), "--result", PathOf("c1.log"), Walker},
       PathOf("c1.log"),
       PathOf("c1.log"),
       PathOf("c1.log")},
      {"play with a player library as its log",
       {"play", "--turns", "3", "--log", Library, Library, Walker},
       Library,
       Library,
       Library},
      {"play with a player library as its result file",
       {"play", "--turns", "3", "--log", PathOf("g.log"), "--result", Library, Library},
       Library,
       Library,
       Library},
      {"report through a link to a game's log",
       {"report", PathOf("tour")},
       PathOf("tour/logs/0001.log"),
       PathOf("tour/html/0001.html"),
       PathOf("tour/logs/0001.log")},
      {"play with its result file a link to where its log goes",
       {"play", "--turns", "3", "--log", PathOf("new.log"), "--result", PathOf("ahead.json"),
        Walker},
       PathOf("c1.log"),
       PathOf("new.log"),
       PathOf("ahead.json")},
      {"play with a player library as a player's output file",
       {"play", "--turns", "3", "--log", PathOf("mine"), Library},
       Library,
       PathOf("mine.0.out"),
       Library},
  };
  // The player's output file of its case is the library itself under another name.
  fs::create_symlink(Library, PathOf("mine.0.out"));
  fs::create_symlink(PathOf("new.log"), PathOf("ahead.json"));  // not there yet
  // A tournament's folder whose page of game 0001 is a link to that game's log.
  for (const char* Folder : {"tour/results", "tour/logs", "tour/html"})
    fs::create_directories(PathOf(Folder));
  Write("tour/standings.json", "{}\n");
  Write("tour/results/0001.json", "{}\n");
  fs::copy_file(PathOf("c1.log"), PathOf("tour/logs/0001.log"));
  fs::create_symlink(PathOf("tour/logs/0001.log"), PathOf("tour/html/0001.html"));
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    if (!HaveCommand(c.Args.front())) continue;
    const std::string Before = Read(c.Kept);
    const std::set<std::string> Files = Names();
    const test::TProgramResult Run = Cli(c.Args);
    EXPECT_EQ(Run.ExitCode, 2) << Run.All();
    EXPECT_NE(Run.Errors.find("\"" + c.Output + "\""), std::string::npos) << Run.Errors;
    const size_t Second = Run.Errors.find("\"" + c.Other + "\"", Run.Errors.find(c.Output) + 1);
    EXPECT_NE(Second, std::string::npos) << Run.Errors;
    EXPECT_EQ(Read(c.Kept), Before);
    EXPECT_EQ(Names(), Files);  // nothing written beside it either
  }
}

// --log naming a folder or a file in a folder that does not exist is refused before the
// game, naming the log; nothing is left behind.
TEST_F(OutputPathsTest, ALogWhereNoneCanBeWrittenIsRefusedBeforeTheGame) {
  fs::create_directories(PathOf("folder"));
  const struct {
    const char* Name;
    std::string Log;
    const char* Why;
  } Cases[] = {
      {"a folder", PathOf("folder"), "это папка"},
      {"a folder that does not exist", PathOf("nodir/sub/g.log"), "нет."},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const std::set<std::string> Files = Names();
    const test::TProgramResult Run =
        Cli({"play", "--turns", "3", "--json", "--log", c.Log, Walker});
    EXPECT_EQ(Run.ExitCode, 2) << Run.All();
    EXPECT_NE(Run.Errors.find("\"" + c.Log + "\""), std::string::npos) << Run.Errors;
    EXPECT_NE(Run.Errors.find(c.Why), std::string::npos) << Run.Errors;
    EXPECT_EQ(nlohmann::json::parse(Run.Output, nullptr, false).value("exit", 0), 2) << Run.Output;
    EXPECT_EQ(Names(), Files);
    EXPECT_TRUE(fs::is_empty(PathOf("folder")));
  }
}

// A whole file whose writing fails part-way (the disk full, here a file size limit) leaves
// the file it was to replace as it was, and no piece of itself beside it.
TEST_F(OutputPathsTest, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    std::string Output;
  } Cases[] = {
      {"picture",
       {"render", PathOf("c1.log"), "--cell-size", "32", "-o", PathOf("old.png")},
       PathOf("old.png")},
      {"animation",
       {"render", PathOf("c1.log"), "--cell-size", "32", "--gif", PathOf("old.gif")},
       PathOf("old.gif")},
      {"page", {"html", PathOf("c1.log"), "-o", PathOf("old.html")}, PathOf("old.html")},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    if (!HaveCommand(c.Args.front())) continue;
    const std::string Old = Write(fs::path(c.Output).filename().string(), "the old file\n");
    const std::set<std::string> Files = Names();
    // Each output is larger than this; the messages on stderr (a file too) are not.
    const test::TProgramResult Run = Cli(c.Args, "1024");
    EXPECT_EQ(Run.ExitCode, 1) << Run.All();
    EXPECT_NE(Run.Errors.find("\"" + c.Output + "\""), std::string::npos) << Run.Errors;
    EXPECT_EQ(Read(Old), "the old file\n");
    EXPECT_EQ(Names(), Files);
    // Without the limit the same command replaces it.
    EXPECT_EQ(Cli(c.Args).ExitCode, 0);
    EXPECT_NE(Read(Old), "the old file\n");
    EXPECT_EQ(Names(), Files);
  }
}

}  // namespace
}  // namespace zv
