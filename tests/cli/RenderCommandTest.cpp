// zuviran-cli render: the map control's picture of a saved log after a chosen turn. Built
// without the Qt parts there is no render command and nothing to test here.
#ifdef ZUVIRAN_HAVE_DRAW

#include <unistd.h>

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ZuviranPlayer.h"
#include "cli/Command.h"
#include "log/Log.h"
#include "view/WorldView.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Two hills on a 5 x 5 map; ant 0 is born in turn 2 and walks right in turns 2 and 3.
const char* const kGame =
    "InitMap 5\r\nAddFood 2 2 3\r\nAddHill 0 0 \"a\"\r\nAddHill 4 4 \"b\"\r\nEndTurn\r\n"
    "EndTurn\r\nAddAnt 0 0 0\r\nM 0 R\r\nEndTurn\r\nM 0 R\r\nEndTurn\r\nS 0 1\r\nEndTurn\r\n"
    "EndGame\r\n";

class RenderCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int Argc = 1;
    static char Name[] = "tests";
    static char* Argv[] = {Name, nullptr};
    static QApplication App(Argc, Argv);
  }

  RenderCommandTest() {
    fs::create_directories(Dir);
    std::ofstream(Dir / "game.log", std::ios::binary) << kGame;
  }
  ~RenderCommandTest() override { fs::remove_all(Dir); }

  int Render(std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"zuviran-cli", "render", (Dir / "game.log").string()});
    std::vector<const char*> Argv;
    for (const std::string& a : Args) Argv.push_back(a.c_str());
    Out.str("");
    Err.str("");
    return RunCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err);
  }

  // What the map control shows after the events of the log up to and including event
  // Last, the control as large as its drawing.
  QImage Expected(int32_t Last, int32_t CellSize, bool Debug) {
    TLog Log;
    Log.LoadFromFile((Dir / "game.log").string());
    TWorldView View;
    View.SetCellSize(CellSize);
    View.SetDebugMode(Debug);
    for (int32_t i = 0; i <= Last; ++i) Log.GetEvent(i)->Apply(View);
    View.resize(View.Buffer().size());
    const QImage Screen = View.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(Screen == View.Buffer().convertToFormat(QImage::Format_RGB32));
    return Screen;
  }

  QImage Written() const {
    return QImage(QString::fromStdString((Dir / "out.png").string()))
        .convertToFormat(QImage::Format_RGB32);
  }

  fs::path Dir = fs::temp_directory_path() / ("zuviran-render-" + std::to_string(getpid()));
  std::string OutFile = (Dir / "out.png").string();
  std::ostringstream Out, Err;
};

TEST_F(RenderCommandTest, ThePictureIsWhatTheMapControlShowsAfterTheChosenTurn) {
  struct Case {
    std::vector<std::string> Args;
    int32_t Last;  // the last event shown
    int32_t CellSize;
    bool Debug;
  };
  const Case Cases[] = {
      {{}, 13, 8, false},
      {{"--turn", "0"}, 3, 8, false},
      {{"--turn", "3"}, 8, 8, false},
      {{"--turn", "4", "--cell-size", "12", "--debug"}, 10, 12, true},
      {{"--cell-size", "2"}, 13, 2, false},
  };
  for (const Case& c : Cases) {
    std::string Trace;
    for (const std::string& a : c.Args) Trace += a + " ";
    SCOPED_TRACE(Trace);
    std::vector<std::string> Args = c.Args;
    Args.insert(Args.end(), {"-o", OutFile});
    ASSERT_EQ(Render(Args), 0) << Err.str();
    const QImage Want = Expected(c.Last, c.CellSize, c.Debug);
    EXPECT_EQ(Written().size(), Want.size());
    EXPECT_TRUE(Written() == Want);
  }
}

TEST_F(RenderCommandTest, ALogCutShortInItsSetUpIsDrawnAsItsSetUp) {
  // No end of turn at all: turn 0 is every event, with --turn 0 or without.
  std::ofstream(Dir / "game.log", std::ios::binary)
      << "InitMap 5\r\nAddFood 2 2 3\r\nAddHill 0 0 \"a\"\r\n";
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"-o", OutFile}, {"--turn", "0", "-o", OutFile}}) {
    SCOPED_TRACE(Args.size());
    ASSERT_EQ(Render(Args), 0) << Err.str();
    EXPECT_TRUE(Written() == Expected(2, 8, false));
  }
}

TEST_F(RenderCommandTest, BadRequestsAreReported) {
  struct Case {
    std::vector<std::string> Args;
    int Code;
    const char* Message;
  };
  const std::string Missing = (Dir / "none.bmp").string();
  const Case Cases[] = {
      {{"--turn", "6", "-o", OutFile}, 2, "В логе только 5 полных ходов."},
      {{"--cell-size", "1", "-o", OutFile}, 2, "Размер клетки должен быть от 2 до 32."},
      {{"--cell-size", "33", "-o", OutFile}, 2, "Размер клетки должен быть от 2 до 32."},
      {{"--background", Missing, "-o", OutFile}, 2, "Не удалось загрузить фоновый рисунок"},
      {{"-o", (Dir / "no" / "such" / "x.png").string()}, 2, "Нельзя записать рисунок"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Render(c.Args), c.Code);
    EXPECT_NE(Err.str().find(c.Message), std::string::npos) << Err.str();
  }
  fs::remove(Dir / "game.log");
  EXPECT_EQ(Render({"-o", OutFile}), 1);
  EXPECT_FALSE(fs::exists(OutFile));
}

