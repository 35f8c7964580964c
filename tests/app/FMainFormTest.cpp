// The main window driven through its real actions on the offscreen platform: the
// enabled rules, the delay and zoom steps, the stored view settings, and whole runs of a
// game and of a saved log up to the results dialog.
#include "app/FMainForm.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "AppTestSupport.h"
#include "app/FExportForm.h"
#include "app/FNewGameForm.h"
#include "app/FResultsForm.h"
#include "app/NotesMenu.h"
#include "app/Settings.h"
#include "draw/WorldRenderer.h"
#include "host/HostPool.h"
#include "log/GzipFile.h"
#include "log/Log.h"
#include "meta/GameMetaReader.h"
#include "meta/NoteBook.h"
#include "sim/FaultGuard.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/GameMeta.h"
#include "sim/GameState.h"
#include "view/AntInspector.h"
#include "view/ExplorerPanel.h"
#include "view/FoodChart.h"
#include "view/Legend.h"
#include "view/MapFit.h"
#include "view/MapScrollArea.h"
#include "view/Timeline.h"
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

// How long a window may take to become active: long on a busy machine, and a window
// that never does fails the test anyway.
constexpr int kWindowWaitMs = 30000;

// Lets the event loop run until Done holds or Seconds pass.
bool RunUntil(const std::function<bool()>& Done, int Seconds = 30) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < Seconds * 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return Done();
}

// Lets the event loop run while the window loads a log.
void RunUntilLoaded(TMainForm& Form) {
  EXPECT_TRUE(RunUntil([&] { return !Form.Loading(); }));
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

  // Sets the stored game: size, ants, duration, players and whether they are isolated.
  void StoreGame(int Size, int Ants, int Duration, const QStringList& Players, int Delay = 5,
                 bool Isolate = true) {
    QString Ini =
        QString(
            "[visualization]\ndelay=%1\n[settings]\nmapSize=%2\nantsPerHill=%3\nduration=%4\n"
            "isolate=%6\n[players]\ncount=%5\n")
            .arg(Delay)
            .arg(Size)
            .arg(Ants)
            .arg(Duration)
            .arg(Players.size())
            .arg(Isolate ? 1 : 0);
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
      {"ShowLogAction", "Просмотр лога", "Игра", QKeySequence("Ctrl+O"), false},
      {"ExitAction", "Выход", "Игра", QKeySequence("Ctrl+Q"), false},
      {"PauseGameAction", "Пауза", "Игра", QKeySequence(Qt::Key_Space), true},
      {"ZoomInAction", "Увеличить", "Вид", QKeySequence(Qt::Key_Down), false},
      {"ZoomOutAction", "Уменьшить", "Вид", QKeySequence(Qt::Key_Up), false},
      {"FasterAction", "Быстрее", "Вид", QKeySequence(Qt::Key_Right), false},
      {"SlowerAction", "Медленнее", "Вид", QKeySequence(Qt::Key_Left), false},
      {"FitAction", "По размеру окна", "Вид", QKeySequence(), true},
      {"MoreTurnsAction", "Больше ходов за шаг", "Вид", QKeySequence("Shift+Right"), false},
      {"FewerTurnsAction", "Меньше ходов за шаг", "Вид", QKeySequence("Shift+Left"), false},
      {"StepBackAction", "Ход назад", "Вид", QKeySequence("Ctrl+Left"), false},
      {"StepForwardAction", "Ход вперёд", "Вид", QKeySequence("Ctrl+Right"), false},
      {"FirstTurnAction", "К началу игры", "Вид", QKeySequence(Qt::Key_Home), false},
      {"LastTurnAction", "К последнему ходу", "Вид", QKeySequence(Qt::Key_End), false},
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
                         "ExportAction", "-", "ExitAction"}));
  EXPECT_EQ(
      Items(Top[1]->menu()),
      (QStringList{"ZoomInAction", "ZoomOutAction", "FasterAction", "SlowerAction", "-",
                   "FitAction", "-", "MoreTurnsAction", "FewerTurnsAction", "-", "StepBackAction",
                   "StepForwardAction", "FirstTurnAction", "LastTurnAction", "NotesAction"}));

  // The 17-pixel progress bar keeps the bottom of the client area, the timeline's
  // slider runs above it, and the view's room fills the rest beside the explorer panel.
  Form.show();
  test::RunUntilIdle();
  auto* Progress = Form.findChild<QProgressBar*>("TimeProgress");
  ASSERT_NE(Progress, nullptr);
  auto* Slider = Form.findChild<QSlider*>("TimelineSlider");
  ASSERT_NE(Slider, nullptr);
  QWidget* Client = Form.centralWidget();
  EXPECT_EQ(Progress->height(), 17);
  EXPECT_EQ(Progress->geometry().bottom(), Client->height() - 1);
  EXPECT_EQ(Progress->width(), Client->width());
  EXPECT_EQ(Slider->geometry().bottom(), Progress->y() - 1);
  const QRect Room = Form.MapScroll().geometry();
  EXPECT_EQ(Room.topLeft(), QPoint(0, 0));
  EXPECT_EQ(Room.bottom(), Slider->y() - 1);
  EXPECT_EQ(Room.right() + 1, Form.Explorer().geometry().left());
  EXPECT_EQ(Form.Explorer().geometry().right(), Client->width() - 1);
  // The view covers the room while the drawing is no larger.
  EXPECT_EQ(Form.View().size(), Form.MapScroll().viewport()->size());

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

// Runs Show log with Path chosen in its file dialog, and waits while it loads.
void ShowLog(TMainForm& Form, const QString& Path) {
  Form.OpenLogDialog().selectFile(Path);
  OnNextDialog<QFileDialog>([Path](QFileDialog& Dialog) {
    Dialog.selectFile(Path);
    static_cast<QDialog&>(Dialog).done(QDialog::Accepted);
  });
  Action(Form, "ShowLogAction")->trigger();
  RunUntilLoaded(Form);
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
  // Not fitted to the window: the zoom keys start from the stored cell size.
  Sandbox.WriteIni("[visualization]\ndelay=40\nfit=0\n");
  TMainForm Form;
  Form.show();
  ShowLog(Form, Saved.Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().GameInProgress(); }));
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form, kWindowWaitMs));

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
    Sandbox.WriteIni(QString("[visualization]\nfit=0\n") + c.Ini + "\n");
    TMainForm Form;
    Form.show();
    ShowLog(Form, Saved.Path);
    ASSERT_TRUE(RunUntil([&] { return Form.View().GameInProgress(); }));
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form, kWindowWaitMs));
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
  for (const QString& Path : Players)
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(Path.toStdString()));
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
  // The largest game, with a slow player in it: the worker needs minutes for it, so it is
  // still running when stopped, however fast or busy the machine is.
  const QString Slow = QDir(test::TestPlayersFolder()).filePath("slow.so");
  StoreGame(99, 50, 10000, {Player("forager"), Player("raider"), Player("walker"), Slow}, 2000);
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

