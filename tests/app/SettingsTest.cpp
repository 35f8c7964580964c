// The settings file: integers with defaults, texts that survive the round trip, keys
// as written, deletion, every write in the file at once, and the choice of its folder.
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/FMainForm.h"
#include "base/ZuviranException.h"
#include "package/InstallLayout.h"

namespace zv {
namespace {

TEST(SettingsTest, IntegersThatAreMissingOrNotIntegersGiveTheDefault) {
  test::TAppSandbox Sandbox;
  Sandbox.WriteIni(
      "[settings]\n"
      "plain=12\n"
      "negative=-7\n"
      "blanks=  31  \n"
      "word=abc\n"
      "trailing=12abc\n"
      "fraction=1.5\n"
      "empty=\n"
      "huge=99999999999\n"
      "list=1, 2\n");
  struct TCase {
    const char* Key;
    int32_t Expected;
  };
  const TCase Cases[] = {{"plain", 12},   {"negative", -7}, {"blanks", 31}, {"word", 5},
                         {"trailing", 5}, {"fraction", 5},  {"empty", 5},   {"huge", 5},
                         {"list", 5},     {"missing", 5}};
  TSettings Settings;
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Key);
    EXPECT_EQ(Settings.ReadInteger("settings", c.Key, 5), c.Expected);
  }
  EXPECT_EQ(Settings.ReadInteger("nosection", "plain", 8), 8);
}

TEST(SettingsTest, EveryWriteIsInTheFileBeforeTheObjectIsGone) {
  test::TAppSandbox Sandbox;
  TSettings Writer;
  Writer.WriteInteger("visualization", "cellSize", 12);
  Writer.WriteInteger("visualization", "delay", -40);
  // Another reader of the same file sees the values while the writer still lives.
  TSettings Reader(Sandbox.IniPath());
  EXPECT_EQ(Reader.ReadInteger("visualization", "cellSize", 8), 12);
  EXPECT_EQ(Reader.ReadInteger("visualization", "delay", 10), -40);
  const QString Text = Sandbox.IniText();
  EXPECT_TRUE(Text.contains("[visualization]")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("cellSize=12")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("delay=-40")) << Text.toStdString();
}

TEST(SettingsTest, KeysKeepTheirLetterCase) {
  test::TAppSandbox Sandbox;
  Sandbox.WriteIni("[visualization]\ncellSize=3\n");
  TSettings Settings;
  EXPECT_EQ(Settings.ReadInteger("visualization", "cellSize", 8), 3);
  Settings.WriteInteger("settings", "antsPerHill", 20);
  Settings.WriteInteger("settings", "mapSize", 31);
  const QString Text = Sandbox.IniText();
  EXPECT_TRUE(Text.contains("antsPerHill=20")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("mapSize=31")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("cellSize=3")) << Text.toStdString();
}

TEST(SettingsTest, PathsSurviveTheRoundTrip) {
  test::TAppSandbox Sandbox;
  const QString Paths[] = {
      QString::fromUtf8("/home/пользователь/Игроки/муравей.so"),
      "/opt/players, old/a=b;c.so",
      "C:\\Players\\forager.dll",
      "@start \"quoted\" #hash.so",
      "  leading and trailing blanks  ",
      "",
  };
  {
    TSettings Settings;
    for (int i = 0; i < 6; ++i)
      Settings.WriteString("players", QString("player%1").arg(i), Paths[i]);
  }
  // The Cyrillic path is stored as readable UTF-8, as a user editing the file expects.
  EXPECT_TRUE(Sandbox.IniText().contains(QString::fromUtf8("муравей.so")))
      << Sandbox.IniText().toStdString();
  TSettings Settings;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(Paths[i].toStdString());
    EXPECT_EQ(Settings.ReadString("players", QString("player%1").arg(i), "default"), Paths[i]);
  }
  EXPECT_EQ(Settings.ReadString("players", "player9", "default"), "default");
}

TEST(SettingsTest, AHandWrittenTextWithCommasIsReadWhole) {
  test::TAppSandbox Sandbox;
  Sandbox.WriteIni("[players]\nplayer0=/tmp/a, b.so\n");
  TSettings Settings;
  EXPECT_EQ(Settings.ReadString("players", "player0", ""), "/tmp/a, b.so");
}

TEST(SettingsTest, DeleteKeyRemovesOnlyThatKey) {
  test::TAppSandbox Sandbox;
  {
    TSettings Settings;
    Settings.WriteString("players", "player0", "/a.so");
    Settings.WriteString("players", "player1", "/b.so");
    Settings.DeleteKey("players", "player0");
    Settings.DeleteKey("players", "player7");  // missing: no error
  }
  TSettings Settings;
  EXPECT_EQ(Settings.ReadString("players", "player0", "none"), "none");
  EXPECT_EQ(Settings.ReadString("players", "player1", "none"), "/b.so");
  EXPECT_FALSE(Sandbox.IniText().contains("player0"));
}

