// The player guide (players/README.md) says only what is true: its C blocks compile, its
// players build and score against walker on the default map, the first one in under 40
// lines, its Python player plays as the first C player does, its CMake block builds with
// the kit, its shell blocks run as written, and its picture of the map of size 9 is the
// map the engine lays out.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;
using test::TRunOptions;

struct TBlock {
  std::string Info;  // the fence's info string: c, cmake, sh, text
  std::string Text;
  int Line = 0;  // where the block starts in the guide
};

std::vector<TBlock> GuideBlocks() {
  std::ifstream Guide(fs::path(std::getenv("ZUVIRAN_SOURCE")) / "players/README.md");
  std::vector<TBlock> Blocks;
  bool Inside = false;
  int Number = 0;
  for (std::string Line; std::getline(Guide, Line);) {
    ++Number;
    if (Line.rfind("```", 0) == 0) {
      if (!Inside) Blocks.push_back({Line.substr(3), "", Number});
      Inside = !Inside;
    } else if (Inside) {
      Blocks.back().Text += Line + "\n";
    }
  }
  return Blocks;
}

std::string Bin() {
  return std::getenv("ZUVIRAN_BIN");
}

fs::path Include() {
  return fs::path(std::getenv("ZUVIRAN_SOURCE")) / "players/include";
}

int LineCount(const std::string& Text) {
  int Count = 0;
  for (char c : Text) Count += c == '\n';
  return Count;
}

class PlayerGuideTest : public ::testing::Test {
 protected:
  PlayerGuideTest() { fs::create_directories(Work); }
  ~PlayerGuideTest() override { fs::remove_all(Work); }

  // Builds Source as a player library Name.so in Work with strict warnings.
  fs::path BuildPlayer(const std::string& Name, const std::string& Source) {
    std::ofstream(Work / (Name + ".c")) << Source;
    const fs::path Library = Work / (Name + ".so");
    const auto Built =
        RunProgram({"cc", "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-shared",
                    "-fPIC", "-fvisibility=hidden", "-I", Include().string(),
                    (Work / (Name + ".c")).string(), "-o", Library.string()});
    EXPECT_EQ(Built.ExitCode, 0) << Built.All();
    return Library;
  }

  // The food on the hill of seat 1 after a default game of Players.
  int SeatOneFood(const std::vector<std::string>& Players) {
    std::vector<std::string> Args = {Bin() + "/zuviran-cli", "play", "--json", "--log",
                                     (Work / "guide.log").string()};
    Args.insert(Args.end(), Players.begin(), Players.end());
    const auto Played = RunProgram(Args);
    EXPECT_EQ(Played.ExitCode, 0) << Played.All();
    if (Played.ExitCode != 0) return -1;
    const auto Doc = nlohmann::json::parse(Played.Output);
    for (const auto& Entry : Doc["standings"])
      if (Entry["hill"] == 0) return Entry["food"];
    return -1;
  }

  fs::path Work = fs::temp_directory_path() / ("zuviran-guide-" + std::to_string(getpid()));
};

TEST_F(PlayerGuideTest, ItsCBlocksCompileAndItsPlayersScoreAgainstWalker) {
  int Players = 0;
  for (const TBlock& Block : GuideBlocks()) {
    if (Block.Info != "c") continue;
    SCOPED_TRACE("players/README.md:" + std::to_string(Block.Line));
    if (Block.Text.find("GetName") == std::string::npos) {
      // A fragment: it must agree with the header.
      std::ofstream(Work / "fragment.c") << "#include \"ZuviranPlayer.h\"\n" << Block.Text;
      const auto Checked = RunProgram({"cc", "-std=c99", "-Wall", "-Werror", "-fsyntax-only", "-I",
                                       Include().string(), (Work / "fragment.c").string()});
      EXPECT_EQ(Checked.ExitCode, 0) << Checked.All();
      continue;
    }
    ++Players;
    const std::string Name = "player" + std::to_string(Players);
    const fs::path Library = BuildPlayer(Name, Block.Text);
    if (Players == 1) {
      EXPECT_LT(LineCount(Block.Text), 40) << "the first player is short";
    }
    EXPECT_GT(SeatOneFood({Library.string()}), 0);
    // "about a hundred units" against walker
    EXPECT_GT(SeatOneFood({Library.string(), "walker"}), 50);
  }
  EXPECT_GE(Players, 1);
}

// The guide's Python player is the first player again: the same game, the same log.
TEST_F(PlayerGuideTest, ItsPythonPlayerPlaysAsTheFirstCPlayer) {
  std::string Player, Script;
  for (const TBlock& Block : GuideBlocks()) {
    if (Block.Info == "c" && Player.empty() && Block.Text.find("GetName") != std::string::npos)
      Player = Block.Text;
    if (Block.Info == "python" && Block.Text.find("def get_action") != std::string::npos)
      Script = Block.Text;
  }
  ASSERT_FALSE(Player.empty());
  ASSERT_FALSE(Script.empty());
  const fs::path Library = BuildPlayer("first", Player);
  std::ofstream(Work / "first.py") << Script;
  std::string Logs[2];
  int Food[2] = {0, 0};
  const std::string Files[2] = {Library.string(), (Work / "first.py").string()};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(Files[i]);
    Food[i] = SeatOneFood({Files[i], "walker"});
    std::ifstream Log(Work / "guide.log", std::ios::binary);
    Logs[i].assign(std::istreambuf_iterator<char>(Log), {});
  }
  EXPECT_GT(Food[1], 50);
  EXPECT_FALSE(Logs[0].empty());
  EXPECT_TRUE(Logs[0] == Logs[1]) << "the Python player plays differently";
}

