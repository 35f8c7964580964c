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
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "AppTestSupport.h"
#include "app/FExportForm.h"
#include "app/FNewGameForm.h"
#include "app/FResultsForm.h"
#include "app/Settings.h"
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

// Runs Handle on the next modal dialog of class T as soon as it is shown. A dialog that
// may never come is waited for only as long as Owner lives.
template <typename T>
void OnNextDialog(std::function<void(T&)> Handle, QObject* Owner = nullptr) {
  auto* Poll = new QTimer(Owner);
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

TEST_F(MainFormTest, TheDesignedWindowItsActionsAndItsMenus) {
  TMainForm Form;
  EXPECT_EQ(Form.windowTitle(), "Зувиран: Велистрон");
  EXPECT_EQ(Form.size(), QSize(638, 623));  // the restored size; the program opens maximized
  EXPECT_EQ(Form.font().family(), "MS Sans Serif");
  EXPECT_EQ(Form.font().pointSize(), 8);

  struct TActionCase {
    const char* Name;
    const char* Caption;
    const char* Category;  // empty: none
    QKeySequence Shortcut;
    bool Checkable;
  };
  const TActionCase Actions[] = {
      {"StartGameAction", "Новая...", "Игра", QKeySequence("Ctrl+N"), false},
      {"ShowLogAction", "Просмотр лога", "Игра", QKeySequence(), false},
      {"PauseGameAction", "Пауза", "Игра", QKeySequence(Qt::Key_Space), true},
      {"ZoomInAction", "Увеличить", "Вид", QKeySequence(Qt::Key_Down), false},
      {"ZoomOutAction", "Уменьшить", "Вид", QKeySequence(Qt::Key_Up), false},
      {"FasterAction", "Быстрее", "Вид", QKeySequence(Qt::Key_Right), false},
      {"SlowerAction", "Медленнее", "Вид", QKeySequence(Qt::Key_Left), false},
      {"AboutAction", "О программе", "", QKeySequence(), false},
      {"ExportAction", "Экспорт...", "Игра", QKeySequence("Ctrl+E"), false},
  };
  for (const TActionCase& c : Actions) {
    SCOPED_TRACE(c.Name);
    QAction* A = Action(Form, c.Name);
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->text(), c.Caption);
    EXPECT_EQ(A->property("category").toString(), c.Category);
    EXPECT_EQ(A->shortcut(), c.Shortcut);
    EXPECT_EQ(A->isCheckable(), c.Checkable);
  }

  // The menu bar: "Игра" and "Вид" with their items in order, then About as an item of
  // its own.
  auto* Bar = Form.findChild<QMenuBar*>("MainMenu");
  ASSERT_NE(Bar, nullptr);
  EXPECT_EQ(Form.menuBar(), Bar);
  const QList<QAction*> Top = Bar->actions();
  ASSERT_EQ(Top.size(), 3);
  ASSERT_NE(Top[0]->menu(), nullptr);
  ASSERT_NE(Top[1]->menu(), nullptr);
  EXPECT_EQ(Top[0]->text(), "Игра");
  EXPECT_EQ(Top[1]->text(), "Вид");
  EXPECT_EQ(Top[2], Action(Form, "AboutAction"));
  EXPECT_EQ(Top[2]->menu(), nullptr);
  const auto Items = [](QMenu* Menu) {
    QStringList Names;
    for (QAction* A : Menu->actions()) Names << (A->isSeparator() ? "-" : A->objectName());
    return Names;
  };
  EXPECT_EQ(Items(Top[0]->menu()),
            (QStringList{"StartGameAction", "ShowLogAction", "-", "PauseGameAction", "-",
                         "ExportAction"}));
  EXPECT_EQ(Items(Top[1]->menu()),
            (QStringList{"ZoomInAction", "ZoomOutAction", "FasterAction", "SlowerAction"}));

  // The view fills the client area above the 17-pixel progress bar at the bottom.
  Form.show();
  test::RunUntilIdle();
  auto* Progress = Form.findChild<QProgressBar*>("TimeProgress");
  ASSERT_NE(Progress, nullptr);
  QWidget* Client = Form.centralWidget();
  EXPECT_EQ(Progress->height(), 17);
  EXPECT_EQ(Progress->geometry().bottom(), Client->height() - 1);
  EXPECT_EQ(Progress->width(), Client->width());
  EXPECT_EQ(Form.View().geometry(), QRect(0, 0, Client->width(), Progress->y()));

  auto* Timer = Form.findChild<QTimer*>("Timer");
  ASSERT_NE(Timer, nullptr);
  EXPECT_EQ(Timer->interval(), 20);
  EXPECT_FALSE(Timer->isActive());

  QFileDialog& Open = Form.OpenLogDialog();
  EXPECT_EQ(Open.defaultSuffix(), "log");
  EXPECT_EQ(Open.nameFilters(), QStringList{"Log files (*.log)"});
  EXPECT_EQ(Open.fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(Open.acceptMode(), QFileDialog::AcceptOpen);
}

TEST_F(MainFormTest, ShowLogOpensWhereTheGameLogIsWritten) {
  {
    TMainForm Form;
    EXPECT_EQ(Form.OpenLogDialog().directory().absolutePath(),
              QDir(Sandbox.Folder()).absolutePath());
  }
  // A program folder that cannot be written: game.log goes to the user's data folder,
  // and so does the dialog.
  QStandardPaths::setTestModeEnabled(true);
  TSettings::SetProgramFolder(QDir(Sandbox.Folder()).filePath("missing"));
  {
    TMainForm Form;
    const QString Data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    EXPECT_EQ(QFileInfo(TMainForm::GameLogPath()).absolutePath(), QDir(Data).absolutePath());
    EXPECT_EQ(Form.OpenLogDialog().directory().absolutePath(), QDir(Data).absolutePath());
  }
  QStandardPaths::setTestModeEnabled(false);
}

TEST_F(MainFormTest, TheAboutBoxNamesTheProgramAndItsAuthors) {
  TMainForm Form;
  Action(Form, "AboutAction")->trigger();
  ASSERT_EQ(Sandbox.Messages().size(), 1u);
  const TMessage& About = Sandbox.Messages()[0];
  EXPECT_EQ(About.Caption, "О программе...");
  EXPECT_EQ(About.Icon, QMessageBox::NoIcon);
  const QStringList Lines = About.Text.split("\r\n");
  ASSERT_GE(Lines.size(), 4);
  EXPECT_EQ(Lines[0], "\"Зувиран: Велистрон\"");
  EXPECT_EQ(Lines[1], "");
  EXPECT_FALSE(Lines[2].isEmpty());  // who had the idea and wrote the program
  EXPECT_FALSE(Lines[3].isEmpty());  // who tested it and gave advice
  EXPECT_EQ(About.Text.count('\n'), About.Text.count("\r\n"));
  // Where the settings live, since that may be the user's folder.
  EXPECT_TRUE(About.Text.contains(QDir::toNativeSeparators(Sandbox.IniPath())));
}

TEST_F(MainFormTest, ASettingsFileThatCannotBeWrittenAtCloseIsReported) {
  auto Form = std::make_unique<TMainForm>();
  // A regular file where the folder should be: the settings cannot be written below it.
  const QString Blocker = QDir(Sandbox.Folder()).filePath("blocker");
  QFile File(Blocker);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.close();
  TSettings::SetPath(QDir(Blocker).filePath("zuviran.ini"));
  Form.reset();
  ASSERT_EQ(Sandbox.Messages().size(), 1u);
  EXPECT_EQ(Sandbox.Messages()[0].Text, "Не удалось сохранить настройки");
  EXPECT_EQ(Sandbox.Messages()[0].Caption, "Зувиран: Велистрон");
  EXPECT_EQ(Sandbox.Messages()[0].Icon, QMessageBox::Critical);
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

// Played turns of the game are saved (all of them by default; fewer leave a log without
// its end).
TSavedGame SaveGame(const QString& Folder, const QString& A, const QString& B, int Turns,
                    int Played = -1) {
  TLog Log;
  TGame Game(&Log);
  TFractalFoodInitializer Food(11);
  Game.SetOptions(TGameOptions(11, 5, Turns, &Food));
  Game.AddPlayer(std::make_unique<TInProcessPlayer>(A.toStdString()));
  Game.AddPlayer(std::make_unique<TInProcessPlayer>(B.toStdString()));
  Game.Start();
  for (int i = 0; !Game.IsOver() && i != Played; ++i) Game.DoTurn();
  TSavedGame Saved{QDir(Folder).filePath("saved.log"), {}};
  for (int32_t i = 0; i < 2; ++i)
    Saved.Food.push_back(Game.State()->GetCell(Game.State()->GetHill(i).Position()).Food());
  Log.SaveToFile(Saved.Path.toStdString());
  return Saved;
}

// Runs Show log with Path chosen in its file dialog.
void ShowLog(TMainForm& Form, const QString& Path) {
  Form.OpenLogDialog().selectFile(Path);
  OnNextDialog<QFileDialog>([Path](QFileDialog& Dialog) {
    Dialog.selectFile(Path);
    static_cast<QDialog&>(Dialog).done(QDialog::Accepted);
  });
  Action(Form, "ShowLogAction")->trigger();
}

QTimer& ProgressTimer(TMainForm& Form) {
  return *Form.findChild<QTimer*>("Timer");
}
QProgressBar& Progress(TMainForm& Form) {
  return *Form.findChild<QProgressBar*>("TimeProgress");
}

TEST_F(MainFormTest, ALogWithoutItsEndStopsAtItsLastTurnAndStaysInProgress) {
  const TSavedGame Saved = SaveGame(Sandbox.Folder(), Player("forager"), Player("walker"), 300, 30);
  Sandbox.WriteIni("[visualization]\ndelay=20\n");
  TMainForm Form;
  bool ResultsShown = false;
  OnNextDialog<TResultsForm>(
      [&](TResultsForm& Dialog) {
        ResultsShown = true;
        Dialog.reject();
      },
      &Form);
  ShowLog(Form, Saved.Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() == 30; }));
  ASSERT_TRUE(RunUntil([&] { return Progress(Form).value() == 30; }));
  // Nothing more comes: a further tick applies nothing and shows no results.
  RunUntil([] { return false; }, 1);
  EXPECT_EQ(Form.View().CurrentTurn(), 30);
  EXPECT_FALSE(ResultsShown);
  EXPECT_EQ(Progress(Form).maximum(), 30);  // the loaded log's turn count
  EXPECT_TRUE(ProgressTimer(Form).isActive());
  Form.UpdateActions();
  for (const char* Name : {"PauseGameAction", "FasterAction", "SlowerAction"}) {
    SCOPED_TRACE(Name);
    EXPECT_TRUE(Action(Form, Name)->isEnabled());
  }
  Form.StopAll();
}