TEST(SettingsTest, SectionExistsOnlyOnceWritten) {
  test::TAppSandbox Sandbox;
  TSettings Settings;
  EXPECT_FALSE(Settings.SectionExists("players"));
  Settings.WriteInteger("players", "count", 0);
  EXPECT_TRUE(Settings.SectionExists("players"));
  EXPECT_FALSE(Settings.SectionExists("settings"));
}

// Another writer (a second window, an editor, a test) replaces the file with one of the
// same size and the same time stamp: what is read, and what a write keeps of the other
// keys, is what the file holds now, not what was read of it before.
TEST(SettingsTest, AFileChangedBehindItsTimeStampIsReadAsItIsNow) {
  test::TAppSandbox Sandbox;
  // Written as another program writes it, the time stamp kept as it was.
  const auto Replace = [&](const QString& Text) {
    const QDateTime Stamp = QFileInfo(Sandbox.IniPath()).lastModified();
    Sandbox.WriteIni(Text);
    QFile File(Sandbox.IniPath());
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    ASSERT_TRUE(File.setFileTime(Stamp, QFileDevice::FileModificationTime));
  };
  Sandbox.WriteIni("[settings]\nduration=77\nmapSize=5\n");
  EXPECT_EQ(TSettings().ReadInteger("settings", "duration", 0), 77);

  Replace("[settings]\nduration=11\nmapSize=9\n");
  {
    TSettings Settings;
    EXPECT_EQ(Settings.ReadInteger("settings", "duration", 0), 11);
    EXPECT_EQ(Settings.ReadInteger("settings", "mapSize", 0), 9);
    // Changed again while this object lives: its write starts from the file as it is.
    Replace("[settings]\nduration=22\nmapSize=9\n");
    Settings.WriteInteger("settings", "mapSize", 7);
  }
  TSettings Settings;
  EXPECT_EQ(Settings.ReadInteger("settings", "duration", 0), 22);
  EXPECT_EQ(Settings.ReadInteger("settings", "mapSize", 0), 7);
}

TEST(SettingsTest, AFileThatCannotBeWrittenRaisesInOutError) {
  QTemporaryDir Dir;
  // A regular file where the folder should be: neither root nor anyone can create the
  // settings file below it.
  const QString Blocker = QDir(Dir.path()).filePath("blocker");
  QFile File(Blocker);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.close();
  TSettings Settings(QDir(Blocker).filePath("zuviran.ini"));
  EXPECT_THROW(Settings.WriteInteger("settings", "mapSize", 31), EInOutError);
}

TEST(SettingsTest, TheFileLivesBesideTheProgramWhenThatFolderIsWritable) {
  QTemporaryDir Dir;
  TSettings::SetProgramFolder(Dir.path());
  EXPECT_EQ(TSettings::Path(), QDir(Dir.path()).filePath("zuviran.ini"));
  {
    TSettings Settings;
    EXPECT_EQ(Settings.FileName(), QDir(Dir.path()).filePath("zuviran.ini"));
  }
  // A folder that does not exist cannot take the file: the user's configuration folder
  // does instead.
  TSettings::SetProgramFolder(QDir(Dir.path()).filePath("missing"));
  EXPECT_FALSE(TSettings::Path().startsWith(Dir.path()));
  EXPECT_TRUE(TSettings::Path().endsWith("/zuviran.ini"));
  TSettings::SetProgramFolder(QString());
}

TEST(SettingsTest, AnInstalledProgramKeepsTheFileInTheUsersFolderEvenWhereItCouldWrite) {
  // As root the install folder can be written; the settings go to the user's folder all
  // the same, and so does game.log.
  QStandardPaths::setTestModeEnabled(true);
  const QString Installed = QString::fromStdString(InstalledProgramFolder().string());
  TSettings::SetProgramFolder(Installed);
  const QString Config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  EXPECT_EQ(TSettings::Path(), QDir(Config).filePath("zuviran.ini"));
  const QString Data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  EXPECT_EQ(QFileInfo(TMainForm::GameLogPath()).absolutePath(), QDir(Data).absolutePath());
  // The same folder reached through another spelling is still the install folder.
  TSettings::SetProgramFolder(Installed + "/../" + QFileInfo(Installed).fileName());
  EXPECT_EQ(TSettings::Path(), QDir(Config).filePath("zuviran.ini"));
  TSettings::SetProgramFolder(QString());
  QStandardPaths::setTestModeEnabled(false);
}

TEST(SettingsTest, SetPathReplacesTheChoiceUntilCleared) {
  TSettings::SetPath("/tmp/somewhere/else.ini");
  EXPECT_EQ(TSettings::Path(), "/tmp/somewhere/else.ini");
  TSettings::SetPath(QString());
  EXPECT_TRUE(TSettings::Path().endsWith("/zuviran.ini"));
}

}  // namespace
}  // namespace zv
