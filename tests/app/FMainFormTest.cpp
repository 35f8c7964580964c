// The main window driven through its real actions on the offscreen platform: the
// enabled rules, the delay and zoom steps, the stored view settings, and whole runs of a
// game and of a saved log up to the results dialog.
#include "app/FMainForm.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "AppTestSupport.h"
#include "app/FNewGameForm.h"
#include "app/FResultsForm.h"
#include "log/Log.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/GameState.h"
#include "view/WorldView.h"

namespace zv {
namespace {

QAction* Action(TMainForm& Form, const char* Name) {
  QAction* Found = Form.findChild<QAction*>(Name);
  EXPECT_NE(Found, nullptr) << Name;
  return Found;
}

// Runs Handle on the next modal dialog of class T as soon as it is shown.
template <typename T>
void OnNextDialog(std::function<void(T&)> Handle) {
  auto* Poll = new QTimer;
  QObject::connect(Poll, &QTimer::timeout, [Poll, Handle] {
    if (auto* Dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      Poll->stop();
      Poll->deleteLater();
      Handle(*Dialog);
    }
  });
  Poll->start(5);
}

// Lets the event loop run until Done holds or Seconds pass.
bool RunUntil(const std::function<bool()>& Done, int Seconds = 30) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < Seconds * 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return Done();
}

std::vector<std::pair<QString, QString>> ResultRows(TResultsForm& Form) {
  std::vector<std::pair<QString, QString>> Rows;
  auto* List = Form.findChild<QTreeWidget*>("resultsListView");
  for (int i = 0; List && i < List->topLevelItemCount(); ++i)
    Rows.emplace_back(List->topLevelItem(i)->text(0) + " " + List->topLevelItem(i)->text(2),
                      List->topLevelItem(i)->text(1));
  return Rows;
}

class MainFormTest : public ::testing::Test {
 protected:
  QString Player(const char* Name) const {
    return QDir(test::BinFolder()).filePath(QString(Name) + ".so");
  }

  // Sets the stored game: size, ants, duration and players.
  void StoreGame(int Size, int Ants, int Duration, const QStringList& Players, int Delay = 5) {
    QString Ini =
        QString(
            "[visualization]\ndelay=%1\n[settings]\nmapSize=%2\nantsPerHill=%3\nduration=%4\n"
            "[players]\ncount=%5\n")
            .arg(Delay)
            .arg(Size)
            .arg(Ants)
            .arg(Duration)
            .arg(Players.size());
    for (int i = 0; i < Players.size(); ++i) Ini += QString("player%1=%2\n").arg(i).arg(Players[i]);
    Sandbox.WriteIni(Ini);
  }

  test::TAppSandbox Sandbox;
};

TEST_F(MainFormTest, FirstStartDefaultsAndEnabledRules) {
  TMainForm Form;
  Form.UpdateActions();
  EXPECT_EQ(Form.View().CellSize(), 8);
  EXPECT_EQ(Form.Delay(), 10);
  EXPECT_TRUE(Action(Form, "StartGameAction")->isEnabled());
  EXPECT_TRUE(Action(Form, "ShowLogAction")->isEnabled());
  EXPECT_TRUE(Action(Form, "AboutAction")->isEnabled());
  EXPECT_FALSE(Action(Form, "PauseGameAction")->isEnabled());
  EXPECT_FALSE(Action(Form, "FasterAction")->isEnabled());
  EXPECT_FALSE(Action(Form, "SlowerAction")->isEnabled());  // no game in progress
  EXPECT_EQ(Action(Form, "ZoomInAction")->shortcut(), QKeySequence(Qt::Key_Down));
  EXPECT_EQ(Action(Form, "FasterAction")->shortcut(), QKeySequence(Qt::Key_Right));
  EXPECT_EQ(Form.windowTitle(), "Зувиран: Велистрон");
}

TEST_F(MainFormTest, StoredViewSettingsAreClamped) {
  const struct {
    const char* Ini;
    int32_t CellSize, Delay;
  } Cases[] = {{"cellSize=1\ndelay=3", 2, 5},
               {"cellSize=40\ndelay=5000", 32, 2000},
               {"cellSize=abc\ndelay=", 8, 10},
               {"cellSize=17\ndelay=999", 17, 999}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Ini);
    Sandbox.WriteIni(QString("[visualization]\n") + c.Ini + "\n");
    {
      TMainForm Form;
      EXPECT_EQ(Form.View().CellSize(), c.CellSize);
      EXPECT_EQ(Form.Delay(), c.Delay);
    }
    // Closing writes the values back as they are in use.
    EXPECT_TRUE(Sandbox.IniText().contains(QString("cellSize=%1").arg(c.CellSize)));
    EXPECT_TRUE(Sandbox.IniText().contains(QString("delay=%1").arg(c.Delay)));
  }
}

