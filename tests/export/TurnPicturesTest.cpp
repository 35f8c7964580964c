// The turns an animation shows, and an export that is cancelled or fails leaving no file
// behind.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/ZuviranException.h"
#include "export/TurnPictures.h"
#include "log/Log.h"
#include "support/ExpectThrow.h"
#include "support/GifFrames.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(TurnPicturesTest, TheTurnsOfARange) {
  // A To of -1 stands for the last complete turn, and the end of the range is shown even when the
  // step misses it: 0 to 25 by 10 gives 0, 10, 20, 25. In the last case 1 + 2147483647 does not
  // fit in int32_t, so the stepping must stop without forming that sum.
  const struct {
    int32_t From, To, Every, Complete;
    std::vector<int32_t> Turns;
  } Cases[] = {
      {0, -1, 1, 3, {0, 1, 2, 3}}, {0, -1, 10, 25, {0, 10, 20, 25}},
      {5, 5, 3, 9, {5}},           {2, 8, 3, 9, {2, 5, 8}},
      {0, 0, 1, 0, {0}},           {1, 2147483647 - 1, 2147483647, 2147483647 - 1, {1, 2147483646}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(testing::Message() << c.From << ".." << c.To << " every " << c.Every);
    EXPECT_EQ(AnimationTurns({c.From, c.To, c.Every, 100}, c.Complete), c.Turns);
  }
  // Turn 4 is one past the end; a To equal to Complete is accepted, as the {0, 0, 1, 0} case
  // shows.
  EXPECT_THROW_MESSAGE(AnimationTurns({0, 4, 1, 100}, 3), Exception,
                       "В логе только 3 полных хода.");
  EXPECT_THROW_MESSAGE(AnimationTurns({0, 3, 0, 100}, 3), Exception,
                       "Шаг между кадрами должен быть не меньше 1.");
  EXPECT_THROW_MESSAGE(AnimationTurns({3, 2, 1, 100}, 3), Exception,
                       "Начальный ход 3 позже конечного 2.");
}

class ExportGifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Text = "InitMap 7\nAddHill 0 0 \"a\"\nAddHill 6 6 \"b\"\n";
    // Twelve complete turns: two empty ones, one that adds the ant, then nine moves, R on odd
    // turns and D on even ones.
    for (int Turn = 0; Turn < 12; ++Turn) {
      if (Turn == 2) Text += "AddAnt 0 0 0\n";
      if (Turn > 2) Text += Turn % 2 ? "M 0 R\n" : "M 0 D\n";
      Text += "EndTurn\n";
    }
    Log.LoadFromText(Text + "EndGame\n");
  }
  ~ExportGifTest() override { fs::remove(Path); }

  TLog Log;
  // The process id keeps test runs going on at the same time from sharing a file.
  std::string Path =
      (fs::temp_directory_path() / ("zuviran-export-" + std::to_string(getpid()) + ".gif"))
          .string();
};

TEST_F(ExportGifTest, ProgressCountsTheFramesAndCancelLeavesNoFile) {
  std::vector<std::pair<int32_t, int32_t>> Calls;
  EXPECT_TRUE(ExportGif(Log, Path, {}, {0, -1, 4, 100}, [&](int32_t Done, int32_t Total) {
    Calls.emplace_back(Done, Total);
    return true;
  }));
  // Every fourth turn of twelve gives turns 0, 4, 8 and 12, hence a total of four, and Done counts
  // from 1.
  EXPECT_EQ(Calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  EXPECT_EQ(test::DecodeGif(Path).Pictures.size(), 4u);

  // A cancelled export leaves the file as it was, and nothing beside it.
  EXPECT_FALSE(ExportGif(Log, Path, {}, {}, [](int32_t Done, int32_t) { return Done < 3; }));
  // Still four pictures: the cancelled export did not replace the finished file.
  EXPECT_EQ(test::DecodeGif(Path).Pictures.size(), 4u);
  // The second cancel starts with no earlier file, so one found afterwards could only come from
  // it.
  fs::remove(Path);
  EXPECT_FALSE(ExportGif(Log, Path, {}, {}, [](int32_t Done, int32_t) { return Done < 3; }));
  EXPECT_FALSE(fs::exists(Path));
  const std::string Partial = "." + fs::path(Path).filename().string() + ".tmp";
  // rfind with position 0 matches only at the start of a name, so leftovers with more text after
  // ".tmp" are caught too.
  for (const auto& Entry : fs::directory_iterator(fs::path(Path).parent_path()))
    EXPECT_NE(Entry.path().filename().string().rfind(Partial, 0), 0u) << Entry.path();
}

TEST_F(ExportGifTest, AFailureLeavesNoFile) {
  TLog Empty;
  // This log has a turn but no InitMap line; it loads, and only the export refuses it.
  Empty.LoadFromText("EndTurn\nEndGame\n");
  EXPECT_THROW_MESSAGE(ExportGif(Empty, Path, {}, {}), Exception,
                       "В логе нет карты: рисовать нечего.");
  EXPECT_FALSE(fs::exists(Path));
  EXPECT_THROW(ExportGif(Log, "/nonexistent/folder/a.gif", {}, {}), Exception);
}

}  // namespace
}  // namespace zv