TEST_F(MainFormTest, PauseStopsTheReplayAndResumeGoesOn) {
  const TSavedGame Saved = SaveGame(Sandbox.Folder(), Player("forager"), Player("walker"), 300);
  TMainForm Form;  // delay 10
  ShowLog(Form, Saved.Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() >= 3; }));
  QAction* Pause = Action(Form, "PauseGameAction");
  Form.UpdateActions();
  ASSERT_TRUE(Pause->isEnabled());
  Pause->trigger();
  EXPECT_TRUE(Pause->isChecked());
  const int32_t Paused = Form.View().CurrentTurn();
  RunUntil([] { return false; }, 1);
  EXPECT_EQ(Form.View().CurrentTurn(), Paused);

  Pause->trigger();
  EXPECT_FALSE(Pause->isChecked());
  EXPECT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() > Paused; }));

  // A new replay starts running, and its check mark says so.
  Pause->trigger();
  ASSERT_TRUE(Pause->isChecked());
  ShowLog(Form, Saved.Path);
  EXPECT_FALSE(Pause->isChecked());
  EXPECT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() >= 3; }));
  Form.StopAll();
}

TEST_F(MainFormTest, ALogThatDoesNotLoadIsReportedAndStartsNoReplay) {
  const QString Bad = QDir(Sandbox.Folder()).filePath("bad.log");
  QFile File(Bad);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("NoSuchEvent 1 2\r\n");
  File.close();
  TMainForm Form;
  ShowLog(Form, Bad);
  ASSERT_EQ(Sandbox.Messages().size(), 1u);
  EXPECT_TRUE(Sandbox.Messages()[0].Text.startsWith("Ошибка при загрузке лога в строке 1"))
      << Sandbox.Messages()[0].Text.toStdString();
  EXPECT_EQ(Sandbox.Messages()[0].Icon, QMessageBox::Critical);
  EXPECT_FALSE(ProgressTimer(Form).isActive());
  EXPECT_FALSE(Form.Playing());
  EXPECT_FALSE(Form.View().GameInProgress());
}