TEST_F(MainFormTest, ZoomStepsStopAtTheBounds) {
  const struct {
    int Start;
    const char* Step;
    int End;
    const char* Disabled;
  } Cases[] = {{31, "ZoomInAction", 32, "ZoomInAction"}, {3, "ZoomOutAction", 2, "ZoomOutAction"}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Step);
    Sandbox.WriteIni(QString("[visualization]\ncellSize=%1\n").arg(c.Start));
    TMainForm Form;
    Form.UpdateActions();
    ASSERT_TRUE(Action(Form, c.Step)->isEnabled());
    Action(Form, c.Step)->trigger();
    Form.UpdateActions();
    EXPECT_EQ(Form.View().CellSize(), c.End);
    EXPECT_FALSE(Action(Form, c.Disabled)->isEnabled());
  }
}

TEST_F(MainFormTest, DebugWordIsTheFirstArgumentInAnyCase) {
  EXPECT_TRUE(TMainForm::IsDebugWord({"zuviran", "DEBUG"}));
  EXPECT_TRUE(TMainForm::IsDebugWord({"zuviran", "Debug", "x"}));
  EXPECT_FALSE(TMainForm::IsDebugWord({"zuviran", "x", "debug"}));
  EXPECT_FALSE(TMainForm::IsDebugWord({"zuviran"}));
}

// A saved log of a short game of two sample players, and its engine standings.
struct TSavedGame {
  QString Path;
  std::vector<int32_t> Food;  // by hill
};

TSavedGame SaveGame(const QString& Folder, const QString& A, const QString& B, int Turns) {
  TLog Log;
  TGame Game(&Log);
  TFractalFoodInitializer Food(11);
  Game.SetOptions(TGameOptions(11, 5, Turns, &Food));
  Game.AddPlayer(std::make_unique<TPlayer>(A.toStdString()));
  Game.AddPlayer(std::make_unique<TPlayer>(B.toStdString()));
  Game.Start();
  while (!Game.IsOver()) Game.DoTurn();
  TSavedGame Saved{QDir(Folder).filePath("saved.log"), {}};
  for (int32_t i = 0; i < 2; ++i)
    Saved.Food.push_back(Game.State()->GetCell(Game.State()->GetHill(i).Position()).Food());
  Log.SaveToFile(Saved.Path.toStdString());
  return Saved;
}

TEST_F(MainFormTest, DelayStepsDuringAReplay) {
  const TSavedGame Saved = SaveGame(Sandbox.Folder(), Player("forager"), Player("walker"), 300);
  const struct {
    int Start;
    const char* Step;
    int End;
  } Cases[] = {{11, "FasterAction", 5}, {999, "SlowerAction", 1998}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Step);
    Sandbox.WriteIni(QString("[visualization]\ndelay=%1\n").arg(c.Start));
    TMainForm Form;
    Form.OpenLogDialog().selectFile(Saved.Path);
    OnNextDialog<QFileDialog>([&](QFileDialog& Dialog) {
      Dialog.selectFile(Saved.Path);
      static_cast<QDialog&>(Dialog).done(QDialog::Accepted);
    });
    Action(Form, "ShowLogAction")->trigger();
    ASSERT_TRUE(RunUntil([&] { return Form.View().GameInProgress(); }));
    Form.UpdateActions();
    ASSERT_TRUE(Action(Form, c.Step)->isEnabled());
    Action(Form, c.Step)->trigger();
    Form.UpdateActions();
    EXPECT_EQ(Form.Delay(), c.End);
    EXPECT_FALSE(Action(Form, c.Step)->isEnabled());
    EXPECT_EQ(Form.ProgressMaximum(), 301);  // the loaded log's turn count
    Form.StopAll();
  }
}

