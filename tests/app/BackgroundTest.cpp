// The background picture: a good one loads; one that is no picture, is empty or claims
// absurd dimensions is refused by its header with one message, before any decoding.
#include "app/Background.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace zv {
namespace {

// The 54-byte header of a 24-bit BMP that claims Width by Height, with Data after it.
QByteArray Bmp(qint32 Width, qint32 Height, const QByteArray& Data = {}) {
  QByteArray Bytes(54, '\0');
  auto Put32 = [&](int At, quint32 Value) { qToLittleEndian(Value, Bytes.data() + At); };
  auto Put16 = [&](int At, quint16 Value) { qToLittleEndian(Value, Bytes.data() + At); };
  Bytes[0] = 'B';
  Bytes[1] = 'M';
  Put32(2, static_cast<quint32>(54 + Data.size()));
  Put32(10, 54);
  Put32(14, 40);
  Put32(18, static_cast<quint32>(Width));
  Put32(22, static_cast<quint32>(Height));
  Put16(26, 1);
  Put16(28, 24);
  return Bytes + Data;
}

TEST(BackgroundTest, BadPicturesAreRefusedWithOneMessage) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QImage Good(40, 30, QImage::Format_RGB32);
  Good.fill(Qt::red);
  QByteArray GoodBmp;
  {
    QBuffer Buffer(&GoodBmp);
    Buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Good.save(&Buffer, "BMP"));
  }
  const struct {
    const char* Name;
    QByteArray Bytes;
    const char* Problem;  // nullptr: it loads
  } Cases[] = {
      {"good", GoodBmp, nullptr},
      {"empty", QByteArray(), "файл пуст"},
      {"text", QByteArray("this is not a picture at all\n"), "это не картинка"},
      {"zeros", QByteArray(5000, '\0'), "это не картинка"},
      {"huge", Bmp(1 << 20, 1 << 20), "в заголовке картинки неверные размеры"},
      {"wide", Bmp(100000, 1), "картинка слишком большая: 100000 на 1 точек"},
      {"many pixels", Bmp(16000, 16000), "картинка слишком большая: 16000 на 16000 точек"},
      {"negative", Bmp(-5, -7), nullptr},
      {"truncated", GoodBmp.left(GoodBmp.size() / 2), nullptr},
      {"header only", GoodBmp.left(54), nullptr},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const QString Path = QDir(Dir.path()).filePath(QString(c.Name) + ".bmp");
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(c.Bytes);
    File.close();
    QString Problem;
    const auto Picture = LoadBackgroundPicture(Path, Problem);
    if (!c.Problem) {
      if (std::string(c.Name) == "good") {
        ASSERT_NE(Picture, nullptr) << Problem.toStdString();
        EXPECT_EQ(Picture->size(), QSize(40, 30));
      }
      // Whatever the toolkit makes of an odd header, it is a picture or one message.
      EXPECT_TRUE(Picture ? Problem.isEmpty() : !Problem.isEmpty());
      continue;
    }
    EXPECT_EQ(Picture, nullptr);
    EXPECT_TRUE(Problem.startsWith(QString::fromUtf8(c.Problem))) << Problem.toStdString();
  }
  QString Problem;
  EXPECT_EQ(LoadBackgroundPicture(QDir(Dir.path()).filePath("none.bmp"), Problem), nullptr);
  EXPECT_TRUE(Problem.isEmpty());
  EXPECT_EQ(LoadBackgroundPicture(Dir.path(), Problem), nullptr);
  EXPECT_EQ(Problem, "это не файл");
}

}  // namespace
}  // namespace zv