TEST_F(PlayerGuideTest, ItsCMakeBlockBuildsTheFirstPlayerWithTheKit) {
  std::string Player, CMake;
  for (const TBlock& Block : GuideBlocks()) {
    if (Block.Info == "c" && Player.empty() && Block.Text.find("GetName") != std::string::npos)
      Player = Block.Text;
    if (Block.Info == "cmake") CMake = Block.Text;
  }
  ASSERT_FALSE(Player.empty());
  ASSERT_FALSE(CMake.empty());
  std::ofstream(Work / "first.c") << Player;
  std::ofstream(Work / "CMakeLists.txt") << CMake;
  const fs::path Kit = fs::path(Bin()).parent_path() / "kit";
  const auto Configured = RunProgram({"cmake", "-S", Work.string(), "-B", (Work / "build").string(),
                                      "-G", "Ninja", "-DZuviranPlayer_DIR=" + Kit.string()});
  ASSERT_EQ(Configured.ExitCode, 0) << Configured.All();
  const auto Built = RunProgram({"cmake", "--build", (Work / "build").string()});
  ASSERT_EQ(Built.ExitCode, 0) << Built.All();
  EXPECT_GT(SeatOneFood({(Work / "build/first.so").string(), "walker"}), 0);
}

TEST_F(PlayerGuideTest, ItsShellBlocksRunAsWritten) {
  // In a folder holding the guide's first player as first.c and first.so, with the
  // programs of this build in PATH and its kit known to pkg-config.
  std::string Player;
  for (const TBlock& Block : GuideBlocks())
    if (Block.Info == "c" && Block.Text.find("GetName") != std::string::npos) {
      Player = Block.Text;
      break;
    }
  ASSERT_FALSE(Player.empty());
  BuildPlayer("first", Player);
  TRunOptions Options;
  Options.Folder = Work;
  Options.Setenv = {{"PATH", Bin() + ":" + std::getenv("PATH")},
                    {"PKG_CONFIG_PATH", (fs::path(Bin()).parent_path() / "kit").string()}};
  int Blocks = 0;
  const bool HaveCargo = RunProgram({"cargo", "--version"}).ExitCode == 0;
  for (const TBlock& Block : GuideBlocks()) {
    if (Block.Info != "sh") continue;
    ++Blocks;
    SCOPED_TRACE("players/README.md:" + std::to_string(Block.Line));
    if (!HaveCargo && Block.Text.find("cargo ") != std::string::npos) {
      std::cout << "[  SKIPPED ] players/README.md:" << Block.Line
                << ": no cargo here (tools/install-deps cargo)\n";
      continue;
    }
    const auto Ran = RunProgram({"sh", "-ec", Block.Text}, Options);
    EXPECT_EQ(Ran.ExitCode, 0) << Ran.All();
  }
  EXPECT_GE(Blocks, 3);
  EXPECT_TRUE(fs::is_regular_file(Work / "turn50.png"));
  EXPECT_TRUE(fs::is_regular_file(Work / "myant/build/myant.so"));
}

TEST_F(PlayerGuideTest, ItsMapOfSizeNineIsTheEnginesMap) {
  std::string Picture;
  for (const TBlock& Block : GuideBlocks())
    if (Block.Info == "text" && Block.Text.find("x: 0 1 2") != std::string::npos)
      Picture = Block.Text;
  ASSERT_FALSE(Picture.empty());
  // The guide's cells: a digit is food, A to D the hills of seats 1 to 4.
  std::map<std::pair<int, int>, char> Guide;
  std::istringstream Rows(Picture);
  std::string Row;
  std::getline(Rows, Row);  // the x axis
  for (int y = 0; std::getline(Rows, Row); ++y) {
    const std::string Cells =
        Row.substr(Row.find_first_of("AD.0123456789", Row.find_first_of("0123456789") + 1));
    for (int x = 0; x < 9; ++x) Guide[{x, y}] = Cells.at(static_cast<size_t>(2 * x));
  }
  ASSERT_EQ(Guide.size(), 81u);
  const auto Played =
      RunProgram({Bin() + "/zuviran-cli", "play", "--size", "9", "--turns", "1", "--log",
                  (Work / "map.log").string(), "walker", "walker", "walker", "walker"});
  ASSERT_EQ(Played.ExitCode, 0) << Played.All();
  std::map<std::pair<int, int>, char> Engine;
  for (int x = 0; x < 9; ++x)
    for (int y = 0; y < 9; ++y) Engine[{x, y}] = '.';
  std::ifstream Log(Work / "map.log");
  char Hill = 'A';
  for (std::string Line; std::getline(Log, Line);) {
    std::istringstream Words(Line);
    std::string Kind;
    int x = 0, y = 0, Amount = 0;
    Words >> Kind >> x >> y;
    if (Kind == "AddFood" && Words >> Amount) Engine[{x, y}] = static_cast<char>('0' + Amount);
    if (Kind == "AddHill") Engine[{x, y}] = Hill++;
  }
  EXPECT_EQ(Guide, Engine);
}

}  // namespace
}  // namespace zv