TEST_F(MainFormTest, AnEmptyLogShowsAnEmptyBarNotABusyOne) {
  const QString Empty = QDir(Sandbox.Folder()).filePath("empty.log");
  QFile File(Empty);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.close();
  TMainForm Form;
  ShowLog(Form, Empty);
  ASSERT_TRUE(Sandbox.Messages().empty()) << Sandbox.MessageTexts().join("\n").toStdString();
  EXPECT_EQ(Form.ProgressMaximum(), 0);
  ASSERT_TRUE(ProgressTimer(Form).isActive());
  RunUntil([] { return false; }, 1);
  // A range of 0 to 0 would turn the bar into a busy indicator moving for ever.
  EXPECT_LT(Progress(Form).minimum(), Progress(Form).maximum());
  EXPECT_EQ(Progress(Form).value(), 0);
  Form.StopAll();
}

TEST_F(MainFormTest, TheKeysOfTheActionsWorkInTheWindow) {
  const TSavedGame Saved = SaveGame(Sandbox.Folder(), Player("forager"), Player("walker"), 300);
  Sandbox.WriteIni("[visualization]\ndelay=40\n");
  TMainForm Form;
  Form.show();
  ShowLog(Form, Saved.Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().GameInProgress(); }));
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));

  const auto Press = [&](Qt::Key Key) {
    test::RunUntilIdle();  // the enabled rules run first, as between two key strokes
    QTest::keyClick(&Form, Key);
  };
  // The arrows run crosswise: Down zooms in, Up zooms out, Right is faster.
  Press(Qt::Key_Down);
  EXPECT_EQ(Form.View().CellSize(), 9);
  Press(Qt::Key_Up);
  Press(Qt::Key_Up);
  EXPECT_EQ(Form.View().CellSize(), 7);
  Press(Qt::Key_Right);
  EXPECT_EQ(Form.Delay(), 20);
  Press(Qt::Key_Left);
  Press(Qt::Key_Left);
  EXPECT_EQ(Form.Delay(), 80);
  Press(Qt::Key_Space);
  EXPECT_TRUE(Action(Form, "PauseGameAction")->isChecked());
  Press(Qt::Key_Space);
  EXPECT_FALSE(Action(Form, "PauseGameAction")->isChecked());

  bool Opened = false;
  OnNextDialog<TNewGameForm>([&](TNewGameForm& Dialog) {
    Opened = true;
    Dialog.reject();
  });
  test::RunUntilIdle();
  QTest::keyClick(&Form, Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(Opened);
}