TEST_F(MainFormTest, AGameStoppedByAnErrorSaysWhyAndShowsItsUnfinishedResults) {
  // The first ant's answer is an unknown action: the game ends inside its first turn
  // with an ant.
  const QString Failing = QDir(test::TestPlayersFolder()).filePath("action_code10.so");
  StoreGame(11, 5, 100, {Player("walker"), Failing});
  QFile::remove(TMainForm::GameLogPath());
  TMainForm Form;
  int ResultsShown = 0;
  QString Caption;
  size_t MessagesBeforeResults = 0;
  int32_t TurnAtResults = -1;
  OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
  OnNextDialog<TResultsForm>(
      [&](TResultsForm& Dialog) {
        ++ResultsShown;
        Caption = Dialog.windowTitle();
        MessagesBeforeResults = Sandbox.Messages().size();
        TurnAtResults = Form.View().CurrentTurn();
        Dialog.reject();
      },
      &Form);
  Action(Form, "StartGameAction")->trigger();
  ASSERT_TRUE(RunUntil([&] { return !Form.GameRunning(); }));
  // The replay applies the complete turns, stands still, and then says why.
  const int32_t Complete = Form.Log()->TurnCount();
  ASSERT_TRUE(RunUntil([&] { return ResultsShown == 1; }));
  RunUntil([] { return false; }, 1);
  EXPECT_EQ(Form.View().CurrentTurn(), Complete);
  EXPECT_EQ(ResultsShown, 1);
  EXPECT_EQ(TurnAtResults, Complete);
  EXPECT_TRUE(Caption.contains("игра не закончена")) << Caption.toStdString();
  ASSERT_EQ(MessagesBeforeResults, 1u);
  const QStringList Lines = Sandbox.Messages()[0].Text.split("\r\n");
  ASSERT_GE(Lines.size(), 2);
  EXPECT_EQ(Lines[0], "Игра остановлена.");
  EXPECT_TRUE(Lines[1].contains("Неизвестное действие 10")) << Lines[1].toStdString();

  // Played again from its start, it says so again at its end; a jump there does not.
  OnNextDialog<TResultsForm>(
      [&](TResultsForm& Dialog) {
        ++ResultsShown;
        Dialog.reject();
      },
      &Form);
  Form.SeekTo(0);
  ASSERT_TRUE(RunUntil([&] { return ResultsShown == 2; }));
  EXPECT_EQ(Sandbox.Messages().size(), 2u);
  Form.SeekTo(0);
  Form.SeekTo(Complete);
  RunUntil([] { return false; }, 1);
  EXPECT_EQ(ResultsShown, 2);
  EXPECT_EQ(Sandbox.Messages().size(), 2u);

  TLog Saved;
  Saved.LoadFromFile(TMainForm::GameLogPath().toStdString());
  EXPECT_EQ(Saved.EventCount(), Form.Log()->EventCount());
  EXPECT_EQ(Saved.TurnCount(), Complete);
  EXPECT_LT(Complete, 100);
  Form.StopAll();
}

TEST_F(MainFormTest, AGameLogThatCannotBeWrittenIsReportedWithWhereAndWhy) {
  StoreGame(11, 5, 5, {Player("walker")});
  // A folder where game.log should be: it cannot be replaced by a file.
  QFile::remove(TMainForm::GameLogPath());
  ASSERT_TRUE(QDir().mkpath(TMainForm::GameLogPath()));
  TMainForm Form;
  OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
  OnNextDialog<TResultsForm>([](TResultsForm& Dialog) { Dialog.accept(); }, &Form);
  Action(Form, "StartGameAction")->trigger();
  ASSERT_TRUE(RunUntil([&] { return !Form.GameRunning(); }));
  ASSERT_TRUE(RunUntil([&] { return !Sandbox.Messages().empty(); }));
  const TMessage& Message = Sandbox.Messages()[0];
  EXPECT_EQ(Message.Icon, QMessageBox::Critical);
  EXPECT_TRUE(Message.Text.contains("Не удалось записать лог")) << Message.Text.toStdString();
  EXPECT_TRUE(Message.Text.contains(TMainForm::GameLogPath())) << Message.Text.toStdString();
  Form.StopAll();
  QDir(TMainForm::GameLogPath()).removeRecursively();
}

