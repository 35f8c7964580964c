// zuviran-cli score: the standings of a saved log, complete or not.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/Command.h"
#include "log/GzipFile.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Hill 0 "a" at (0, 0) with 2 food, hill 1 (named in Windows-1251) at (4, 4) with 5; in
// turn 2 an ant of hill 0 picks up one unit from its hill.
const char* const kGame =
    "InitMap 5\r\nAddFood 0 0 2\r\nAddFood 4 4 5\r\nAddHill 0 0 \"a\"\r\n"
    "AddHill 4 4 \"\xC1\xEE\xE1\"\r\nEndTurn\r\nEndTurn\r\nAddAnt 0 0 0\r\nG 0\r\nEndTurn\r\n";

class ScoreCommandTest : public ::testing::Test {
 protected:
  ~ScoreCommandTest() override { fs::remove(File); }

  int Score(const std::string& Text, bool Json = true) {
    std::ofstream(File, std::ios::binary) << Text;
    const std::string Path = File.string();
    const char* Argv[] = {"zuviran-cli", "score", Path.c_str(), Json ? "--json" : nullptr};
    Out.str("");
    Err.str("");
    return RunCli(Json ? 4 : 3, Argv, Out, Err);
  }

  fs::path File =
      fs::temp_directory_path() / ("zuviran-score-" + std::to_string(getpid()) + ".log");
  std::ostringstream Out, Err;
};

TEST_F(ScoreCommandTest, ACompleteLogGivesTheFinalStandings) {
  ASSERT_EQ(Score(std::string(kGame) + "EndGame\r\n"), 0) << Err.str();
  const auto Doc = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Doc["turns"], 3);
  ASSERT_EQ(Doc["standings"].size(), 2u);
  EXPECT_EQ(Doc["standings"][0]["name"], "Боб");
  EXPECT_EQ(Doc["standings"][0]["food"], 5);
  EXPECT_EQ(Doc["standings"][1]["name"], "a");
  EXPECT_EQ(Doc["standings"][1]["food"], 1);
  EXPECT_FALSE(Doc.contains("note"));
}

TEST_F(ScoreCommandTest, AnIncompleteLogGivesItsLastCompleteTurnWithANote) {
  // The unfinished fourth turn puts the food back; it is not counted.
  ASSERT_EQ(Score(std::string(kGame) + "P 0\r\n"), 0) << Err.str();
  const auto Doc = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Doc["turns"], 3);
  EXPECT_EQ(Doc["standings"][1]["food"], 1);
  EXPECT_NE(Doc.value("note", "").find("Игра не закончена"), std::string::npos);
  ASSERT_EQ(Score(std::string(kGame) + "P 0\r\n", false), 0);
  EXPECT_NE(Out.str().find("Игра не закончена"), std::string::npos);
  EXPECT_NE(Out.str().find("Боб"), std::string::npos);
}

TEST_F(ScoreCommandTest, ALogThatDoesNotLoadIsReported) {
  EXPECT_EQ(Score("InitMap 5\r\nAddFood 1 1\r\n"), 1);
  EXPECT_EQ(Err.str().rfind("Ошибка при загрузке лога в строке 2 <AddFood 1 1>.", 0), 0u);
  // Under --json the failure is the one object on stdout.
  const auto Doc = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Doc["exit"], 1);
  EXPECT_EQ(Doc["error"].get<std::string>().rfind("Ошибка при загрузке лога в строке 2", 0), 0u);
  fs::remove(File);
  const std::string Path = File.string();
  const char* Argv[] = {"zuviran-cli", "score", Path.c_str()};
  EXPECT_EQ(RunCli(3, Argv, Out, Err), 1);
}

TEST_F(ScoreCommandTest, AnEmptyLogHasNoHills) {
  ASSERT_EQ(Score(""), 0);
  const auto Doc = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Doc["turns"], 0);
  EXPECT_TRUE(Doc["standings"].empty());
}