TEST_F(MainFormTest, KeysFasterThanTheIdleCycleKeepTheBounds) {
  const TSavedGame Saved = SaveGame(Sandbox.Folder(), Player("forager"), Player("walker"), 300);
  const struct {
    const char* Ini;
    Qt::Key Key;
    int32_t Delay, CellSize;
  } Cases[] = {{"delay=11", Qt::Key_Right, 5, 8},
               {"delay=999", Qt::Key_Left, 1998, 8},
               {"cellSize=31", Qt::Key_Down, 10, 32},
               {"cellSize=3", Qt::Key_Up, 10, 2}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Ini);
    Sandbox.WriteIni(QString("[visualization]\n") + c.Ini + "\n");
    TMainForm Form;
    Form.show();
    ShowLog(Form, Saved.Path);
    ASSERT_TRUE(RunUntil([&] { return Form.View().GameInProgress(); }));
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    test::RunUntilIdle();
    // Three strokes before the event loop is idle again: the first step leaves the
    // action disabled, and the others must see that.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&Form, c.Key);
    EXPECT_EQ(Form.Delay(), c.Delay);
    EXPECT_EQ(Form.View().CellSize(), c.CellSize);
    Form.StopAll();
  }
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
    ShowLog(Form, Saved.Path);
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

// The standings that the engine itself reaches in a game of these options and players,
// as rows of the results dialog would show them without the place: name and food.
std::vector<std::pair<QString, QString>> EngineStandings(int Size, int Ants, int Duration,
                                                         const QStringList& Players) {
  TLog Log;
  TGame Game(&Log);
  TFractalFoodInitializer Food(Size);
  Game.SetOptions(TGameOptions(Size, Ants, Duration, &Food));
  for (const QString& Path : Players) Game.AddPlayer(std::make_unique<TInProcessPlayer>(Path.toStdString()));
  Game.Start();
  while (!Game.IsOver()) Game.DoTurn();
  const std::unique_ptr<TScores> Scores = Game.State()->CalcScores();
  std::vector<std::pair<QString, QString>> Rows;
  for (int32_t i = 0; i < Scores->HillCount(); ++i)
    Rows.emplace_back(QString::fromStdString(Scores->GetHill(i)->Name()),
                      QString::number(Scores->GetFood(i)));
  return Rows;
}