TEST_F(MainFormTest, InProcessPlayerThatNeverReturnsMakesTheStopFail) {
  const QString Sleeper = QDir(test::TestPlayersFolder()).filePath("sleeper.so");
  StoreGame(11, 5, 100, {Sleeper}, 5, false);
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

// An isolated player that never returns is cut off: the stop ends the game at once, the
// turn in progress is abandoned and the saved log ends at the last complete turn.
TEST_F(MainFormTest, IsolatedPlayerThatNeverReturnsIsStopped) {
  const std::string Sleeper = QDir(test::TestPlayersFolder()).filePath("sleeper.so").toStdString();
  if (dynamic_cast<TInProcessPlayer*>(THostPool(TPlayerOptions{}).Load(Sleeper, 0).get()))
    GTEST_SKIP() << "the host pool loads players in this process on this build";
  StoreGame(11, 5, 100, {QString::fromStdString(Sleeper)});
  QFile::remove(TMainForm::GameLogPath());
  TMainForm Form;
  Form.show();
  OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
  Action(Form, "StartGameAction")->trigger();
  ASSERT_TRUE(Form.GameRunning());
  // The first ant is born in the third turn; its call then sleeps.
  ASSERT_TRUE(RunUntil([&] { return Form.Log()->TurnCount() >= 2; }));
  RunUntil([] { return false; }, 1);
  Sandbox.ClearMessages();
  QElapsedTimer Clock;
  Clock.start();
  EXPECT_NO_THROW(Form.StopAll());
  EXPECT_LT(Clock.elapsed(), 5000);
  EXPECT_FALSE(Form.GameRunning());
  EXPECT_TRUE(Sandbox.Messages().empty()) << Sandbox.MessageTexts().join("\n").toStdString();
  TLog Saved;
  Saved.LoadFromFile(TMainForm::GameLogPath().toStdString());
  EXPECT_EQ(Saved.TurnCount(), 2);
  EXPECT_EQ(Saved.GetEvent(Saved.EventCount() - 1)->ToText(), "EndTurn");
  const TGameMetaFile Meta = ReadGameMeta(TMainForm::GameLogPath().toStdString() + ".meta.gz");
  EXPECT_TRUE(Meta.Faults.empty());  // nobody is punished for the call the stop cut off
}

// Failed calls are counted live, shown in the results and written beside game.log; a
// saved log brings its sidecar back; a new game removes the old one before it begins.
TEST_F(MainFormTest, FailuresAreShownInTheResultsAndKeptBesideTheLog) {
  const QString Failing = QDir(test::TestPlayersFolder()).filePath("action_segv.so");
  const QString LogPath = TMainForm::GameLogPath();
  const QString MetaPath = LogPath + ".meta.gz";
  for (const bool Isolate : {false, true}) {
    SCOPED_TRACE(Isolate);
    StoreGame(11, 5, 20, {Player("walker"), Failing}, 5, Isolate);
    QFile::remove(LogPath);
    TMainForm Form;
    Form.show();
    QStringList Failures;
    OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
    OnNextDialog<TResultsForm>(
        [&](TResultsForm& Dialog) {
          auto* List = Dialog.findChild<QTreeWidget*>("resultsListView");
          for (int i = 0; i < List->topLevelItemCount(); ++i)
            Failures << List->topLevelItem(i)->text(0) + ": " + List->topLevelItem(i)->text(3);
          Dialog.accept();
        },
        &Form);
    Action(Form, "StartGameAction")->trigger();
    ASSERT_NE(Form.Meta(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return !Failures.isEmpty(); }));
    // Ants born in turns 3, 5, ..., 19, each stunned for nine turns after a failed call:
    // nine first calls, and the first ant's again in turn 12.
    EXPECT_EQ(Form.Meta()->FailureTotals(), (std::vector<int64_t>{0, 10}));
    EXPECT_EQ(Failures, (QStringList{"walker Бродяга: 0", "action_segv Сбой памяти: 10"}))
        << Failures.join("\n").toStdString();
    ASSERT_TRUE(RunUntil([&] { return !Form.GameRunning(); }));
    // The legend beside the map counts them up to the turn shown.
    Form.SeekTo(12);
    TLegend& Legend = Form.Explorer().Legend();
    EXPECT_EQ(Legend.topLevelItem(1)->text(TLegend::Failures), "6");  // turns 3, 5, ..., 11 and 12
    Form.SeekTo(2);
    EXPECT_EQ(Legend.topLevelItem(1)->text(TLegend::Failures), "0");
    const TGameMetaFile Written = ReadGameMeta(MetaPath.toStdString());
    EXPECT_EQ(Written.Faults.size(), 10u);
    EXPECT_EQ(Written.Game.Turns, 20);

    // Show log reads the sidecar back.
    Failures.clear();
    OnNextDialog<TResultsForm>(
        [&](TResultsForm& Dialog) {
          auto* List = Dialog.findChild<QTreeWidget*>("resultsListView");
          for (int i = 0; i < List->topLevelItemCount(); ++i)
            Failures << List->topLevelItem(i)->text(3);
          Dialog.accept();
        },
        &Form);
    ShowLog(Form, LogPath);
    ASSERT_TRUE(RunUntil([&] { return !Failures.isEmpty(); }));
    EXPECT_EQ(Failures, (QStringList{"0", "10"}));
    Form.StopAll();
  }

  // A sidecar cut short keeps the failures of its complete lines and says once, whoever
  // reads it (the failures, the notes), that it was cut.
  // (Cut as the plain file it was before it was compressed, so that the cut falls in its
  // last line.)
  const QString PlainPath = LogPath + ".meta";
  {
    const std::string Whole = ReadTextFile(MetaPath.toStdString());
    ASSERT_TRUE(QFile::remove(MetaPath));
    std::ofstream(PlainPath.toStdString(), std::ios::binary) << Whole.substr(0, Whole.size() - 20);
  }
  {
    TMainForm Form;
    Form.show();
    Sandbox.ClearMessages();
    ShowLog(Form, LogPath);
    ASSERT_NE(Form.Log(), nullptr);
    ASSERT_EQ(Sandbox.MessageTexts().size(), 1) << Sandbox.MessageTexts().join("\n").toStdString();
    EXPECT_TRUE(Sandbox.MessageTexts()[0].startsWith("Файл сведений об игре"));
    EXPECT_EQ(Form.Meta()->FailureTotals(), (std::vector<int64_t>{0, 9}));
    Form.StopAll();
  }
  // A bad note line costs only the notes: the failures are shown, and one message says
  // why the notes are not.
  {
    const std::string Whole = ReadTextFile(PlainPath.toStdString());
    std::ofstream(PlainPath.toStdString(), std::ios::binary)
        << Whole.substr(0, Whole.rfind('\n', Whole.size() - 2) + 1)
        << "{\"kind\": \"note\", \"turn\": 1}\n";
    TMainForm Form;
    Form.show();
    Sandbox.ClearMessages();
    ShowLog(Form, LogPath);
    ASSERT_NE(Form.Log(), nullptr);
    ASSERT_EQ(Sandbox.MessageTexts().size(), 1) << Sandbox.MessageTexts().join("\n").toStdString();
    EXPECT_TRUE(
        Sandbox.MessageTexts()[0].startsWith("Заметки игроков не прочитаны.\nОшибка в файле"))
        << Sandbox.MessageTexts()[0].toStdString();
    EXPECT_EQ(Form.Meta()->FailureTotals(), (std::vector<int64_t>{0, 9}));
    ASSERT_NE(Form.Notes(), nullptr);
    EXPECT_EQ(Form.Notes()->Size(), 0u);
    Form.StopAll();
  }
  ASSERT_TRUE(QFile::remove(PlainPath));

  // A sidecar that does not read costs only the failures column, and says so.
  {
    QFile Bad(MetaPath);
    ASSERT_TRUE(Bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Bad.write("not json\n");
  }
  TMainForm Form;
  Form.show();
  Sandbox.ClearMessages();
  ShowLog(Form, LogPath);
  ASSERT_NE(Form.Log(), nullptr);
  ASSERT_EQ(Sandbox.MessageTexts().size(), 1);
  EXPECT_TRUE(Sandbox.MessageTexts()[0].startsWith(
      "Сведения об игре не прочитаны, сбои игроков не будут показаны."));
  EXPECT_TRUE(Form.Meta()->FailureTotals().empty());
  Form.StopAll();

  // The next game's worker removes the old sidecar before it begins. The slow player keeps
  // that game going for many seconds, so it has not yet ended and written its own sidecar
  // when the test looks, however long the window waits for its turn on a busy machine.
  StoreGame(11, 5, 10000, {QDir(test::TestPlayersFolder()).filePath("slow.so")}, 2000, false);
  OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
  Action(Form, "StartGameAction")->trigger();
  ASSERT_TRUE(RunUntil([&] { return Form.Log()->TurnCount() >= 3; }));
  EXPECT_FALSE(QFile::exists(MetaPath));
  Form.StopAll();
  EXPECT_TRUE(QFile::exists(MetaPath));  // the stopped game's own
}

// After a failure in-process mode cannot contain, the window says why the game stopped,
// naming the player, the turn and the ant; the log up to that turn is still saved.
TEST_F(MainFormTest, AnInProcessFailureThatCannotBeContainedIsReported) {
  struct Case {
    const char* Player;
    const char* Message;
  };
  const Case Cases[] = {
      {"ends_thread",
       "Игрок 2 (ends_thread Выход), ход 3, муравей 1: модуль игрока завершил поток игры "
       "(pthread_exit)"},
      {"faults_in_libc",
       "Игрок 2 (faults_in_libc В библиотеке), ход 3, муравей 1: сбой SIGSEGV вне кода модуля "
       "игрока, в системной библиотеке, которая могла остаться заблокированной; программу "
       "лучше перезапустить"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Player);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer intercepts the C library's strlen and reports the bad read first.
    if (std::string(c.Player) == "faults_in_libc") continue;
#endif
    const QString Failing = QDir(test::TestPlayersFolder()).filePath(QString(c.Player) + ".so");
    StoreGame(11, 5, 100, {Player("walker"), Failing}, 5, false);
    QFile::remove(TMainForm::GameLogPath());
    TMainForm Form;
    Form.show();
    Sandbox.ClearMessages();
    OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
    // The standings so far follow the report, marked as unfinished.
    OnNextDialog<TResultsForm>([](TResultsForm& Dialog) { Dialog.accept(); }, &Form);
    Action(Form, "StartGameAction")->trigger();
    ASSERT_TRUE(RunUntil([&] { return !Form.GameRunning(); }));
    ASSERT_TRUE(RunUntil([&] { return !Sandbox.Messages().empty(); }));
    EXPECT_EQ(Sandbox.MessageTexts(),
              QStringList{"Игра остановлена.\r\n" + QString::fromUtf8(c.Message)});
    TLog Saved;
    Saved.LoadFromFile(TMainForm::GameLogPath().toStdString());
    EXPECT_EQ(Saved.TurnCount(), 2);
    Form.StopAll();
    if (!TFaultGuard::ProcessUnsound()) continue;
    // Loading a player now could wait for ever on a lock the fault left held: New game
    // says so and shows no dialog.
    Sandbox.ClearMessages();
    bool DialogShown = false;
    OnNextDialog<TNewGameForm>(
        [&](TNewGameForm& Dialog) {
          DialogShown = true;
          Dialog.reject();
        },
        &Form);
    Action(Form, "StartGameAction")->trigger();
    RunUntil([] { return false; }, 1);
    EXPECT_FALSE(DialogShown);
    EXPECT_EQ(Sandbox.MessageTexts(),
              QStringList{"Игрок вызвал сбой в системной библиотеке; новую игру можно начать "
                          "только после перезапуска программы."});
  }
}

TEST_F(MainFormTest, TheAboutBoxSaysWhatThePlayersSandboxCannotApply) {
  TMainForm Form;
  Action(Form, "AboutAction")->trigger();
  ASSERT_EQ(Sandbox.Messages().size(), 1u);
  const QString Text = TMainForm::SandboxText();
  EXPECT_TRUE(Sandbox.Messages()[0].Text.endsWith(Text));
  const std::vector<std::string> Gaps = THostPool::SandboxGaps();
  if (Gaps.empty()) {
    EXPECT_EQ(Text, "Песочница игроков действует полностью.");
  } else {
    for (const std::string& Gap : Gaps) EXPECT_TRUE(Text.contains(QString::fromStdString(Gap)));
  }
}

// The replay explorer of the window: the timeline, the speeds, the fitted map, the legend,
// the inspector, the food chart, and the small things around them.

// A saved log of a game of Players on a Size x Size map (Played turns of it; all of them
// by default).
QString SaveLog(const QString& Folder, const QString& Name, int Size, int Ants, int Turns,
                const QStringList& Players, int Played = -1) {
  TLog Log;
  TGame Game(&Log);
  TFractalFoodInitializer Food(Size);
  Game.SetOptions(TGameOptions(Size, Ants, Turns, &Food));
  for (const QString& Path : Players)
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(Path.toStdString()));
  Game.Start();
  for (int i = 0; !Game.IsOver() && i != Played; ++i) Game.DoTurn();
  const QString Path = QDir(Folder).filePath(Name);
  Log.SaveToFile(Path.toStdString());
  return Path;
}