TEST_F(RenderCommandTest, ABackgroundPictureIsDrawnUnderTheMap) {
  QImage Picture(30, 30, QImage::Format_RGB32);
  Picture.fill(qRgb(10, 200, 10));
  const std::string Bmp = (Dir / "bg.bmp").string();
  ASSERT_TRUE(Picture.save(QString::fromStdString(Bmp), "BMP"));
  ASSERT_EQ(Render({"--background", Bmp, "-o", OutFile}), 0) << Err.str();
  const QImage Image = Written();
  // The middle of the 40 by 40 map shows the picture (cell (2, 1) holds nothing).
  const int Lm = 2, Tm = (Image.height() - 40) / 2;
  EXPECT_EQ(Image.pixel(Lm + 16, Tm + 9), qRgb(10, 200, 10));
}

TEST_F(RenderCommandTest, NotesDrawTheMarksOfTheTurnShownOverThePicture) {
  // Ant 0, asked at (0, 0) in turns 3 and 4, marks the food at (2, 2): red, then blue.
  const std::string Head =
      "{\"format\": 1, \"players\": [], \"size\": 5, \"ants\": 1, \"turns\": 5, "
      "\"map\": \"fractal\"}\n";
  const auto Note = [](int Turn, int X, int Colour) {
    return "{\"kind\": \"note\", \"turn\": " + std::to_string(Turn) +
           ", \"hill\": 0, \"ant\": 0, \"x\": " + std::to_string(X) +
           ", \"y\": 0, \"dx\": " + std::to_string(2 - X) +
           ", \"dy\": 2, \"mark\": true, \"colour\": " + std::to_string(Colour) +
           ", \"text\": \"к еде\"}\n";
  };
  std::ofstream(Dir / "game.log.meta", std::ios::binary)
      << Head << Note(3, 0, ZV_NOTE_RED) << Note(4, 1, ZV_NOTE_BLUE);
  TLog Log;
  Log.LoadFromFile((Dir / "game.log").string());
  TWorldView View;
  for (int32_t i = 0; i <= 8; ++i) Log.GetEvent(i)->Apply(View);
  const TRect Food = View.Renderer().CellRect(2, 2);
  const int FoodX = (Food.Left + Food.Right - 1) / 2, FoodY = (Food.Top + Food.Bottom - 1) / 2;
  struct TCase {
    const char* Turn;
    QRgb Colour;   // of the dot at the marked cell's middle and of the line
    int32_t AntX;  // the ant's cell in the world shown, where the line starts
    bool Smell;    // over a colony's heat layer
  };
  const TCase Cases[] = {
      {"3", 0xFFE00000, 1, false}, {"4", 0xFF0000E6, 2, false}, {"4", 0xFF0000E6, 2, true}};
  for (const TCase& c : Cases) {
    SCOPED_TRACE(std::string(c.Turn) + (c.Smell ? " --smell 0" : ""));
    std::vector<std::string> Args = {"--turn", c.Turn, "--notes", "-o", OutFile};
    if (c.Smell) Args.insert(Args.end(), {"--smell", "0"});
    ASSERT_EQ(Render(Args), 0) << Err.str();
    const QImage Image = Written();
    EXPECT_EQ(Image.pixel(FoodX, FoodY), c.Colour);
    const TRect Ant = View.Renderer().CellRect(c.AntX, 0);
    EXPECT_EQ(Image.pixel((Ant.Left + Ant.Right - 1) / 2, (Ant.Top + Ant.Bottom - 1) / 2),
              c.Colour);
  }
  // Without --notes, and in a turn without notes, the picture is the view's own.
  ASSERT_EQ(Render({"--turn", "3", "-o", OutFile}), 0) << Err.str();
  EXPECT_TRUE(Written() == Expected(8, 8, false));
  ASSERT_EQ(Render({"--turn", "2", "--notes", "-o", OutFile}), 0) << Err.str();
  EXPECT_TRUE(Written() == Expected(5, 8, false));
  // Notes asked for without a sidecar: said, and nothing drawn.
  fs::remove(Dir / "game.log.meta");
  fs::remove(OutFile);
  EXPECT_EQ(Render({"--notes", "-o", OutFile}), 1);
  EXPECT_NE(Err.str().find("Не удалось прочитать заметки"), std::string::npos) << Err.str();
  EXPECT_FALSE(fs::exists(OutFile));
}

}  // namespace
}  // namespace zv

#endif  // ZUVIRAN_HAVE_DRAW
