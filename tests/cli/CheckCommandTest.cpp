// zuviran-cli check: the table of checks per file and the exit code, 0 when every file
// passes and 3 otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "support/RunProgram.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Calls the command inside the test process with string streams in place of stdout and stderr; the
// last test alone starts the real program.
class CheckCommandTest : public ::testing::Test {
 protected:
  // Puts the program name, the command and a short game of 40 turns before the test's own
  // arguments and returns the exit code.
  int Check(std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"zuviran-cli", "check", "--turns", "40"});
    // The pointers lead into the strings of Args, so Args must not change once this is filled.
    std::vector<const char*> Argv;
    for (const std::string& a : Args) Argv.push_back(a.c_str());
    // Emptied before each call, so a test that calls Check twice reads only the last output.
    Out.str("");
    Err.str("");
    return RunCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err);
  }
  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  std::ostringstream Out, Err;
};

// Walker is both the opponent and one of the files checked, which has to be allowed.
TEST_F(CheckCommandTest, TheSamplesPass) {
  ASSERT_EQ(Check({"--walker", Walker, test::PlayerIn("ZUVIRAN_BIN", "forager"),
                   test::PlayerIn("ZUVIRAN_BIN", "raider"), Walker}),
            0)
      << Out.str() << Err.str();
  std::istringstream Lines(Out.str());
  std::string Header, Row;
  std::getline(Lines, Header);
  EXPECT_NE(Header.find("Библиотека  Функции  Загрузка  Партии  Повтор"), std::string::npos)
      << Header;
  std::getline(Lines, Row);
  EXPECT_NE(Row.find("forager.so  "), std::string::npos) << Row;
  // The five answers are compared from the end of the row, so the width of the library column does
  // not matter. A row shorter than the answers would make substr throw.
  EXPECT_EQ(
      Row.substr(Row.size() - std::string("да          да       да        да      да").size()),
      "да          да       да        да      да");
  EXPECT_NE(Out.str().find("Все проверки пройдены.\n"), std::string::npos);
}

// Two of the three files fail, which gives "2 из 3" and exit code 3. A missing file among those to
// be checked is a failed check, while a missing opponent is bad usage and exits with 2.
TEST_F(CheckCommandTest, AFaultingPlayerFailsAndIsExplained) {
  const std::string Segv = test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "action_segv");
  EXPECT_EQ(Check({"--walker", Walker, Walker, Segv, "/nonexistent/p.so"}), 3);
  const std::string Text = Out.str();
  // The text stops before the number of failures, which is not pinned down.
  EXPECT_NE(Text.find(Segv + ": Партии: место 1: сбоев вызова "), std::string::npos) << Text;
  EXPECT_NE(Text.find("/nonexistent/p.so: Библиотека: файл не открывается.\n"), std::string::npos)
      << Text;
  EXPECT_NE(Text.find("Не прошли проверку модулей: 2 из 3.\n"), std::string::npos) << Text;
}

TEST_F(CheckCommandTest, BadUsage) {
  EXPECT_EQ(Check({"--walker", "/nonexistent/walker.so", Walker}), 2);
  EXPECT_NE(Err.str().find("Не найден соперник для проверочных партий"), std::string::npos);
  // Zero is just below the least allowed limit of 1 ms.
  EXPECT_EQ(Check({"--call-timeout", "0", Walker}), 2);
  EXPECT_NE(Err.str().find("Время на вызов игрока должно быть не меньше 1 мс."), std::string::npos);
}

// Bare names are the samples, as play takes them; a bad opponent is a bad option.
TEST_F(CheckCommandTest, PlayersAndTheOpponentAreFoundAsPlayFindsThem) {
  // The README.md case names its file without a path, so the program is run with this folder,
  // where that file lies.
  const fs::path Folder = fs::temp_directory_path() / ("zuviran-check-" + std::to_string(getpid()));
  fs::create_directories(Folder);
  std::ofstream(Folder / "README.md") << "# not a player\n";
  // ZUVIRAN_BIN must be set, since the program is started from there as a separate process.
  const std::string Cli = (fs::path(std::getenv("ZUVIRAN_BIN")) / "zuviran-cli").string();
  const struct {
    const char* Title;
    std::vector<std::string> Args;
    int Exit;
    const char* Told;
  } kCases[] = {
      {"samples by their bare names",
       {"--walker", "walker", "forager"},
       0,
       "Все проверки пройдены."},
      {"a text file as the opponent",
       {"--walker", "README.md", "forager"},
       2,
       "Соперник --walker \""},
      {"a library without GetAction as the opponent",
       {"--walker", test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "no_action"), "forager"},
       2,
       "не годится для проверочных партий: Функции: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Title);
    std::vector<std::string> Args = {Cli, "check", "--turns", "20"};
    Args.insert(Args.end(), c.Args.begin(), c.Args.end());
    const test::TProgramResult r = test::RunProgram(Args, {Folder, {}, {}});
    EXPECT_EQ(r.ExitCode, c.Exit) << r.All();
    // Output and exit code are both checked: an opponent that cannot play must give 2, not the 3
    // of a failed check.
    EXPECT_NE(r.All().find(c.Told), std::string::npos) << r.All();
  }
  fs::remove_all(Folder);
}

}  // namespace
}  // namespace zv