// The world that render --turn draws: the log's events up to the end of Turn applied to
// a view of its own.
QImage RenderedAt(const QString& LogPath, int32_t Turn, int32_t CellSize) {
  TLog Log;
  Log.LoadFromFile(LogPath.toStdString());
  int32_t Ends = 0, Last = -1;
  for (int32_t i = 0; i < Log.EventCount(); ++i) {
    if (!Log.GetEvent(i)->IsEndTurn()) continue;
    if (Turn == 0) {
      Last = i - 1;
      break;
    }
    if (++Ends == Turn) {
      Last = i;
      break;
    }
  }
  TWorldView View;
  View.SetCellSize(CellSize);
  for (int32_t i = 0; i <= Last; ++i) Log.GetEvent(i)->Apply(View);
  // Drawn whole, as a seek draws it: cells that no event redrew since (an ant whose stun
  // has run out) show the world of this turn.
  View.Redisplay();
  return View.Buffer();
}

QString StatusText(TMainForm& Form, const char* Name) {
  auto* Label = Form.findChild<QLabel*>(Name);
  return Label ? Label->text() : QString("(none)");
}

// Shows Form and makes it the active window, as a user's window is.
void ShowActive(TMainForm& Form) {
  Form.show();
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form, kWindowWaitMs));
}

void Press(TMainForm& Form, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  // A dialog that has closed (the file dialog of Show log) leaves the window inactive.
  if (!Form.isActiveWindow()) {
    Form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Form, kWindowWaitMs));
  }
  test::RunUntilIdle();  // the enabled rules run first, as between two key strokes
  QTest::keyClick(&Form, Key, Modifiers);
}

TEST_F(MainFormTest, TheTimelineSeeksStepsAndJumpsAndTheResultsComeOnlyWhenPlayingEnds) {
  const QString Path =
      SaveLog(Sandbox.Folder(), "seek.log", 11, 5, 300, {Player("forager"), Player("raider")});
  Sandbox.WriteIni("[visualization]\ndelay=20\nfit=0\n");
  TMainForm Form;
  ShowActive(Form);
  int Results = 0;
  OnNextDialog<TResultsForm>(
      [&](TResultsForm& Dialog) {
        ++Results;
        Dialog.accept();
      },
      &Form);
  ShowLog(Form, Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() >= 2; }));
  Press(Form, Qt::Key_Space);  // paused: only the keys move the turn now
  ASSERT_TRUE(Action(Form, "PauseGameAction")->isChecked());
  auto* Slider = Form.findChild<QSlider*>("TimelineSlider");

  struct TStep {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int32_t Turn;
    bool InProgress;
  };
  const TStep Steps[] = {
      {Qt::Key_End, Qt::NoModifier, 300, false},  // the end, without its results
      {Qt::Key_Left, Qt::ControlModifier, 299, true},
      {Qt::Key_Home, Qt::NoModifier, 0, true},
      {Qt::Key_Home, Qt::NoModifier, 0, true},  // disabled at the first turn
      {Qt::Key_Right, Qt::ControlModifier, 1, true},
      {Qt::Key_Right, Qt::ControlModifier, 2, true},
      {Qt::Key_End, Qt::NoModifier, 300, false},
      {Qt::Key_Right, Qt::ControlModifier, 300, false},  // disabled at the last turn
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(QKeySequence(Step.Key | Step.Modifiers).toString().toStdString());
    Press(Form, Step.Key, Step.Modifiers);
    EXPECT_EQ(Form.View().CurrentTurn(), Step.Turn);
    EXPECT_EQ(Form.View().GameInProgress(), Step.InProgress);
    EXPECT_EQ(Slider->value(), Step.Turn);
    EXPECT_EQ(Slider->maximum(), 300);
    EXPECT_EQ(StatusText(Form, "TurnLabel"), QString("Ход %1 из 300").arg(Step.Turn));
  }
  RunUntil([] { return false; }, 1);
  EXPECT_EQ(Results, 0);

  // The slider, moved by the user, seeks too; the world shown is the one render --turn
  // replays for that many turns.
  for (const int32_t Turn : {150, 17, 0, 299}) {
    SCOPED_TRACE(Turn);
    Slider->setValue(Turn);
    EXPECT_EQ(Form.View().CurrentTurn(), Turn);
    const QImage Expected = RenderedAt(Path, Turn, Form.View().CellSize());
    ASSERT_EQ(Form.View().Buffer().size(), Expected.size());
    int Differ = 0;
    QPoint First;
    for (int y = 0; y < Expected.height(); ++y)
      for (int x = 0; x < Expected.width(); ++x)
        if (Form.View().Buffer().pixel(x, y) != Expected.pixel(x, y) && Differ++ == 0)
          First = {x, y};
    EXPECT_EQ(Differ, 0) << "first at " << First.x() << ", " << First.y();
  }
  // Seeking back from the end resumes the replay there: unpaused, it plays to the end
  // and then shows the results, once.
  Press(Form, Qt::Key_End);
  Slider->setValue(290);
  EXPECT_TRUE(Form.Playing());
  Press(Form, Qt::Key_Space);
  ASSERT_FALSE(Action(Form, "PauseGameAction")->isChecked());
  ASSERT_TRUE(RunUntil([&] { return Results == 1; }));
  EXPECT_EQ(Form.View().CurrentTurn(), 300);
  RunUntil([] { return false; }, 1);
  EXPECT_EQ(Results, 1);
  Form.StopAll();
}

// What the window shows beside the map at the moment the map is put on the screen: the
// differences from the map's turn, empty when everything shows the same turn.
class TFrameWatch : public QObject {
 public:
  explicit TFrameWatch(TMainForm& Form) : Form_(Form) { Form.View().installEventFilter(this); }
  ~TFrameWatch() override { Form_.View().removeEventFilter(this); }
  // The differences seen since the last call, then forgotten.
  QStringList Take() { return std::exchange(Seen_, {}); }

  // What differs now.
  QStringList Differences() const {
    QStringList Found;
    const TGameState* State = Form_.View().State();
    if (!State || State->HillCount() == 0) return Found;
    const int32_t Turn = Form_.View().CurrentTurn();
    const auto Differ = [&](const char* What, const QString& Shown, const QString& Wanted) {
      if (Shown != Wanted)
        Found << QString("ход %1: %2 %3, а не %4").arg(Turn).arg(What, Shown, Wanted);
    };
    Differ("строка состояния", Form_.findChild<QLabel*>("TurnLabel")->text(),
           QString("Ход %1 из %2").arg(Turn).arg(Form_.TotalTurns()));
    Differ("ползунок", QString::number(Form_.findChild<QSlider*>("TimelineSlider")->value()),
           QString::number(Turn));
    Differ("график", QString::number(Form_.Explorer().Chart().MarkedTurn()), QString::number(Turn));
    const QTreeWidgetItem* First = Form_.Explorer().Legend().topLevelItem(0);
    Differ("колонии", First ? First->text(TLegend::Food) : "(нет строк)",
           QString::number(State->GetCell(State->GetHill(0).Position()).Food()));
    return Found;
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) Seen_ << Differences();
    return QObject::eventFilter(Watched, Event);
  }

 private:
  TMainForm& Form_;
  QStringList Seen_;
};

