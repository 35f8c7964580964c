// The GIF writer: the frames a viewer shows are the pictures given, every frame after the
// first stores only what changed, colours beyond the shared palette are kept exactly, and
// a file that cannot be written is said.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/ZuviranException.h"
#include "export/GifWriter.h"
#include "support/ExpectThrow.h"
#include "support/GifFrames.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class GifWriterTest : public ::testing::Test {
 protected:
  ~GifWriterTest() override { fs::remove(Path); }
  std::string Path =
      (fs::temp_directory_path() / ("zuviran-gif-" + std::to_string(getpid()) + ".gif")).string();
};

QImage Filled(int W, int H, QRgb Colour) {
  QImage Picture(W, H, QImage::Format_RGB32);
  Picture.fill(Colour);
  return Picture;
}

TEST_F(GifWriterTest, FramesShowThePicturesAndStoreOnlyWhatChanged) {
  std::vector<QImage> Pictures;
  Pictures.push_back(Filled(20, 10, 0xFFFFFFFF));
  Pictures.push_back(Pictures.back().copy());
  Pictures.back().setPixel(3, 2, 0xFF9999FF);
  Pictures.back().setPixel(7, 5, 0xFF000000);
  Pictures.push_back(Pictures.back().copy());  // nothing changes
  Pictures.push_back(Pictures.back().copy());
  Pictures.back().setPixel(3, 2, 0xFFFFFFFF);  // back to the first colour
  // Colours the first frame did not have and nobody named: 200 greys of a frame's own.
  Pictures.push_back(Pictures.back().copy());
  for (int i = 0; i < 200; ++i) Pictures.back().setPixel(i % 20, i / 20, qRgb(i, i, 55));
  {
    TGifWriter Writer(Path, {0xFF000000, 0xFF9999FF});
    for (const QImage& p : Pictures) Writer.AddFrame(p, 100);
    EXPECT_EQ(Writer.FrameCount(), 5);
    Writer.Close();
  }
  const test::TGifFrames Gif = test::DecodeGif(Path);
  ASSERT_EQ(Gif.Error, "");
  EXPECT_TRUE(Gif.Loops);
  ASSERT_EQ(Gif.Pictures.size(), Pictures.size());
  for (size_t i = 0; i < Pictures.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Gif.Pictures[i], Pictures[i]);
    EXPECT_EQ(Gif.DelaysCs[i], 10);
  }
  EXPECT_EQ(Gif.Rects[0], QRect(0, 0, 20, 10));
  EXPECT_EQ(Gif.Rects[1], QRect(3, 2, 5, 4));
  EXPECT_EQ(Gif.Rects[2], QRect(0, 0, 1, 1));
  EXPECT_EQ(Gif.Rects[3], QRect(3, 2, 1, 1));
  EXPECT_EQ(Gif.Rects[4], QRect(0, 0, 20, 10));
}

TEST_F(GifWriterTest, DelaysAreRoundedToHundredthsOfASecondAndAtLeastOne) {
  {
    TGifWriter Writer(Path, {});
    for (int Ms : {0, 4, 15, 1000}) Writer.AddFrame(Filled(2, 2, qRgb(Ms % 256, 0, 0)), Ms);
    Writer.Close();
  }
  const test::TGifFrames Gif = test::DecodeGif(Path);
  EXPECT_EQ(Gif.DelaysCs, (std::vector<int>{1, 1, 2, 100}));
}

TEST_F(GifWriterTest, ProblemsAreSaid) {
  EXPECT_THROW_MESSAGE(TGifWriter("/nonexistent/folder/a.gif", {}), Exception,
                       "Не удалось записать файл \"/nonexistent/folder/a.gif\". Файл не "
                       "открывается для записи.");
  TGifWriter Writer(Path, {});
  Writer.AddFrame(Filled(4, 4, 0xFFFFFFFF), 10);
  EXPECT_THROW_MESSAGE(Writer.AddFrame(Filled(5, 4, 0xFFFFFFFF), 10), Exception,
                       "Не удалось записать файл \"" + Path + "\". Размер кадра изменился.");
}

}  // namespace
}  // namespace zv
