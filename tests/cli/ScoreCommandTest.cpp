// zuviran-cli score: the standings of a saved log, complete or not.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "log/GzipFile.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Hill 0 "a" at (0, 0) with 2 food, hill 1 (its name not UTF-8, as a player's GetName may
// give it) at (4, 4) with 5; in turn 2 an ant of hill 0 picks up one unit from its hill.
const char* const kGame =
    "InitMap 5\r\nAddFood 0 0 2\r\nAddFood 4 4 5\r\nAddHill 0 0 \"a\"\r\n"
    "AddHill 4 4 \"\xFF\xFE\xC3(name\"\r\nEndTurn\r\nEndTurn\r\nAddAnt 0 0 0\r\nG 0\r\n"
    "EndTurn\r\n";
// That name as every view shows it.
const char* const kShownName = "\uFFFD\uFFFD\uFFFD(name";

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
  EXPECT_EQ(Doc["standings"][0]["name"], kShownName);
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
  EXPECT_NE(Out.str().find(std::string("5                  ") + kShownName + "\n"),
            std::string::npos)
      << Out.str();
}

TEST_F(ScoreCommandTest, ALogCutShortInItsSetUpGivesTheSetUpsStandings) {
  // No end of turn at all: every event belongs to the set-up, as render and html draw it.
  ASSERT_EQ(Score("InitMap 5\r\nAddFood 0 0 2\r\nAddHill 0 0 \"a\"\r\n"), 0) << Err.str();
  const auto Doc = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Doc["turns"], 0);
  ASSERT_EQ(Doc["standings"].size(), 1u);
  EXPECT_EQ(Doc["standings"][0]["food"], 2);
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

// The standings show the four colonies a game can have, ranked among themselves, and say
// once that the log holds more.
TEST_F(ScoreCommandTest, TheStandingsShowAtMostFourColoniesAndSaySo) {
  for (const int Hills : {4, 5, 20000}) {
    SCOPED_TRACE(Hills);
    // Hill i has i units of food: the later hills would lead.
    std::string Text = "InitMap 200\r\n";
    for (int i = 0; i < Hills; ++i) {
      const std::string Cell = std::to_string(i % 200) + " " + std::to_string(i / 200);
      Text += "AddFood " + Cell + " " + std::to_string(i) + "\r\nAddHill " + Cell + " \"h" +
              std::to_string(i) + "\"\r\n";
    }
    ASSERT_EQ(Score(Text + "EndTurn\r\nEndGame\r\n"), 0) << Err.str();
    const auto Doc = nlohmann::json::parse(Out.str());
    ASSERT_EQ(Doc["standings"].size(), 4u);
    for (size_t Row = 0; Row < 4; ++Row) {
      EXPECT_EQ(Doc["standings"][Row]["place"], Row + 1);
      EXPECT_EQ(Doc["standings"][Row]["hill"], 3 - Row);
    }
    const std::string More = "В логе муравейников: " + std::to_string(Hills) + ", а в игре их";
    EXPECT_EQ(Doc.value("note", "").find(More) != std::string::npos, Hills > 4) << Doc.dump();
    ASSERT_EQ(Score(Text + "EndTurn\r\nEndGame\r\n", false), 0);
    const size_t At = Out.str().find(More);
    EXPECT_EQ(At != std::string::npos, Hills > 4) << Out.str();
    if (At != std::string::npos) {
      EXPECT_EQ(Out.str().find(More, At + 1), std::string::npos);
    }
  }
}

// An empty file loads as an empty log, and every command that reads a log refuses it with
// the same message and exit code.
TEST_F(ScoreCommandTest, AnEmptyLogIsRefusedAlikeByEveryCommand) {
  std::ofstream(File, std::ios::binary) << "";
  const std::string Path = File.string();
  const std::string Picture = Path + ".png", Page = Path + ".html";
  const std::vector<std::vector<std::string>> Commands = {
      {"score", Path},
      {"score", Path, "--json"},
      {"render", Path, "-o", Picture},
      {"html", Path, "-o", Page},
      {"verify", Path, "/p/a.so"},
      {"diff", Path, Path},
  };
  const std::string Said = "Лог \"" + Path + "\" пуст: в нём нет ни одного события.";
  for (const auto& Args : Commands) {
    SCOPED_TRACE(Args[0] + (Args.size() > 2 ? " " + Args[2] : ""));
    Out.str("");
    Err.str("");
    EXPECT_EQ(RunCli(Args, Out, Err), 1);
    if (Args.back() == "--json")
      EXPECT_EQ(nlohmann::json::parse(Out.str())["error"], Said);
    else  // said once, after what diff says of which log it could not load
      EXPECT_TRUE(Err.str().size() >= Said.size() + 1 &&
                  Err.str().compare(Err.str().size() - Said.size() - 1, std::string::npos,
                                    Said + "\n") == 0 &&
                  Err.str().find(Said) == Err.str().rfind(Said))
          << Err.str();
    EXPECT_FALSE(fs::exists(Picture));
    EXPECT_FALSE(fs::exists(Page));
  }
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