TEST_F(MainFormTest, ASeekWhilePlayingMovesTheMapTheCounterTheColoniesTheChartAndTheSlider) {
  const QString Path =
      SaveLog(Sandbox.Folder(), "playing.log", 11, 5, 3000, {Player("forager"), Player("raider")});
  // Fitted to the window (the first frame is fitted as it is drawn), two turns a tick (the
  // end of the game comes within a tick).
  Sandbox.WriteIni("[visualization]\ndelay=20\nfit=1\nturnsPerTick=2\n");
  TMainForm Form;
  ShowActive(Form);
  int Results = 0;
  TFrameWatch Watch(Form);
  // What the window showed when the results came.
  QStringList AtResults;
  OnNextDialog<TResultsForm>(
      [&](TResultsForm& Dialog) {
        ++Results;
        AtResults = Watch.Take();
        Dialog.accept();
      },
      &Form);
  ShowLog(Form, Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() >= 3; }));
  EXPECT_EQ(Watch.Take(), QStringList());
  auto* Slider = Form.findChild<QSlider*>("TimelineSlider");
  TFoodChart& Chart = Form.Explorer().Chart();
  const auto ChartMiddle = [&] { return Chart.mapFromScene(Chart.chart()->plotArea().center()); };
  struct TSeek {
    const char* Name;
    std::function<void()> Do;
    std::function<int32_t(int32_t)> Target;  // from the turn shown before
  };
  const TSeek Seeks[] = {
      {"slider forward", [&] { Slider->setValue(2000); }, [](int32_t) { return 2000; }},
      {"slider back", [&] { Slider->setValue(150); }, [](int32_t) { return 150; }},
      {"Ctrl+Left", [&] { Press(Form, Qt::Key_Left, Qt::ControlModifier); },
       [](int32_t Turn) { return Turn - 1; }},
      {"Ctrl+Right", [&] { Press(Form, Qt::Key_Right, Qt::ControlModifier); },
       [](int32_t Turn) { return Turn + 1; }},
      {"Home", [&] { Press(Form, Qt::Key_Home); }, [](int32_t) { return 0; }},
      {"the chart", [&] { QTest::mouseClick(Chart.viewport(), Qt::LeftButton, {}, ChartMiddle()); },
       [&](int32_t) { return Chart.TurnAt(ChartMiddle()); }},
      {"End", [&] { Press(Form, Qt::Key_End); }, [](int32_t) { return 3000; }},
  };
  for (const TSeek& Seek : Seeks) {
    SCOPED_TRACE(Seek.Name);
    ASSERT_TRUE(Form.Playing());
    ASSERT_FALSE(Action(Form, "PauseGameAction")->isChecked());
    test::RunUntilIdle();  // the enabled rules run first, as between two key strokes
    const int32_t Target = Seek.Target(Form.View().CurrentTurn());
    Seek.Do();
    EXPECT_EQ(Form.View().CurrentTurn(), Target);
    EXPECT_EQ(Watch.Differences(), QStringList());
    // A few ticks on: every frame put on the screen showed one turn everywhere.
    const int32_t Shown = Form.View().CurrentTurn();
    if (Target < 3000) {
      EXPECT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() >= Shown + 3; }));
    }
    EXPECT_EQ(Watch.Take(), QStringList());
  }
  EXPECT_FALSE(Form.View().GameInProgress());
  // Back a little and played to the end: the results come over the last turn shown
  // everywhere.
  Slider->setValue(2995);
  ASSERT_TRUE(RunUntil([&] { return Results == 1; }));
  EXPECT_EQ(AtResults, QStringList());
  EXPECT_EQ(Watch.Differences(), QStringList());
  Form.StopAll();
}

TEST_F(MainFormTest, DuringAGameTheTimelineGoesBackAndReturnsToTheLiveEnd) {
  // A slow player keeps the game going for seconds, so it is still live when End is
  // pressed however fast the machine is.
  const QString Slow = QDir(test::TestPlayersFolder()).filePath("slow.so");
  StoreGame(31, 20, 3000, {Player("forager"), Slow}, 40);
  Sandbox.WriteIni(Sandbox.IniText() + "fit=0\n");
  TMainForm Form;
  ShowActive(Form);
  OnNextDialog<TNewGameForm>([](TNewGameForm& Dialog) { Dialog.accept(); });
  OnNextDialog<TResultsForm>([](TResultsForm& Dialog) { Dialog.accept(); }, &Form);
  Action(Form, "StartGameAction")->trigger();
  ASSERT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() >= 5; }));
  Press(Form, Qt::Key_Home);
  EXPECT_EQ(Form.View().CurrentTurn(), 0);
  EXPECT_TRUE(Form.View().GameInProgress());
  // The live end: as far as the game has come, which is ahead of the replay.
  // The log's turn count includes the set-up: 200 means 199 complete turns. The
  // timeline takes in the game's turns as the window's timers run, a turn or two behind.
  ASSERT_TRUE(RunUntil([&] { return Form.Log()->TurnCount() >= 200; }));
  test::RunUntilIdle();
  Press(Form, Qt::Key_End);
  const int32_t LiveEnd = Form.View().CurrentTurn();
  EXPECT_GE(LiveEnd, 195);
  EXPECT_EQ(StatusText(Form, "TurnLabel"), QString("Ход %1 из 3000").arg(LiveEnd));
  // The replay follows the game on from there.
  EXPECT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() > LiveEnd; }));
  Form.StopAll();
}

TEST_F(MainFormTest, TurnsPerTickStepThroughTheirListAndEachTickPaintsOnce) {
  const QString Path =
      SaveLog(Sandbox.Folder(), "fast.log", 11, 5, 400, {Player("forager"), Player("walker")});
  Sandbox.WriteIni("[visualization]\ndelay=20\nfit=0\nturnsPerTick=7\n");
  {
    TMainForm Form;
    EXPECT_EQ(Form.TurnsPerTick(), 5);  // a stored value off the list: the one below it
  }
  Sandbox.WriteIni("[visualization]\ndelay=20\nfit=0\n");
  TMainForm Form;
  ShowActive(Form);
  EXPECT_EQ(Form.TurnsPerTick(), 1);
  EXPECT_EQ(StatusText(Form, "SpeedLabel"), "×1");
  ShowLog(Form, Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().GameInProgress(); }));
  Press(Form, Qt::Key_Space);
  for (const int32_t Expected : {2, 5, 10, 20, 50, 50}) {
    Press(Form, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Form.TurnsPerTick(), Expected);
  }
  EXPECT_EQ(StatusText(Form, "SpeedLabel"), "×50");
  for (int i = 0; i < 2; ++i) Press(Form, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(Form.TurnsPerTick(), 10);
  EXPECT_EQ(StatusText(Form, "SpeedLabel"), "×10");
  Form.UpdateActions();
  EXPECT_TRUE(Action(Form, "MoreTurnsAction")->isEnabled());

  // From turn 0 on, every frame on the screen ends on a whole tick of ten turns.
  Press(Form, Qt::Key_Home);
  std::vector<int32_t> Painted;
  struct TPaintSpy : QObject {
    TMainForm* Form;
    std::vector<int32_t>* Painted;
    bool eventFilter(QObject*, QEvent* Event) override {
      if (Event->type() == QEvent::Paint) Painted->push_back(Form->View().CurrentTurn());
      return false;
    }
  } Spy;
  Spy.Form = &Form;
  Spy.Painted = &Painted;
  Form.View().installEventFilter(&Spy);
  Press(Form, Qt::Key_Space);
  ASSERT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() >= 200; }));
  Press(Form, Qt::Key_Space);
  Form.View().removeEventFilter(&Spy);
  ASSERT_GE(Painted.size(), 20u);
  for (size_t i = 1; i < Painted.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Painted[i] % 10, 0);
    EXPECT_TRUE(Painted[i] == Painted[i - 1] || Painted[i] == Painted[i - 1] + 10)
        << Painted[i - 1] << " then " << Painted[i];
  }
  for (int i = 0; i < 5; ++i) Press(Form, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(Form.TurnsPerTick(), 1);
  Form.UpdateActions();
  EXPECT_FALSE(Action(Form, "FewerTurnsAction")->isEnabled());
  Press(Form, Qt::Key_Right, Qt::ShiftModifier);
  Form.StopAll();
  Form.close();
}

TEST_F(MainFormTest, TheTurnsPerTickAndTheFitModeAreStored) {
  {
    TMainForm Form;
    EXPECT_TRUE(Form.FitMode());  // on at a first start
    Action(Form, "MoreTurnsAction")->trigger();
    Action(Form, "FitAction")->trigger();
    EXPECT_FALSE(Form.FitMode());
  }
  EXPECT_TRUE(Sandbox.IniText().contains("turnsPerTick=2"));
  EXPECT_TRUE(Sandbox.IniText().contains("fit=0"));
  TMainForm Form;
  EXPECT_EQ(Form.TurnsPerTick(), 2);
  EXPECT_FALSE(Form.FitMode());
}