TEST_F(MainFormTest, NewGameIsPlayedReplayedAndSavedWithTheEngineStandings) {
  StoreGame(11, 5, 40, {Player("forager"), Player("walker")});
  TMainForm Form;
  OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
  std::vector<std::pair<QString, QString>> Rows;
  OnNextDialog<TResultsForm>([&](TResultsForm& Dialog) {
    Rows = ResultRows(Dialog);
    Dialog.accept();
  });
  Action(Form, "StartGameAction")->trigger();
  ASSERT_TRUE(RunUntil([&] { return !Rows.empty(); }));
  ASSERT_TRUE(RunUntil([&] { return !Form.GameRunning(); }));
  EXPECT_EQ(Form.ProgressMaximum(), 40);

  // The saved game.log replays to the same standings through Show log.
  const QString LogPath = TMainForm::GameLogPath();
  ASSERT_TRUE(QFile::exists(LogPath));
  TLog Saved;
  Saved.LoadFromFile(LogPath.toStdString());
  EXPECT_EQ(Saved.TurnCount(), 41);
  std::vector<std::pair<QString, QString>> Replayed;
  Form.OpenLogDialog().selectFile(LogPath);
  OnNextDialog<QFileDialog>([&](QFileDialog& Dialog) {
    Dialog.selectFile(LogPath);
    static_cast<QDialog&>(Dialog).done(QDialog::Accepted);
  });
  OnNextDialog<TResultsForm>([&](TResultsForm& Dialog) {
    Replayed = ResultRows(Dialog);
    Dialog.accept();
  });
  Action(Form, "ShowLogAction")->trigger();
  ASSERT_TRUE(RunUntil([&] { return !Replayed.empty(); }));
  EXPECT_EQ(Replayed, Rows);
  EXPECT_EQ(Form.ProgressMaximum(), 41);
  ASSERT_EQ(Rows.size(), 2u);
}

TEST_F(MainFormTest, GameStoppedByNewGameLeavesItsPartialLog) {
  // The largest game takes the worker about a second: it is still running when stopped.
  StoreGame(99, 50, 10000,
            {Player("forager"), Player("raider"), Player("walker"), Player("forager")}, 2000);
  TMainForm Form;
  OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
  Action(Form, "StartGameAction")->trigger();
  ASSERT_TRUE(Form.GameRunning());
  ASSERT_TRUE(RunUntil([&] { return Form.Log()->TurnCount() >= 5; }));
  // The second New game stops the first game; cancelling its dialog starts nothing.
  OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.reject(); });
  Action(Form, "StartGameAction")->trigger();
  EXPECT_FALSE(Form.GameRunning());
  EXPECT_EQ(Form.Log(), nullptr);
  TLog Partial;
  Partial.LoadFromFile(TMainForm::GameLogPath().toStdString());
  EXPECT_GE(Partial.TurnCount(), 5);
  EXPECT_LT(Partial.TurnCount(), 10000);
  EXPECT_EQ(Partial.GetEvent(Partial.EventCount() - 1)->ToText(), "EndTurn");
}

TEST_F(MainFormTest, PlayerThatNeverReturnsMakesTheStopFail) {
  const QString Sleeper = QDir(test::TestPlayersFolder()).filePath("sleeper.so");
  StoreGame(11, 5, 100, {Sleeper});
  TMainForm Form;
  OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
  Action(Form, "StartGameAction")->trigger();
  ASSERT_TRUE(Form.GameRunning());
  void* Handle = dlopen(Sleeper.toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(Handle, nullptr);
  auto IsSleeping = reinterpret_cast<int (*)()>(dlsym(Handle, "IsSleeping"));
  auto StopSleeping = reinterpret_cast<void (*)()>(dlsym(Handle, "StopSleeping"));
  ASSERT_TRUE(IsSleeping && StopSleeping);
  ASSERT_TRUE(RunUntil([&] { return IsSleeping() != 0; }));  // inside its first ant's call

  Sandbox.ClearMessages();
  Action(Form, "ShowLogAction")->trigger();  // stops first, and gives up after ten seconds
  EXPECT_EQ(Sandbox.MessageTexts(), QStringList{"Не удалось остановить игру."});
  EXPECT_TRUE(Form.GameRunning());
  // Once the player lets go, the worker ends and the window can stop it.
  StopSleeping();
  EXPECT_NO_THROW(Form.StopAll());
  EXPECT_FALSE(Form.GameRunning());
  dlclose(Handle);
}

}  // namespace
}  // namespace zv