TEST_F(ScoreCommandTest, PerTurnGivesTheFoodOnEveryHillAtEveryTurn) {
  std::ofstream(File, std::ios::binary) << kGame << "EndGame\r\n";
  const std::string Path = File.string();
  const char* Argv[] = {"zuviran-cli", "score", Path.c_str(), "--json", "--per-turn"};
  ASSERT_EQ(RunCli(5, Argv, Out, Err), 0) << Err.str();
  const auto Doc = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Doc["turns"], 3);
  EXPECT_EQ(Doc["standings"].size(), 2u);
  // Turns 0 to 3: the ant of hill 0 picks one unit up from its hill in turn 3.
  EXPECT_EQ(Doc["per_turn"], nlohmann::json::parse("[[2, 5], [2, 5], [2, 5], [1, 5]]"));
  // Without JSON, one line per turn after the standings.
  const char* Plain[] = {"zuviran-cli", "score", Path.c_str(), "--per-turn"};
  Out.str("");
  ASSERT_EQ(RunCli(4, Plain, Out, Err), 0) << Err.str();
  EXPECT_NE(Out.str().find("0: 2 5\n1: 2 5\n2: 2 5\n3: 1 5\n"), std::string::npos) << Out.str();
  // Without the flag, nothing of it.
  EXPECT_EQ(Score(std::string(kGame) + "EndGame\r\n"), 0);
  EXPECT_FALSE(nlohmann::json::parse(Out.str()).contains("per_turn"));
}

TEST_F(ScoreCommandTest, TheSidecarBesideTheLogGivesTheFailedCalls) {
  const std::string Game = std::string(kGame) + "EndGame\r\n";
  const fs::path Meta = File.string() + ".meta";
  std::ofstream(Meta, std::ios::binary)
      << "{\"format\": 1, \"players\": [{\"file\": \"a.so\", \"name\": \"a\"}, "
         "{\"file\": \"b.so\", \"name\": \"b\"}], \"size\": 5, \"ants\": 1, \"turns\": 3, \"map\": "
         "\"fractal\"}\n"
         "{\"kind\": \"fault\", \"turn\": 2, \"hill\": 1, \"ant\": 0, \"cause\": \"fault\", "
         "\"detail\": \"SIGSEGV\"}\n"
         "{\"kind\": \"fault\", \"turn\": 3, \"hill\": 1, \"ant\": 0, \"cause\": \"timeout\", "
         "\"detail\": \"превышено время хода\"}\n";
  ASSERT_EQ(Score(Game), 0) << Err.str();
  EXPECT_EQ(Err.str(), "");
  auto Doc = nlohmann::json::parse(Out.str());
  // Hill 1 leads; its player failed two calls. The sidecar keeps no usage figures.
  EXPECT_EQ(Doc["standings"][0]["hill"], 1);
  EXPECT_EQ(Doc["standings"][0]["faults"]["fault"], 1);
  EXPECT_EQ(Doc["standings"][0]["faults"]["timeout"], 1);
  EXPECT_EQ(Doc["standings"][1]["faults"]["fault"], 0);
  EXPECT_FALSE(Doc["standings"][0].contains("cpu_ms"));
  ASSERT_EQ(Score(Game, false), 0);
  EXPECT_NE(Out.str().find("Сбои"), std::string::npos) << Out.str();

  // Cut short inside its last line, the sidecar still gives the failures of its complete
  // lines, and says once that it was cut.
  std::ostringstream Reading;
  Reading << std::ifstream(Meta, std::ios::binary).rdbuf();
  const std::string Sidecar = Reading.str();
  std::ofstream(Meta, std::ios::binary) << Sidecar.substr(0, Sidecar.size() - 30);
  ASSERT_EQ(Score(Game), 0) << Err.str();
  Doc = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Doc["standings"][0]["faults"]["fault"], 1);
  EXPECT_EQ(Doc["standings"][0]["faults"]["timeout"], 0);
  const std::string Said = "Файл сведений об игре \"" + Meta.string() + "\" обрывается";
  EXPECT_EQ(Err.str().find(Said), 0u) << Err.str();
  EXPECT_EQ(Err.str().find(Said, 1), std::string::npos) << Err.str();
  std::ofstream(Meta, std::ios::binary) << Sidecar;

  // A tournament's compressed log keeps its sidecar under the plain log's name.
  const fs::path Packed = File.string() + ".gz";
  std::ofstream(File, std::ios::binary) << Game;
  CompressFile(File.string(), Packed.string());
  const std::string PackedPath = Packed.string();
  const char* Argv[] = {"zuviran-cli", "score", PackedPath.c_str(), "--json"};
  Out.str("");
  ASSERT_EQ(RunCli(4, Argv, Out, Err), 0) << Err.str();
  Doc = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Doc["standings"][0]["faults"]["timeout"], 1);
  fs::remove(Packed);

  // A sidecar that does not read is said, and the standings come without it.
  std::ofstream(Meta, std::ios::binary) << "not json\n";
  ASSERT_EQ(Score(Game), 0);
  EXPECT_NE(Err.str().find("Сведения об игре не прочитаны"), std::string::npos) << Err.str();
  EXPECT_FALSE(nlohmann::json::parse(Out.str())["standings"][0].contains("faults"));
  fs::remove(Meta);
}

}  // namespace
}  // namespace zv
