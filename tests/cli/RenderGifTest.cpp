// zuviran-cli render --gif: each frame of the animation is the picture `render --turn`
// draws of the same turn (without a background picture), in the normal and the debug
// drawing, and bad ranges are refused. Built without the Qt parts there is no render
// command and nothing to test here.
#ifdef ZUVIRAN_HAVE_DRAW

#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "support/GifFrames.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The fixture plays one real game per test and leaves its log on disk for the test body to draw
// from. Commands run inside the test process through Cli, so their exit codes, messages and output
// files can be checked directly.
class RenderGifTest : public ::testing::Test {
 protected:
  // A failed assertion here also skips the test body, so no test runs against a missing log. The
  // 60 turns and three players fix the limits that the cases below rely on.
  void SetUp() override {
    ASSERT_EQ(
        Cli({"play", "--log", Log.string(), "--size", "15", "--ants", "8", "--turns", "60",
             test::PlayerIn("ZUVIRAN_BIN", "forager"), test::PlayerIn("ZUVIRAN_BIN", "raider"),
             test::PlayerIn("ZUVIRAN_BIN", "walker")}),
        0)
        << Err.str();
  }
  // Removing a path that does not exist is not an error, so this also covers tests that wrote no
  // picture and the fourth seat, which this game leaves empty.
  ~RenderGifTest() override {
    for (const fs::path& p : {Log, Gif, Png}) fs::remove(p);
    // The game's sidecar and its players' output files beside the log.
    fs::remove(Log.string() + ".meta");
    for (int Seat = 0; Seat < 4; ++Seat)
      fs::remove(Log.string() + "." + std::to_string(Seat) + ".out");
  }

  // Both streams are emptied first, so after a call they hold the output of that command alone.
  int Cli(const std::vector<std::string>& Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }

  // Id must stay declared before the paths, because members are initialized in declaration order
  // and the paths use it. The process id keeps test processes running at the same time off each
  // other's files.
  const std::string Id = std::to_string(getpid());
  fs::path Log = fs::temp_directory_path() / ("zuviran-gif-" + Id + ".log");
  fs::path Gif = fs::temp_directory_path() / ("zuviran-gif-" + Id + ".gif");
  fs::path Png = fs::temp_directory_path() / ("zuviran-gif-" + Id + ".png");
  std::ostringstream Out, Err;
};

TEST_F(RenderGifTest, EveryFrameIsTheRenderOfItsTurn) {
  // Drawing goes to both commands, since it changes the picture, while Range goes only to the
  // animation. Turns lists the expected frames: from 3 by 7 gives 3, 10 and 17, the next step, 24,
  // is past 20, and so 20 itself closes the list.
  const struct {
    const char* Name;
    std::vector<std::string> Drawing;
    std::vector<std::string> Range;
    std::vector<int> Turns;
  } Cases[] = {
      {"whole game", {}, {"--every", "10"}, {0, 10, 20, 30, 40, 50, 60}},
      {"from and to, the last turn added",
       {"--cell-size", "4"},
       {"--from", "3", "--to", "20", "--every", "7"},
       {3, 10, 17, 20}},
      {"debug, every turn",
       {"--debug", "--cell-size", "5"},
       {"--from", "25", "--to", "31"},
       {25, 26, 27, 28, 29, 30, 31}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> Args = {"render",     Log.string(), "--gif",
                                     Gif.string(), "--delay",    "40"};
    Args.insert(Args.end(), c.Drawing.begin(), c.Drawing.end());
    Args.insert(Args.end(), c.Range.begin(), c.Range.end());
    ASSERT_EQ(Cli(Args), 0) << Err.str();
    const test::TGifFrames Frames = test::DecodeGif(Gif.string());
    ASSERT_EQ(Frames.Error, "");
    // Fatal, because the loop below indexes Pictures by the positions in Turns.
    ASSERT_EQ(Frames.Pictures.size(), c.Turns.size());
    for (size_t i = 0; i < c.Turns.size(); ++i) {
      SCOPED_TRACE(c.Turns[i]);
      std::vector<std::string> Render = {
          "render", Log.string(), "--turn", std::to_string(c.Turns[i]), "-o", Png.string()};
      Render.insert(Render.end(), c.Drawing.begin(), c.Drawing.end());
      ASSERT_EQ(Cli(Render), 0) << Err.str();
      // QImage equality also compares the pixel format, so the loaded PNG is brought to RGB32
      // before it is compared with the decoded frame.
      const QImage Expected =
          QImage(QString::fromStdString(Png.string())).convertToFormat(QImage::Format_RGB32);
      ASSERT_FALSE(Expected.isNull());
      EXPECT_TRUE(Frames.Pictures[i] == Expected) << "frame " << i << " differs";
      // The delay is given as 40 milliseconds, and GIF stores it in hundredths of a second, hence
      // 4.
      EXPECT_EQ(Frames.DelaysCs[i], 4);
    }
  }
}

TEST_F(RenderGifTest, BadRangesAreRefused) {
  // Each case adds its options to a command that is otherwise complete, so the refusal comes from
  // them. Turn 61 is one past the end, and with three players the hills are 0 to 2, which makes 3
  // the first missing one.
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"--to", "61"}, "В логе только 60 полных ходов."},
      {{"--from", "30", "--to", "20"}, "Начальный ход 30 позже конечного 20."},
      {{"--every", "0"}, "Шаг кадров должен быть не меньше 1"},
      {{"-o", "x.png"}, "Ошибка в командной строке"},
      {{"--smell", "3"}, "В логе нет муравейника 3."},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Message);
    std::vector<std::string> Args = {"render", Log.string(), "--gif", Gif.string()};
    Args.insert(Args.end(), c.Args.begin(), c.Args.end());
    EXPECT_EQ(Cli(Args), 2);
    EXPECT_NE(Err.str().find(c.Message), std::string::npos) << Err.str();
    EXPECT_FALSE(fs::exists(Gif));
  }
  // The animation's options need an animation; a single turn excludes one.
  EXPECT_EQ(Cli({"render", Log.string(), "-o", Png.string(), "--every", "3"}), 2);
  EXPECT_EQ(Cli({"render", Log.string(), "--gif", Gif.string(), "--turn", "3"}), 2);
  EXPECT_FALSE(fs::exists(Gif));
  // With neither kind of output named, the command has nothing to write and must say which options
  // it needs.
  EXPECT_EQ(Cli({"render", Log.string()}), 2);
  EXPECT_NE(Err.str().find("Укажите файл рисунка (-o) или анимации (--gif)."), std::string::npos);
}

}  // namespace
}  // namespace zv

#endif