TEST_F(MainFormTest, NewGameIsPlayedReplayedAndSavedWithTheEngineStandings) {
  const QStringList Players = {Player("forager"), Player("walker")};
  StoreGame(11, 5, 40, Players);
  TMainForm Form;
  // The user confirms the dialog with its OK button.
  OnNextDialog<TNewGameForm>(
      [](TNewGameForm& Dialog) { Dialog.findChild<QPushButton*>("okButton")->click(); });
  std::vector<std::pair<QString, QString>> Rows;
  int32_t MaximumDuringGame = -1;
  OnNextDialog<TResultsForm>([&](TResultsForm& Dialog) {
    Rows = ResultRows(Dialog);
    MaximumDuringGame = Progress(Form).maximum();
    Dialog.accept();
  });
  Action(Form, "StartGameAction")->trigger();
  ASSERT_TRUE(RunUntil([&] { return !Rows.empty(); }));
  ASSERT_TRUE(RunUntil([&] { return !Form.GameRunning(); }));
  EXPECT_EQ(MaximumDuringGame, 40);  // the chosen duration
  // After the end the bar is refreshed once more and then stands still at the end.
  ASSERT_TRUE(RunUntil([&] { return !ProgressTimer(Form).isActive(); }));
  EXPECT_EQ(Progress(Form).value(), 40);

  // The rows are the engine's own standings, each with its place.
  const auto Engine = EngineStandings(11, 5, 40, Players);
  ASSERT_EQ(Rows.size(), Engine.size());
  ASSERT_EQ(Rows.size(), 2u);
  const QString Best = Engine[0].second == Engine[1].second ? " 1" : " 2";
  EXPECT_EQ(Rows[0], std::make_pair(Engine[0].first + " 1", Engine[0].second));
  EXPECT_EQ(Rows[1], std::make_pair(Engine[1].first + Best, Engine[1].second));

  // The saved game.log replays to the same standings through Show log.
  const QString LogPath = TMainForm::GameLogPath();
  ASSERT_TRUE(QFile::exists(LogPath));
  TLog Saved;
  Saved.LoadFromFile(LogPath.toStdString());
  EXPECT_EQ(Saved.TurnCount(), 41);
  std::vector<std::pair<QString, QString>> Replayed;
  int32_t MaximumOfTheLog = -1;
  OnNextDialog<TResultsForm>([&](TResultsForm& Dialog) {
    Replayed = ResultRows(Dialog);
    MaximumOfTheLog = Progress(Form).maximum();
    Dialog.accept();
  });
  ShowLog(Form, LogPath);
  ASSERT_TRUE(RunUntil([&] { return !Replayed.empty(); }));
  EXPECT_EQ(Replayed, Rows);
  EXPECT_EQ(Form.ProgressMaximum(), 41);
  EXPECT_EQ(MaximumOfTheLog, 41);  // the log's turn count, although a game came before
}

TEST_F(MainFormTest, AGameStoppedByNewGameShowLogOrClosingLeavesItsPartialLog) {
  // The largest game takes the worker about a second: it is still running when stopped.
  StoreGame(99, 50, 10000,
            {Player("forager"), Player("raider"), Player("walker"), Player("forager")}, 2000);
  enum TStop { NewGame, ShowLogCancelled, Close };
  for (const TStop Stop : {NewGame, ShowLogCancelled, Close}) {
    SCOPED_TRACE(Stop);
    QFile::remove(TMainForm::GameLogPath());
    TMainForm Form;
    Form.show();
    OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
    Action(Form, "StartGameAction")->trigger();
    ASSERT_TRUE(Form.GameRunning());
    ASSERT_TRUE(RunUntil([&] { return Form.Log()->TurnCount() >= 5; }));
    switch (Stop) {
      case NewGame:
        // The second New game stops the first game; cancelling its dialog starts nothing.
        OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.reject(); });
        Action(Form, "StartGameAction")->trigger();
        break;
      case ShowLogCancelled:
        OnNextDialog<QFileDialog>(
            [](QFileDialog& Dialog) { static_cast<QDialog&>(Dialog).done(QDialog::Rejected); });
        Action(Form, "ShowLogAction")->trigger();
        break;
      case Close:
        Form.close();
        break;
    }
    EXPECT_FALSE(Form.GameRunning());
    EXPECT_EQ(Form.Log(), nullptr);
    EXPECT_FALSE(ProgressTimer(Form).isActive());  // the progress bar stands still
    TLog Partial;
    Partial.LoadFromFile(TMainForm::GameLogPath().toStdString());
    EXPECT_GE(Partial.TurnCount(), 5);
    EXPECT_LT(Partial.TurnCount(), 10000);
    EXPECT_EQ(Partial.GetEvent(Partial.EventCount() - 1)->ToText(), "EndTurn");
  }
}

