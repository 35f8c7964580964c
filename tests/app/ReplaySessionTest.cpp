// The replay session on its own, without a window: a saved log loaded into it, replayed
// and closed; loads that fail or are overtaken.
#include "app/ReplaySession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "app/AppTestSupport.h"
#include "log/Log.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/Player.h"
#include "view/LogReader.h"
#include "view/Timeline.h"

namespace zv {
namespace {

bool RunUntil(const std::function<bool()>& Done, int Ms = 30000) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < Ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return Done();
}

// Saves a game of Turns complete turns (of 300) between two sample players as Name.
QString SaveGame(const QString& Folder, const char* Name, int Turns) {
  TLog Log;
  TGame Game(&Log);
  TFractalFoodInitializer Food(11);
  Game.SetOptions(TGameOptions(11, 5, 300, &Food));
  for (const char* Player : {"forager", "walker"})
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(
        QDir(test::BinFolder()).filePath(QString(Player) + ".so").toStdString()));
  Game.Start();
  for (int i = 0; i < Turns; ++i) Game.DoTurn();
  const QString Path = QDir(Folder).filePath(Name);
  Log.SaveToFile(Path.toStdString());
  return Path;
}

class ReplaySessionTest : public ::testing::Test {
 protected:
  ReplaySessionTest() {
    Session.SetOnLoadFinished(
        [this](const QString& Error, const QStringList&) { Errors.push_back(Error); });
  }
  void Load(const QString& Path) {
    Session.StartLoading(Path);
    ASSERT_TRUE(RunUntil([&] { return !Session.Loading(); }));
  }

  test::TAppSandbox Sandbox;
  TReplaySession Session;
  QStringList Errors;  // one per finished load the hook heard of
};

TEST_F(ReplaySessionTest, ALoadedLogIsReplayedCountedAndClosed) {
  Load(SaveGame(Sandbox.Folder(), "a.log", 30));
  ASSERT_EQ(Errors, QStringList{QString()});
  ASSERT_NE(Session.Log(), nullptr);
  ASSERT_NE(Session.Timeline(), nullptr);
  EXPECT_EQ(Session.Timeline()->TurnCount(), 30);
  // A loaded log counts its own turns; the options of a game count its duration.
  EXPECT_EQ(Session.TotalTurns(), 30);
  EXPECT_EQ(Session.ProgressMaximum(), 30);
  TFractalFoodInitializer* Food = new TFractalFoodInitializer(11);
  Session.SetOptions(std::make_unique<TGameOptions>(11, 5, 400, Food));
  EXPECT_EQ(Session.TotalTurns(), 400);
  EXPECT_EQ(Session.ProgressMaximum(), 400);
  EXPECT_EQ(Session.AvailableTurns(), 30);
  Session.SetOptions(nullptr);

  TLogReader& Reader = Session.StartReplay();
  EXPECT_EQ(Session.Reader(), &Reader);
  Session.Close();
  EXPECT_EQ(Session.Log(), nullptr);
  EXPECT_EQ(Session.Reader(), nullptr);
  EXPECT_EQ(Session.Timeline(), nullptr);
  EXPECT_EQ(Session.Meta(), nullptr);
  EXPECT_EQ(Session.Notes(), nullptr);
  EXPECT_EQ(Session.TotalTurns(), 0);
}

TEST_F(ReplaySessionTest, AFailedLoadKeepsTheLogShownAndAnOvertakenOneIsNeverHeardOf) {
  const QString Short = SaveGame(Sandbox.Folder(), "short.log", 10);
  const QString Long = SaveGame(Sandbox.Folder(), "long.log", 40);
  const QString Bad = QDir(Sandbox.Folder()).filePath("bad.log");
  QFile File(Bad);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("NoSuchEvent 1 2\r\n");
  File.close();

  Load(Short);
  Session.StartReplay();
  Load(Bad);
  ASSERT_EQ(Errors.size(), 2);
  EXPECT_TRUE(Errors[1].startsWith("Ошибка при загрузке лога в строке 1"))
      << Errors[1].toStdString();
  ASSERT_NE(Session.Log(), nullptr);
  EXPECT_EQ(Session.Timeline()->TurnCount(), 10);
  EXPECT_NE(Session.Reader(), nullptr);

  // The second request cancels the first, which ends unheard of; the long log replaces the
  // short one together with its replay.
  Session.StartLoading(Short);
  Load(Long);
  RunUntil([] { return false; }, 500);  // a late word of the cancelled load would come now
  ASSERT_EQ(Errors.size(), 3);
  EXPECT_EQ(Errors[2], QString());
  EXPECT_EQ(Session.Timeline()->TurnCount(), 40);
  EXPECT_EQ(Session.Reader(), nullptr);
}

}  // namespace
}  // namespace zv
