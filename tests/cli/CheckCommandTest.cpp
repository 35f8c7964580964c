// zuviran-cli check: the table of checks per file and the exit code, 0 when every file
// passes and 3 otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Runs the check command inside the test process and reads its exit code and two string streams.
// Check puts the program name, the command and a limit of 40 turns before a test's own arguments
// and empties both streams, so a test sees the output of its last call alone. The cases go from a
// table of passes, through a faulting and a missing library, to calls refused with 2.
class CheckCommandTest : public ::testing::Test {
 protected:
  int Check(std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"zuviran-cli", "check", "--turns", "40"});
    std::vector<const char*> Argv;
    // The pointers lead into the strings of Args, so they are taken only after the insertion,
    // which can move those strings.
    for (const std::string& a : Args) Argv.push_back(a.c_str());
    Out.str("");
    Err.str("");
    return RunCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err);
  }
  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  std::ostringstream Out, Err;
};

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
  // Only the end of the row is compared, since its start holds the library's name. The length is
  // counted in bytes, as substr does, and a Cyrillic letter takes two.
  EXPECT_EQ(
      Row.substr(Row.size() - std::string("да          да       да        да      да").size()),
      "да          да       да        да      да");
  EXPECT_NE(Out.str().find("Все проверки пройдены.\n"), std::string::npos);
}

TEST_F(CheckCommandTest, AFaultingPlayerFailsAndIsExplained) {
  const std::string Segv = test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "action_segv");
  EXPECT_EQ(Check({"--walker", Walker, Walker, Segv, "/nonexistent/p.so"}), 3);
  const std::string Text = Out.str();
  EXPECT_NE(Text.find(Segv + ": Партии: место 1: сбоев вызова "), std::string::npos) << Text;
  EXPECT_NE(Text.find("/nonexistent/p.so: Библиотека: файл не открывается.\n"), std::string::npos)
      << Text;
  // Walker passes while the faulting player and the missing file fail, which gives two of three.
  EXPECT_NE(Text.find("Не прошли проверку модулей: 2 из 3.\n"), std::string::npos) << Text;
}

TEST_F(CheckCommandTest, BadUsage) {
  EXPECT_EQ(Check({"--walker", "/nonexistent/walker.so", Walker}), 2);
  EXPECT_NE(Err.str().find("Не найден соперник для проверочных партий"), std::string::npos);
  EXPECT_EQ(Check({"--call-timeout", "0", Walker}), 2);
  EXPECT_NE(Err.str().find("Время на вызов игрока должно быть не меньше 1 мс."), std::string::npos);
}

}  // namespace
}  // namespace zv