TEST_F(MainFormTest, AGameThatFailsSavesItsLogUpToTheFailureAndShowsNoResults) {
  // The first ant's answer is an unknown action: the game ends inside its first turn
  // with an ant.
  const QString Failing = QDir(test::TestPlayersFolder()).filePath("action_code10.so");
  StoreGame(11, 5, 100, {Player("walker"), Failing});
  QFile::remove(TMainForm::GameLogPath());
  TMainForm Form;
  bool ResultsShown = false;
  OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
  OnNextDialog<TResultsForm>(
      [&](TResultsForm& Dialog) {
        ResultsShown = true;
        Dialog.reject();
      },
      &Form);
  Action(Form, "StartGameAction")->trigger();
  ASSERT_TRUE(RunUntil([&] { return !Form.GameRunning(); }));
  // The replay applies the complete turns and then stands still.
  const int32_t Complete = Form.Log()->TurnCount();
  ASSERT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() == Complete; }));
  RunUntil([] { return false; }, 1);
  EXPECT_EQ(Form.View().CurrentTurn(), Complete);
  EXPECT_FALSE(ResultsShown);
  EXPECT_TRUE(Sandbox.Messages().empty()) << Sandbox.MessageTexts().join("\n").toStdString();

  TLog Saved;
  Saved.LoadFromFile(TMainForm::GameLogPath().toStdString());
  EXPECT_EQ(Saved.EventCount(), Form.Log()->EventCount());
  EXPECT_EQ(Saved.TurnCount(), Complete);
  EXPECT_LT(Complete, 100);
  Form.StopAll();
}

TEST_F(MainFormTest, PlayerThatNeverReturnsMakesTheStopFail) {
  const QString Sleeper = QDir(test::TestPlayersFolder()).filePath("sleeper.so");
  StoreGame(11, 5, 100, {Sleeper});
  TMainForm Form;
  Form.show();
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
  // While the stop waits, the user asks again for New game and Show log and tries to
  // close the window: the waiting stop goes on alone.
  bool Asked = false;
  QTimer::singleShot(300, &Form, [&] {
    Asked = true;
    Action(Form, "StartGameAction")->trigger();
    Action(Form, "ShowLogAction")->trigger();
    Form.close();
  });
  QElapsedTimer Clock;
  Clock.start();
  Action(Form, "ShowLogAction")->trigger();  // stops first, and gives up after ten seconds
  EXPECT_TRUE(Asked);
  EXPECT_TRUE(Form.isVisible());
  EXPECT_GE(Clock.elapsed(), 100 * 100);  // a hundred waits of 100 ms
  EXPECT_EQ(Sandbox.MessageTexts(), QStringList{"Не удалось остановить игру."});
  EXPECT_TRUE(Form.GameRunning());
  // Messages were handled while waiting: the timer saw Playing cleared and stopped after
  // one more refresh. The run itself is left as it was, and no file dialog was shown.
  EXPECT_FALSE(ProgressTimer(Form).isActive());
  EXPECT_NE(Form.Log(), nullptr);
  EXPECT_FALSE(Form.OpenLogDialog().isVisible());
  // Once the player lets go, the worker ends and the window can stop it.
  StopSleeping();
  EXPECT_NO_THROW(Form.StopAll());
  EXPECT_FALSE(Form.GameRunning());
  dlclose(Handle);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(MainFormTest, ExportOpensForTheReplayedLogAtTheShownTurn) {
  const TSavedGame Saved = SaveGame(Sandbox.Folder(), Player("forager"), Player("walker"), 40, 40);
  TMainForm Form;
  Form.UpdateActions();
  EXPECT_FALSE(Action(Form, "ExportAction")->isEnabled());
  OnNextDialog<TResultsForm>([](TResultsForm& Dialog) { Dialog.reject(); }, &Form);
  ShowLog(Form, Saved.Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() == 40; }));
  Form.UpdateActions();
  ASSERT_TRUE(Action(Form, "ExportAction")->isEnabled());
  QString Caption;
  OnNextDialog<TExportForm>(
      [&](TExportForm& Dialog) {
        Caption = Dialog.pngRadio->text();
        Dialog.reject();
      },
      &Form);
  Action(Form, "ExportAction")->trigger();
  EXPECT_EQ(Caption, "Рисунок PNG показанного хода (40)");
  Form.StopAll();
}

}  // namespace
}  // namespace zv