TEST_F(MainFormTest, ALargeMapFitsTheWindowWithItsLabelsAndScrollsWhenZoomed) {
  const QString Path =
      SaveLog(Sandbox.Folder(), "large.log", 99, 50, 10000,
              {Player("forager"), Player("raider"), Player("walker"), Player("forager")}, 20);
  TMainForm Form;
  Form.resize(1366, 768);
  ShowActive(Form);
  ShowLog(Form, Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() >= 1; }));
  TMapScrollArea& Scroll = Form.MapScroll();
  const auto Fits = [&](QSize Drawing) {
    return Drawing.width() <= Scroll.Room().width() && Drawing.height() <= Scroll.Room().height();
  };
  const auto CheckFitted = [&] {
    test::RunUntilIdle();
    const int32_t CellSize = Form.View().CellSize();
    EXPECT_TRUE(Fits(Form.View().Buffer().size()));
    EXPECT_FALSE(Fits(DrawingSize(*Form.View().State(), CellSize + 1)))
        << "cell size " << CellSize << " is not the largest that fits";
    EXPECT_FALSE(Scroll.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(Scroll.verticalScrollBar()->isVisible());
    // All four labels lie inside the part of the view on the screen.
    const QRect Visible = Form.View().visibleRegion().boundingRect();
    const QPoint Origin = Form.View().CellSquare({0, 0}).topLeft() -
                          QPoint(Form.View().Renderer().CellRect(0, 0).Left,
                                 Form.View().Renderer().CellRect(0, 0).Top);
    TWorldRenderer& Renderer = const_cast<TWorldRenderer&>(Form.View().Renderer());
    for (int32_t h = 0; h < 4; ++h) {
      const TRect r = Renderer.LabelRect(*Form.View().State(), Form.View().State()->GetHill(h));
      EXPECT_TRUE(
          Visible.contains(QRect(Origin.x() + r.Left, Origin.y() + r.Top, r.Width(), r.Height())))
          << "label " << h;
    }
    return CellSize;
  };
  const int32_t Large = CheckFitted();
  EXPECT_GE(Large, 5);
  Form.resize(800, 600);
  const int32_t Small = CheckFitted();
  EXPECT_LT(Small, Large);

  // A zoom key ends the fitting; a map larger than the room scrolls, also by dragging.
  for (int i = 0; i < 10; ++i) Press(Form, Qt::Key_Down);
  EXPECT_FALSE(Form.FitMode());
  EXPECT_EQ(Form.View().CellSize(), Small + 10);
  test::RunUntilIdle();
  ASSERT_TRUE(Scroll.horizontalScrollBar()->isVisible());
  ASSERT_TRUE(Scroll.verticalScrollBar()->isVisible());
  Scroll.horizontalScrollBar()->setValue(100);
  Scroll.verticalScrollBar()->setValue(100);
  const auto Mouse = [&](QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
    QMouseEvent Event(Type, At, Form.View().mapToGlobal(At), Qt::LeftButton, Buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&Form.View(), &Event);
  };
  const QPoint Start = Form.View().mapFrom(Scroll.viewport(), QPoint(200, 200));
  Mouse(QEvent::MouseButtonPress, Start, Qt::LeftButton);
  Mouse(QEvent::MouseMove, Start + QPoint(-30, -40), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Start + QPoint(-30, -40), Qt::NoButton);
  EXPECT_EQ(Scroll.horizontalScrollBar()->value(), 130);
  EXPECT_EQ(Scroll.verticalScrollBar()->value(), 140);
  EXPECT_EQ(Form.Explorer().Inspector().Cell(), std::nullopt);  // a drag is not a click
  // Switched on again, the map fits at once.
  Action(Form, "FitAction")->trigger();
  EXPECT_TRUE(Form.FitMode());
  EXPECT_EQ(CheckFitted(), Small);
  Form.StopAll();
}

TEST_F(MainFormTest, AClickInspectsACellAndTheChosenAntIsMarkedAndFollowed) {
  const QString Path =
      SaveLog(Sandbox.Folder(), "ants.log", 11, 5, 300, {Player("forager"), Player("forager")});
  Sandbox.WriteIni("[visualization]\ndelay=20\nfit=0\n");
  TMainForm Form;
  ShowActive(Form);
  ShowLog(Form, Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().GameInProgress(); }));
  Press(Form, Qt::Key_Space);
  Form.SeekTo(40);
  const TGameState& State = *Form.View().State();
  ASSERT_GT(State.AntCount(), 3);
  const TAnt& Ant = State.GetAnt(3);
  const TPoint At = Ant.Position();
  QTest::mouseClick(&Form.View(), Qt::LeftButton, Qt::NoModifier,
                    Form.View().CellSquare(At).center());
  TAntInspector& Inspector = Form.Explorer().Inspector();
  ASSERT_EQ(Inspector.Cell(), std::optional<TPoint>(At));
  const int32_t Chosen = State.GetCell(At).GetAnt(0)->Index();  // the cell's first ant
  EXPECT_EQ(Inspector.ChosenAnt(), Chosen);
  EXPECT_EQ(Form.View().MarkedAnt(), Chosen);
  EXPECT_TRUE(Inspector.CellText().startsWith(QString("Клетка (%1, %2)").arg(At.X).arg(At.Y)))
      << Inspector.CellText().toStdString();
  // Choosing in the list: ant 3 itself, whose view is the engine's.
  auto* List = Inspector.findChild<QTreeWidget*>("antsView");
  ASSERT_NE(List, nullptr);
  for (int i = 0; i < List->topLevelItemCount(); ++i)
    if (List->topLevelItem(i)->text(0) == "3") List->setCurrentItem(List->topLevelItem(i));
  EXPECT_EQ(Inspector.ChosenAnt(), 3);
  EXPECT_EQ(Form.View().MarkedAnt(), 3);
  TAntView Engine{};
  BuildAntView(*Form.View().State(), Form.View().State()->GetAnt(3), Engine);
  ASSERT_TRUE(Inspector.ShownView().has_value());
  EXPECT_EQ(std::memcmp(&Inspector.ShownView()->Cells, &Engine.Cells, sizeof(Engine.Cells)), 0);
  EXPECT_TRUE(Inspector.LastActionText().startsWith("Последнее действие: ход "))
      << Inspector.LastActionText().toStdString();
  // The mark outlines the ant's cell on the screen.
  const QImage Screen = Form.View().grab().toImage();
  const QRect Square = Form.View().CellSquare(Ant.Position());
  EXPECT_EQ(Screen.pixelColor(Square.left() - 2, Square.center().y()), QColor(255, 0, 0));
  // Followed as the replay goes on.
  for (int i = 0; i < 30; ++i) Press(Form, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(Form.View().CurrentTurn(), 70);
  EXPECT_EQ(Inspector.ChosenAnt(), 3);
  EXPECT_EQ(Inspector.Cell(), std::optional<TPoint>(Form.View().State()->GetAnt(3).Position()));
  Form.StopAll();
}

