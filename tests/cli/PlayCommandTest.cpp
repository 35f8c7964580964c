// zuviran-cli play: a game on the engine with its log written and its standings printed,
// and the refusals of bad options and players.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "log/Log.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string InFolder(const char* Variable, const std::string& Name) {
  return (fs::path(std::getenv(Variable)) / (Name + ".so")).string();
}

class PlayCommandTest : public ::testing::Test {
 protected:
  ~PlayCommandTest() override { fs::remove(LogFile); }

  int Play(std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"zuviran-cli", "play", "--log", LogFile.string()});
    std::vector<const char*> Argv;
    for (const std::string& a : Args) Argv.push_back(a.c_str());
    Out.str("");
    Err.str("");
    return RunCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err);
  }

  fs::path LogFile =
      fs::temp_directory_path() / ("zuviran-play-" + std::to_string(getpid()) + ".log");
  std::ostringstream Out, Err;
};

TEST_F(PlayCommandTest, PlaysWritesTheLogAndPrintsTheStandings) {
  const std::string Forager = InFolder("ZUVIRAN_BIN", "forager");
  const std::string Walker = InFolder("ZUVIRAN_BIN", "walker");
  ASSERT_EQ(Play({"--size", "11", "--ants", "5", "--turns", "60", "--json", Walker, Forager}), 0)
      << Err.str();
  const auto Doc = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Doc["turns"], 60);
  ASSERT_EQ(Doc["standings"].size(), 2u);
  EXPECT_EQ(Doc["standings"][0]["hill"], 1);  // the forager
  EXPECT_EQ(Doc["standings"][0]["place"], 1);
  EXPECT_EQ(Doc["standings"][0]["name"], "forager Фуражир");
  EXPECT_GT(Doc["standings"][0]["food"], Doc["standings"][1]["food"]);
  TLog Saved;
  Saved.LoadFromFile(LogFile.string());
  EXPECT_EQ(Saved.TurnCount(), 61);

  // The table form names the same standings.
  ASSERT_EQ(Play({"--size", "11", "--ants", "5", "--turns", "60", Walker, Forager}), 0);
  EXPECT_NE(Out.str().find("Сыграно ходов: 60"), std::string::npos) << Out.str();
  EXPECT_NE(Out.str().find("forager Фуражир"), std::string::npos);
}

TEST_F(PlayCommandTest, BadOptionsAndPlayersExitWithTwo) {
  const std::string Walker = InFolder("ZUVIRAN_BIN", "walker");
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"--size", "30"}, "Размер игрового поля должен быть нечётным."},
      {{"--size", "101"}, "Размер игрового поля должен быть от 3 до 99."},
      {{"--ants", "0"}, "Муравьёв в муравейнике должно быть от 1 до 50."},
      {{"--turns", "10001"}, "Продолжительность игры должна быть от 1 до 10000."},
      {{Walker, Walker, Walker, Walker, Walker}, "Игроков не может быть более четырёх."},
      {{"--size", "x"}, "Ошибка в командной строке"},
      {{"/nonexistent/player.so"}, "Не удалось загрузить модуль игрока /nonexistent/player.so."},
      {{InFolder("ZUVIRAN_TEST_PLAYERS", "no_action")}, "Не найдена функция GetAction."},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Play(c.Args), 2);
    EXPECT_NE(Err.str().find(c.Message), std::string::npos) << Err.str();
    EXPECT_TRUE(Out.str().empty());
  }
}

TEST_F(PlayCommandTest, GameStoppedByAnErrorKeepsItsLogAndExitsWithOne) {
  ASSERT_EQ(Play({"--size", "5", InFolder("ZUVIRAN_TEST_PLAYERS", "action_code10")}), 1);
  EXPECT_NE(Err.str().find("Неизвестное действие 10"), std::string::npos) << Err.str();
  TLog Saved;
  Saved.LoadFromFile(LogFile.string());
  EXPECT_EQ(Saved.TurnCount(), 2);
  EXPECT_EQ(Saved.GetEvent(Saved.EventCount() - 1)->ToText().substr(0, 4), "S 0 ");
}

}  // namespace
}  // namespace zv