TEST_F(MainFormTest, TheLegendAndTheChartFollowTheTurnAndAClickOnTheChartSeeks) {
  const QString Path = SaveLog(Sandbox.Folder(), "legend.log", 11, 5, 300,
                               {Player("forager"), Player("walker"), Player("forager")});
  Sandbox.WriteIni("[visualization]\ndelay=20\nfit=0\n");
  TMainForm Form;
  ShowActive(Form);
  ShowLog(Form, Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().GameInProgress(); }));
  Press(Form, Qt::Key_Space);
  Form.SeekTo(250);
  const TGameState& State = *Form.View().State();
  TLegend& Legend = Form.Explorer().Legend();
  ASSERT_EQ(Legend.topLevelItemCount(), 3);
  // Two colonies of the same name carry their seats.
  const QString Forager = QString::fromStdString(State.GetHill(0).Name());
  EXPECT_EQ(Legend.topLevelItem(0)->text(TLegend::Colony), Forager + " (Игрок 1)");
  EXPECT_EQ(Legend.topLevelItem(1)->text(TLegend::Colony),
            QString::fromStdString(State.GetHill(1).Name()));
  EXPECT_EQ(Legend.topLevelItem(2)->text(TLegend::Colony), Forager + " (Игрок 3)");
  int32_t Ants = 0;
  for (int32_t h = 0; h < 3; ++h) {
    SCOPED_TRACE(h);
    QTreeWidgetItem* Row = Legend.topLevelItem(h);
    EXPECT_EQ(Row->text(TLegend::Food),
              QString::number(State.GetCell(State.GetHill(h).Position()).Food()));
    Ants += Row->text(TLegend::Active).toInt() + Row->text(TLegend::Stunned).toInt();
    EXPECT_EQ(Row->text(TLegend::Failures), "—");  // none known for a loaded log
  }
  EXPECT_EQ(Ants, State.AntCount());
  Legend.SetFailureCounts({0, 3, 1});
  Form.SeekTo(251);
  EXPECT_EQ(Legend.topLevelItem(1)->text(TLegend::Failures), "3");
  int64_t Live = 4;
  Legend.SetFailureProvider([&] { return std::vector<int64_t>{0, Live, 1}; });
  Form.SeekTo(252);
  EXPECT_EQ(Legend.topLevelItem(1)->text(TLegend::Failures), "4");
  Live = 5;
  Form.SeekTo(253);
  EXPECT_EQ(Legend.topLevelItem(1)->text(TLegend::Failures), "5");
  Legend.SetFailureProvider({});

  TFoodChart& Chart = Form.Explorer().Chart();
  EXPECT_EQ(Chart.PointCount(0), 254);  // turns 0 to 253
  EXPECT_EQ(Chart.MarkedTurn(), 253);
  Form.SeekTo(100);
  EXPECT_EQ(Chart.PointCount(2), 101);
  const QRectF Plot = Chart.chart()->plotArea();
  const QPoint At = Chart.mapFromScene(QPointF(Plot.left() + Plot.width() / 2, Plot.center().y()));
  const int32_t Turn = Chart.TurnAt(At);
  EXPECT_NEAR(Turn, 150, 3);
  QTest::mouseClick(Chart.viewport(), Qt::LeftButton, Qt::NoModifier, At);
  EXPECT_EQ(Form.View().CurrentTurn(), Turn);
  EXPECT_EQ(Chart.MarkedTurn(), Turn);
  Form.StopAll();
}

// Types Text into Field of Dialog as a user does: into the field that has the focus. On a
// busy machine the window may still be waiting to come to the front (or lose it to one
// activated earlier); keys sent then reach a field without the focus, whose dialog then
// writes the names it selects over what is typed.
void TypeInto(QWidget& Dialog, QLineEdit& Field, const QString& Text) {
  for (const QChar c : Text) {
    const bool Focused = RunUntil(
        [&] {
          if (Field.hasFocus()) return true;
          Dialog.activateWindow();
          Field.setFocus();
          return false;
        },
        kWindowWaitMs / 1000);
    ASSERT_TRUE(Focused) << "the name field never got the focus";
    QTest::keyClick(&Field, c.toLatin1());
  }
}

// A log named on the command line that cannot be opened says why, in the words Show log
// uses, and starts nothing.
TEST_F(MainFormTest, ALogNamedOnTheCommandLineThatCannotBeOpenedIsReported) {
  const QString Bad = QDir(Sandbox.Folder()).filePath("bad.log");
  {
    QFile File(Bad);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("NoSuchEvent 1 2\r\n");
  }
  const auto LoadError = [](const QString& Path) {
    try {
      TLog().LoadFromFile(Path.toStdString());
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return QString("(loaded)");
  };
  const QString Missing = QDir(Sandbox.Folder()).filePath("no-such.log");
  struct TCase {
    const char* Name;
    QStringList Arguments;
    QString Message;
  };
  const TCase Cases[] = {
      {"missing", {"zuviran", Missing}, LoadError(Missing)},
      {"a folder", {"zuviran", "debug", Sandbox.Folder()}, LoadError(Sandbox.Folder())},
      {"not a log", {"zuviran", Bad}, LoadError(Bad)},
      {"an unknown option", {"zuviran", "--replay", Bad},
       "Неизвестный параметр «--replay». Справка: zuviran --help"},
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    Sandbox.ClearMessages();
    TMainForm Form;
    Form.OpenFromArguments(c.Arguments);
    RunUntilLoaded(Form);
    ASSERT_EQ(Sandbox.Messages().size(), 1u);
    EXPECT_EQ(Sandbox.Messages()[0].Text, c.Message);
    EXPECT_EQ(Sandbox.Messages()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Form.Log(), nullptr);
    EXPECT_FALSE(Form.Playing());
  }
}

TEST_F(MainFormTest, TheSmallThingsAUserExpects) {
  const QString Path = SaveLog(Sandbox.Folder(), "small.log", 11, 5, 50, {Player("walker")});
  {
    // A first start says how to begin, in the middle of the empty view.
    TMainForm Form;
    Form.resize(800, 600);
    ShowActive(Form);
    test::RunUntilIdle();
    EXPECT_FALSE(Form.windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().isNull());  // so every dialog carries it too
    // The picture itself can be drawn (the SVG is in the program and can be read).
    EXPECT_FALSE(Form.windowIcon().pixmap(32, 32).isNull());
    TResultsForm Results(&Form);
    EXPECT_EQ(Results.windowIcon().cacheKey(), Form.windowIcon().cacheKey());
    const QImage Screen = Form.View().grab().toImage();
    int Text = 0;
    for (int x = 0; x < Screen.width(); ++x)
      if (Screen.pixelColor(x, Screen.height() / 2) != Form.View().Color()) ++Text;
    EXPECT_GT(Text, 10);
    // Ctrl+Q leaves.
    Press(Form, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(Form.isVisible());
  }
  {
    // A log named on the command line is replayed; "debug" before it only switches the
    // debug mode.
    TMainForm Form;
    Form.OpenFromArguments({"zuviran", "debug", Path});
    RunUntilLoaded(Form);
    ASSERT_NE(Form.Log(), nullptr);
    EXPECT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() >= 3; }));
    Form.StopAll();
    Form.OpenFromArguments({"zuviran", "debug"});
    EXPECT_EQ(Form.Log(), nullptr);
  }
  {
    // A log dropped on the window is replayed.
    TMainForm Form;
    ShowActive(Form);
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Path)});
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form, &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form, &Drop);
    EXPECT_TRUE(RunUntil([&] { return Form.Log() && Form.View().CurrentTurn() >= 3; }));
    Form.StopAll();
  }
  {
    // The file dialog's completion list does not stay on the screen after Enter.
    TMainForm Form;
    ShowActive(Form);
    QWidget* Popup = nullptr;
    OnNextDialog<QFileDialog>([&](QFileDialog& Dialog) {
      auto* Name = Dialog.findChild<QLineEdit*>("fileNameEdit");
      if (!Name) {
        ADD_FAILURE() << "the file dialog has no name field";
        Dialog.reject();
        return;
      }
      // The dialog reads a folder aside; its completion only knows what has been read
      // when a key comes, and a name typed earlier is completed wrongly or not at all.
      Dialog.setDirectory(Sandbox.Folder());
      auto* List = Dialog.findChild<QAbstractItemView*>("listView");
      const auto Listed = [List] {
        const QAbstractItemModel* Model = List->model();
        for (int Row = 0; Row < Model->rowCount(List->rootIndex()); ++Row)
          if (Model->index(Row, 0, List->rootIndex()).data().toString() == "small.log") return true;
        return false;
      };
      if (!List || !RunUntil(Listed)) {
        ADD_FAILURE() << "the file dialog never listed small.log";
        Dialog.reject();
        return;
      }
      TypeInto(Dialog, *Name, "small.lo");
      ASSERT_NE(Name->completer(), nullptr);
      Popup = Name->completer()->popup();
      // The completion list comes as the name is typed, once the folder has been read.
      EXPECT_TRUE(RunUntil([&] { return Popup->isVisible(); }));
      TypeInto(Dialog, *Name, "g");
      EXPECT_EQ(Name->text(), "small.log");
      if (Name->text() != "small.log") {
        Dialog.reject();  // Enter would only bring the dialog's own warning
        return;
      }
      QTest::keyClick(Name, Qt::Key_Return);
    });
    Action(Form, "ShowLogAction")->trigger();
    RunUntilLoaded(Form);
    EXPECT_NE(Form.Log(), nullptr);
    if (Popup) {
      EXPECT_FALSE(Popup->isVisible());
    }
    Form.StopAll();
  }
}

TEST_F(MainFormTest, PauseFasterAndSlowerFollowTheirRulesAtTheBoundsAndAfterTheEnd) {
  const QString Path = SaveLog(Sandbox.Folder(), "bounds.log", 11, 5, 30, {Player("walker")});
  const struct {
    int Delay;
    bool Faster, Slower;
  } Cases[] = {{10, false, true},   {11, true, true}, {999, true, true},
               {1000, true, false}, {5, false, true}, {2000, true, false}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Delay);
    Sandbox.WriteIni(QString("[visualization]\ndelay=%1\nfit=0\n").arg(c.Delay));
    TMainForm Form;
    ShowLog(Form, Path);
    ASSERT_TRUE(RunUntil([&] { return Form.View().GameInProgress(); }));
    Action(Form, "PauseGameAction")->trigger();
    Form.UpdateActions();
    EXPECT_TRUE(Action(Form, "PauseGameAction")->isEnabled());
    EXPECT_EQ(Action(Form, "FasterAction")->isEnabled(), c.Faster);
    EXPECT_EQ(Action(Form, "SlowerAction")->isEnabled(), c.Slower);
    // After the end of the replay (here reached by a jump) none of them acts.
    Form.SeekTo(30);
    Form.UpdateActions();
    for (const char* Name : {"PauseGameAction", "FasterAction", "SlowerAction"}) {
      SCOPED_TRACE(Name);
      EXPECT_FALSE(Action(Form, Name)->isEnabled());
    }
    Form.StopAll();
  }
}

TEST_F(MainFormTest, ALargeLogLoadsAsideWithItsProgressAndASecondRequestCancelsTheFirst) {
  // A long game of the trivial test player: a log of some megabytes.
  const QString Trivial = QDir(test::TestPlayersFolder()).filePath("trivial.so");
  const QString Large =
      SaveLog(Sandbox.Folder(), "large.log", 99, 50, 3000, {Trivial, Trivial, Trivial, Trivial});
  const QString Small = SaveLog(Sandbox.Folder(), "small.log", 11, 5, 20, {Player("walker")});
  TLog SmallLog;
  SmallLog.LoadFromFile(Small.toStdString());
  TMainForm Form;
  ShowActive(Form);

  // The window goes on while the large log loads, showing how far it has come.
  Form.OpenLogFile(Large);
  ASSERT_TRUE(Form.Loading());
  EXPECT_TRUE(StatusText(Form, "TurnLabel").startsWith("Загрузка лога"));
  EXPECT_EQ(Progress(Form).maximum(), 1000);
  bool TimerRan = false;
  QTimer::singleShot(0, &Form, [&] { TimerRan = true; });
  ASSERT_TRUE(RunUntil([&] { return TimerRan; }));
  ASSERT_TRUE(RunUntil([&] { return !Form.Loading(); }));
  ASSERT_NE(Form.Log(), nullptr);
  EXPECT_EQ(Form.Log()->TurnCount(), 3001);
  EXPECT_EQ(Form.Timeline()->IndexedTurn(), 3000);  // the timeline came with it

  // A second request while the first loads: only the second is replayed.
  Form.OpenLogFile(Large);
  ASSERT_TRUE(Form.Loading());
  Form.OpenLogFile(Small);
  RunUntilLoaded(Form);
  ASSERT_NE(Form.Log(), nullptr);
  EXPECT_EQ(Form.Log()->EventCount(), SmallLog.EventCount());
  EXPECT_TRUE(Sandbox.Messages().empty()) << Sandbox.MessageTexts().join("\n").toStdString();
  EXPECT_TRUE(RunUntil([&] { return Form.View().CurrentTurn() >= 5; }));
  EXPECT_EQ(Form.View().State()->Size(), 11);
  // Closing while a load runs cancels it.
  Form.OpenLogFile(Large);
  Form.close();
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

TEST_F(MainFormTest, NotesBesideAnOpenedLogAreShownInTheInspectorAndOverTheMap) {
  // The noter's ant 0 stays on its hill (0, 0); after its first call it marks (1, 1) in
  // red, after its fourth it says "край" without a mark.
  const QString Path = QDir(Sandbox.Folder()).filePath("noted.log");
  {
    TLog Log;
    TGameMeta Meta;
    TGame Game(&Log, &Meta);
    TFractalFoodInitializer Food(11);
    Game.SetOptions(TGameOptions(11, 3, 30, &Food));
    const QString Noter = QDir(test::TestPlayersFolder()).filePath("noter.so");
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(Noter.toStdString()));
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(Player("walker").toStdString()));
    Game.Start();
    while (!Game.IsOver()) Game.DoTurn();
    Game.SaveLog(Path.toStdString());
  }
  Sandbox.WriteIni("[visualization]\ndelay=20\nfit=0\n");
  TMainForm Form;
  ShowActive(Form);
  ShowLog(Form, Path);
  ASSERT_TRUE(RunUntil([&] { return Form.View().GameInProgress(); }));
  Press(Form, Qt::Key_Space);
  ASSERT_NE(Form.Notes(), nullptr);
  const std::vector<const TNote*> OfAnt = Form.Notes()->NotesOfAnt(0);
  ASSERT_FALSE(OfAnt.empty());
  const int32_t Born = OfAnt.front()->Turn;
  Form.SeekTo(Born);
  ASSERT_EQ(Form.View().CurrentTurn(), Born);

  // The inspector shows the chosen ant's note of each turn.
  QTest::mouseClick(&Form.View(), Qt::LeftButton, Qt::NoModifier,
                    Form.View().CellSquare({0, 0}).center());
  TAntInspector& Inspector = Form.Explorer().Inspector();
  ASSERT_EQ(Inspector.ChosenAnt(), 0);
  EXPECT_EQ(Inspector.NoteText(), "Заметка: «привет», отметка (1, 1)");
  Form.SeekTo(Born + 3);
  EXPECT_EQ(Inspector.NoteText(), "Заметка: «край»");
  Form.SeekTo(Born + 5);  // its sixth call wrote nothing
  EXPECT_EQ(Inspector.NoteText(), "Заметка: нет");

  // Вид → Заметки draws the marks of the turn shown over the view, not into its buffer.
  Form.SeekTo(Born);
  QAction* Notes = Action(Form, "NotesAction");
  ASSERT_NE(Notes, nullptr);
  EXPECT_EQ(Notes->text(), "Заметки");
  EXPECT_FALSE(Notes->isChecked());
  const QPoint Mark = Form.View().CellSquare({1, 1}).topLeft() +
                      QPoint((Form.View().CellSize() - 2) / 2, (Form.View().CellSize() - 2) / 2);
  const QRgb Under = Form.View().grab().toImage().pixel(Mark);
  EXPECT_NE(Under, qRgb(0xE0, 0, 0));
  const QImage Buffer = Form.View().Buffer();
  Notes->trigger();
  ASSERT_TRUE(Notes->isChecked());
  test::RunUntilIdle();
  EXPECT_TRUE(Form.NotesOverlay()->isVisible());
  EXPECT_EQ(Form.View().grab().toImage().pixel(Mark), qRgb(0xE0, 0, 0));
  EXPECT_EQ(Form.NotesOverlay()->DrawnCount(), 1);
  EXPECT_TRUE(Form.View().Buffer() == Buffer);
  // Another turn shows its own notes only: the red mark is gone.
  Form.SeekTo(Born + 3);
  test::RunUntilIdle();
  EXPECT_NE(Form.View().grab().toImage().pixel(Mark), qRgb(0xE0, 0, 0));
  Notes->trigger();
  EXPECT_FALSE(Form.NotesOverlay()->isVisible());
  Form.StopAll();
}

}  // namespace
}  // namespace zv
