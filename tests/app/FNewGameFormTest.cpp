// The new game dialog: the stored settings and players, the list with its four actions
// and their enabled rules, the keys written on OK, the options it builds, and the
// players it releases or hands over.
#include "app/FNewGameForm.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "AppTestSupport.h"
#include "app/Settings.h"
#include "host/HostedPlayer.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/Player.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

// Whether the library at Path is loaded in this process.
bool IsLoaded(const QString& Path) {
  // RTLD_NOLOAD makes dlopen look among the libraries already in the process instead of loading
  // the file, so asking the question does not change the answer. A null handle therefore means not
  // loaded.
  void* Handle = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (!Handle) return false;
  // A successful dlopen adds a reference to the library. Without giving it back here, the check
  // itself would keep the library in the process, and the later tests for unloading would fail.
  dlclose(Handle);
  return true;
}

// Fixture for the dialog tests. A test first writes the ini file, if it needs one, and then makes
// the dialog, because the constructor reads the stored settings and loads the stored players. What
// is written later is seen by the next dialog made with NewForm.
class NewGameFormTest : public ::testing::Test {
 protected:
  // GTEST_SKIP here also keeps the test body from running. Only trivial.so is looked for; the
  // other test players are taken to lie in the same folder.
  void SetUp() override {
    PlayersFolder = test::TestPlayersFolder();
    if (!QFileInfo(Player("trivial")).isFile())
      GTEST_SKIP() << "no test players in " << PlayersFolder.toStdString();
  }

  // The test player library Name.
  QString Player(const char* Name) const {
    return QDir(PlayersFolder).filePath(QString(Name) + ".so");
  }
  // Four distinct loadable players.
  QStringList FourPlayers() const {
    // The order matters: tests pick entries of this list by index and use mid() to cut out the
    // part they expect.
    return {Player("trivial"), Player("mover"), Player("long_name"), Player("recorder")};
  }
  // A file in the sandbox that is not a library.
  QString BadFile(const QString& Name) const {
    // The file is closed when File goes out of scope, so its text is on disk before the caller
    // hands the path to the dialog.
    const QString Path = QDir(Sandbox.Folder()).filePath(Name);
    QFile File(Path);
    if (File.open(QIODevice::WriteOnly)) File.write("not a library");
    return Path;
  }
  // The stored players section with Paths as player0, player1, ...
  // Isolate false stores in-process loading, for the tests that look at the libraries
  // loaded into this process.
  void StorePlayers(const QStringList& Paths, int Count, bool Isolate = true) {
    // Count is written as given and need not match the number of paths, so a test can store a
    // count that is too large. With no paths and a count of 0 the players section still exists,
    // which is not the same as a file without that section.
    QString Text =
        QString("[settings]\nisolate=%1\n[players]\ncount=%2\n").arg(Isolate ? 1 : 0).arg(Count);
    for (int i = 0; i < Paths.size(); ++i) Text += QString("player%1=%2\n").arg(i).arg(Paths[i]);
    Sandbox.WriteIni(Text);
  }

  // A new dialog, as the main window makes one for each New game.
  void NewForm() { Form = std::make_unique<TNewGameForm>(); }

  template <typename T>
  T* Part(const char* Name) {
    // Finds a child widget or action by object name at any depth below the dialog. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value; after a miss the
    // caller gets null, and most callers use the result at once.
    T* Found = Form->findChild<T*>(Name);
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
  }
  QListWidget* List() { return Part<QListWidget>("playersListBox"); }
  QAction* Action(const char* Name) { return Part<QAction>(Name); }
  // Runs the action as a user does: after the idle cycle has set its enabled state.
  void Trigger(const char* Name) {
    test::RunUntilIdle();
    Action(Name)->trigger();
  }

  // The paths of the entries' players, top first.
  QStringList EntryPaths() {
    // Asks the dialog for its players rather than reading the list widget, so a test that also
    // cares about the visible rows must check their texts separately. File names come back as
    // bytes in the file system's encoding, hence decodeName.
    QStringList Paths;
    for (int32_t i = 0; i < Form->PlayerCount(); ++i)
      Paths << QFile::decodeName(QByteArray::fromStdString(Form->GetPlayer(i).FileName()));
    return Paths;
  }

  // The dialog with Paths in its list (stored as the players of the last game).
  void FormWith(const QStringList& Paths, bool Isolate = true) {
    // The constructor loads the stored players, so a list made this way holds at most four
    // entries. A failed ASSERT leaves this helper but not the test that called it.
    StorePlayers(Paths, static_cast<int>(Paths.size()), Isolate);
    NewForm();
    ASSERT_EQ(EntryPaths(), Paths);
  }

  // Declared before Form so that it is destroyed after it: the dialog and its players go while the
  // sandbox still stands.
  test::TAppSandbox Sandbox;
  QString PlayersFolder;
  // Null until NewForm is called; tests of release and hand-over reset it early to see what goes
  // with the dialog.
  std::unique_ptr<TNewGameForm> Form;
};

TEST_F(NewGameFormTest, FirstStartGivesTheDefaultsAndTheSamplePlayers) {
  // The sample players beside the program, played here by test players.
  const char* Samples[][2] = {{"walker", "trivial"}, {"forager", "mover"}, {"raider", "recorder"}};
  QStringList Expected;
  // The copies are made in the order walker, forager, raider, while the expected list is forager,
  // raider, walker. The order of the entries thus cannot come from the order in which the files
  // appeared.
  for (const auto& Sample : Samples) {
    const QString Path = QDir(Sandbox.Folder()).filePath(QString(Sample[0]) + ".so");
    ASSERT_TRUE(QFile::copy(Player(Sample[1]), Path));
  }
  for (const char* Name : {"forager", "raider", "walker"})
    Expected << QDir(Sandbox.Folder()).filePath(QString(Name) + ".so");

  // No ini file has been written at this point, so both the numbers and the players come from the
  // defaults.
  NewForm();
  EXPECT_EQ(Form->MapSize(), 31);
  EXPECT_EQ(Form->AntsPerHill(), 20);
  EXPECT_EQ(Form->Duration(), 400);
  EXPECT_EQ(EntryPaths(), Expected);
  EXPECT_TRUE(Sandbox.Messages().empty());
}

TEST_F(NewGameFormTest, FirstStartWithoutSamplePlayersGivesAnEmptyList) {
  NewForm();
  EXPECT_EQ(Form->PlayerCount(), 0);
  EXPECT_EQ(List()->count(), 0);
  EXPECT_TRUE(Sandbox.Messages().empty());
}

TEST_F(NewGameFormTest, TheSamplePlayersStandInOnlyWithoutAPlayersSection) {
  // A loadable sample lies ready beside the program, so the empty list below can only come from
  // the stored section with its count of 0. Having removed all players is a choice that the next
  // start must keep.
  ASSERT_TRUE(QFile::copy(Player("trivial"), QDir(Sandbox.Folder()).filePath("forager.so")));
  StorePlayers({}, 0);
  NewForm();
  EXPECT_EQ(Form->PlayerCount(), 0);
}

TEST_F(NewGameFormTest, TheRealSamplePlayersLoad) {
  // Counts the samples that are really there, so a folder with only some of them is still tested.
  // Each one present must load: a failure would leave PlayerCount below Present and put its
  // message into the last check.
  const QString Bin = test::BinFolder();
  int Present = 0;
  for (const char* Name : {"forager", "raider", "walker"})
    Present += QFileInfo(QDir(Bin).filePath(QString(Name) + ".so")).isFile() ? 1 : 0;
  if (Present == 0) GTEST_SKIP() << "no sample players in ZUVIRAN_BIN";
  TSettings::SetProgramFolder(Bin);
  NewForm();
  EXPECT_EQ(Form->PlayerCount(), Present);
  EXPECT_TRUE(Sandbox.Messages().empty()) << Sandbox.MessageTexts().join("\n").toStdString();
}

TEST_F(NewGameFormTest, AnInstalledProgramFindsItsSamplesInItsLibraryFolder) {
  // <prefix>/bin/ and <prefix>/lib/zuviran/, as the package lays them out.
  const QDir Prefix(Sandbox.Folder());
  ASSERT_TRUE(Prefix.mkpath("usr/bin") && Prefix.mkpath("usr/lib/zuviran"));
  const QString Samples = Prefix.filePath("usr/lib/zuviran");
  for (const char* Name : {"forager", "walker"})
    ASSERT_TRUE(QFile::copy(Player("trivial"), QDir(Samples).filePath(QString(Name) + ".so")));
  // The program folder is usr/bin, which holds no samples, so they must be found by way of the
  // neighbouring usr/lib/zuviran. Of the three sample names only two exist there, and the list
  // holds just those two.
  TSettings::SetProgramFolder(Prefix.filePath("usr/bin"));
  NewForm();
  EXPECT_EQ(EntryPaths(), (QStringList{QDir(Samples).filePath("forager.so"),
                                       QDir(Samples).filePath("walker.so")}));
}

TEST_F(NewGameFormTest, AStoredCountAboveFourTriesOnlyTheFirstFourKeys) {
  // 0 loads, 1 no longer exists (skipped silently), 2 is no library (reported), 3 loads;
  // 4 to 6 would load but lie beyond the four.
  const QString Missing = QDir(Sandbox.Folder()).filePath("gone.so");
  const QString Bad = BadFile("bad.so");
  StorePlayers({Player("trivial"), Missing, Bad, Player("mover"), Player("long_name"),
                Player("recorder"), Player("trivial")},
               7);
  NewForm();
  // The limit counts keys tried, not players loaded. Keys 0 to 3 give trivial, nothing, nothing
  // and mover, and the two places left free are not filled from player4 onwards.
  EXPECT_EQ(EntryPaths(), (QStringList{Player("trivial"), Player("mover")}));
  ASSERT_EQ(Sandbox.Messages().size(), 1u);
  // Only the start is compared, since the reason that follows the line break is the text of the
  // failed library load.
  EXPECT_TRUE(Sandbox.Messages()[0].Text.startsWith(
      QString("Не удалось загрузить модуль игрока %1.\r\n").arg(Bad)))
      << Sandbox.Messages()[0].Text.toStdString();
  EXPECT_EQ(Sandbox.Messages()[0].Icon, QMessageBox::NoIcon);
}

// A hand-edited or damaged file: what is no number gives its default, a number outside
// its field's range is brought into it, what is good stays.
TEST_F(NewGameFormTest, BadSettingsGiveTheDefaultsForWhatIsBadAndKeepTheRest) {
  const QString Trivial = Player("trivial");
  // A number must fill the whole value: 7x and 1,2 give the defaults. 1000000 is a valid integer
  // and is cut to 99, but 99999999999 does not fit 32 bits and counts as no number, so the
  // duration becomes 400 and not 10000. Negative and unreadable player counts give no players, and
  // an empty path is passed over while the key after it still loads.
  const struct {
    QString Ini;
    int Size, Ants, Duration, Players;
  } Cases[] = {
      {"[settings]\nmapSize=41\nantsPerHill=7\nduration=900\n[players]\ncount=1\nplayer0=" +
           Trivial + "\n",
       41, 7, 900, 1},
      {"[settings]\nmapSize=1000000\nantsPerHill=-3\nduration=99999999999\n", 99, 1, 400, 0},
      {"[settings]\nmapSize=abc\nantsPerHill=7x\nduration=1,2\n", 31, 20, 400, 0},
      {"[settings]\nmapSize=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1)\nantsPerHill=@ByteArray(5)\n"
       "duration=@Invalid()\n",
       31, 20, 400, 0},
      // The toolkit reads an unclosed header as the section it names.
      {"\x01\x02garbage]]]\n=\n[[\nmapSize==5\n[settings\nduration=77\n", 31, 20, 77, 0},
      {"[settings]\nmapSize=0\nantsPerHill=51\nduration=10000\n", 3, 50, 10000, 0},
      {"[settings]\nmapSize= 45 \n[players]\ncount=-7\nplayer0=" + Trivial + "\n", 45, 20, 400, 0},
      {"[players]\ncount=abc\nplayer0=" + Trivial + "\n", 31, 20, 400, 0},
      {"[players]\ncount=2\nplayer0=\nplayer1=" + Trivial + "\n", 31, 20, 400, 1},
      {"[players]\ncount=1\nplayer0=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n", 31, 20, 400, 0},
      {QString(QByteArray(3000, '\xff')), 31, 20, 400, 0},
  };
  for (const auto& c : Cases) {
    // The last case is 3000 characters long, so the trace shows only the beginning of the text.
    SCOPED_TRACE(c.Ini.left(80).toStdString());
    Sandbox.WriteIni(c.Ini);
    // The new dialog is built before the assignment destroys the one from the previous case, so
    // each case starts from its own file and not from leftover widget values.
    NewForm();
    // Reads the spin boxes themselves here; StoredNumbersOutOfRangeAreBroughtIntoIt checks the
    // same kind of values through the dialog's own getters.
    EXPECT_EQ(Part<QSpinBox>("sizeUpDown")->value(), c.Size);
    EXPECT_EQ(Part<QSpinBox>("antsPerHillUpDown")->value(), c.Ants);
    EXPECT_EQ(Part<QSpinBox>("durationUpDown")->value(), c.Duration);
    EXPECT_EQ(Form->PlayerCount(), c.Players);
  }
}

TEST_F(NewGameFormTest, AnEntryShowsTheNameAndThePath) {
  FormWith({Player("trivial"), Player("mover")});
  ASSERT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->item(0)->text(), QString("Trivial (%1)").arg(Player("trivial")));
  // The name comes from the player and not from its file name: mover.so calls itself by a Russian
  // word, which must reach the entry undamaged.
  EXPECT_EQ(List()->item(1)->text(), QString("Вправо (%1)").arg(Player("mover")));
}

TEST_F(NewGameFormTest, APlayerThatFailsToLoadIsReportedAndNotAdded) {
  NewForm();
  // A failed load is told twice: by the return value, and by one message with the path on the
  // first line and the reason on the second. The list stays as it was.
  EXPECT_FALSE(Form->AddPlayerFile(Player("no_action")));
  EXPECT_EQ(Form->PlayerCount(), 0);
  ASSERT_EQ(Sandbox.Messages().size(), 1u);
  EXPECT_EQ(Sandbox.Messages()[0].Text,
            QString("Не удалось загрузить модуль игрока %1.\r\nНе найдена функция GetAction.")
                .arg(Player("no_action")));
}

TEST_F(NewGameFormTest, MoreFilesThanFreePlacesAddsWhatFitsAndSaysSoOnce) {
  struct TCase {
    const char* Name;
    int Present;
    int Chosen;
    int Messages;
  };
  const TCase Cases[] = {
      {"two present, three chosen", 2, 3, 1},
      {"none present, four chosen", 0, 4, 0},
      {"full, one chosen", 4, 1, 1},
      {"one present, four chosen", 1, 4, 1},
  };
  const QStringList Four = FourPlayers();
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    FormWith(Four.mid(0, c.Present));
    // The sandbox lives through all cases and gathers messages, so they are cleared to leave only
    // those that AddPlayerFiles causes.
    Sandbox.ClearMessages();
    const QStringList Chosen = Four.mid(0, c.Chosen);
    Form->AddPlayerFiles(Chosen);
    // With two present and three chosen this is min(3, 4 - 2) = 2, and with a full list min(1, 0)
    // = 0. The chosen files start again from the first of the four, so the same library may be in
    // the list more than once.
    const int Added = std::min(c.Chosen, 4 - c.Present);
    EXPECT_EQ(EntryPaths(), Four.mid(0, c.Present) + Chosen.mid(0, Added));
    // QStringList(n, text) makes n copies, so a case with 0 messages expects an empty list. Four
    // files into an empty list fit exactly and must cause no message.
    EXPECT_EQ(Sandbox.MessageTexts(),
              QStringList(c.Messages, "Игроков не может быть более четырёх."));
  }
}

TEST_F(NewGameFormTest, TheAddActionOpensTheFileDialogBesideTheProgram) {
  NewForm();
  const QStringList Chosen = {Player("trivial"), Player("mover")};
  QString Title, Folder;
  QStringList Filters;
  bool SeveralFiles = false;
  bool Found = false;
  // The action's enabled state is set on idle, so the idle cycle has to run before it can be
  // checked or triggered.
  test::RunUntilIdle();
  ASSERT_TRUE(Action("addPlayerAction")->isEnabled());
  // Plays the user in the file dialog: looks at it, picks two players, confirms.
  QTimer::singleShot(0, Form.get(), [&] {
    // The trigger below does not return while the file dialog is open. This timer was started
    // beforehand and fires in the dialog's own event loop, the one place where the test can act on
    // the open dialog.
    QWidget* Modal = QApplication::activeModalWidget();
    auto* Dialog = qobject_cast<QFileDialog*>(Modal);
    if (!Dialog) {
      if (Modal) Modal->close();  // anything else must not leave the test waiting
      return;
    }
    // What the dialog shows is copied out before anything is changed. The folder above all must be
    // read before setDirectory below replaces it.
    Title = Dialog->windowTitle();
    Folder = Dialog->directory().absolutePath();
    Filters = Dialog->nameFilters();
    SeveralFiles = Dialog->fileMode() == QFileDialog::ExistingFiles;
    // The dialog must be the form's own child with this name, not just any file dialog that
    // happens to be open.
    Found = Dialog == Form->findChild<QFileDialog*>("OpenDialog");
    Dialog->setDirectory(PlayersFolder);
    // Several files are given as quoted names in one string, as a user may type them into the name
    // field. They are relative, so the folder has to be set first.
    Dialog->selectFile("\"trivial.so\" \"mover.so\"");
    // QFileDialog makes accept protected while QDialog has it public. The cast gets past that, and
    // as the method is virtual the file dialog's own version still runs.
    static_cast<QDialog*>(Dialog)->accept();  // as the Open button does
  });
  Action("addPlayerAction")->trigger();
  // Stays false if the timer found no file dialog, so a dialog that did not open fails here
  // instead of passing unnoticed.
  EXPECT_TRUE(Found);
  EXPECT_EQ(Title, "Добавление игрока");
  EXPECT_EQ(Folder, QDir(Sandbox.Folder()).absolutePath());
  EXPECT_EQ(Filters, (QStringList{"Игроки (*.so *.py)", "Библиотеки игроков (*.so)",
                                  "Игроки на Python (*.py)"}));
  EXPECT_TRUE(SeveralFiles);
  EXPECT_EQ(EntryPaths(), Chosen);
  EXPECT_TRUE(Sandbox.Messages().empty());
}

TEST_F(NewGameFormTest, ThreeFilesChosenInTheDialogForTwoFreePlaces) {
  FormWith({Player("trivial"), Player("mover")});
  test::RunUntilIdle();
  QTimer::singleShot(0, Form.get(), [&] {
    QWidget* Modal = QApplication::activeModalWidget();
    auto* Dialog = qobject_cast<QFileDialog*>(Modal);
    if (!Dialog) {
      if (Modal) Modal->close();
      return;
    }
    Dialog->setDirectory(PlayersFolder);
    // trivial.so is already in the list and is named again as the third file. It is refused for
    // want of a place, as 2 + 2 entries already make four.
    Dialog->selectFile("\"long_name.so\" \"recorder.so\" \"trivial.so\"");
    static_cast<QDialog*>(Dialog)->accept();
  });
  Action("addPlayerAction")->trigger();
  // The first two in the dialog's order fill the list; the third is refused once.
  EXPECT_EQ(EntryPaths(), (QStringList{Player("trivial"), Player("mover"), Player("long_name"),
                                       Player("recorder")}));
  EXPECT_EQ(Sandbox.MessageTexts(), QStringList{"Игроков не может быть более четырёх."});
}

TEST_F(NewGameFormTest, DeleteRemovesExactlyTheSelectedEntries) {
  struct TCase {
    const char* Name;
    std::vector<int> Selected;
    std::vector<int> Left;
  };
  // Left holds indexes into the original four. The cases with several entries matter because each
  // removal moves the later ones up: after entry 0 is gone, the old entry 3 stands at 2, so
  // deleting by the old indexes in rising order would miss it.
  const TCase Cases[] = {
      {"first and last", {0, 3}, {1, 2}},
      {"first, second and last", {0, 1, 3}, {2}},
      {"all", {0, 1, 2, 3}, {}},
      {"middle", {2}, {0, 1, 3}},
  };
  const QStringList Four = FourPlayers();
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    FormWith(Four);
    // Drops any selection the new dialog made by itself, so that exactly the rows of the case are
    // selected.
    List()->clearSelection();
    for (int i : c.Selected) List()->item(i)->setSelected(true);
    Trigger("delPlayerAction");
    QStringList Left;
    for (int i : c.Left) Left << Four[i];
    EXPECT_EQ(EntryPaths(), Left);
    EXPECT_EQ(List()->count(), Left.size());
    // The rows are compared as well as the players, because the list widget and the dialog's
    // players are two sequences that must stay in step.
    for (int i = 0; i < List()->count(); ++i)
      EXPECT_TRUE(List()->item(i)->text().endsWith("(" + Left[i] + ")"));
  }
}

TEST_F(NewGameFormTest, EnabledRulesFollowTheListOnIdle) {
  FormWith({Player("trivial"), Player("mover"), Player("long_name")});
  QAction* Add = Action("addPlayerAction");
  QAction* Del = Action("delPlayerAction");
  QAction* Up = Action("moveUpAction");
  QAction* Down = Action("moveDownAction");

  // With no current row and nothing selected, adding is the one action left: three of four places
  // are taken, and the other three actions have no entry to work on.
  List()->setCurrentRow(-1);
  List()->clearSelection();
  test::RunUntilIdle();
  EXPECT_TRUE(Add->isEnabled());
  EXPECT_FALSE(Del->isEnabled());
  EXPECT_FALSE(Up->isEnabled());
  EXPECT_FALSE(Down->isEnabled());
  // The buttons show their actions' state.
  EXPECT_FALSE(Part<QPushButton>("delPlayerButton")->isEnabled());
  EXPECT_TRUE(Part<QPushButton>("addPlayerButton")->isEnabled());

  struct TCase {
    int Current;
    bool UpEnabled;
    bool DownEnabled;
  };
  // Among three entries the first cannot go up and the last cannot go down. The buttons are
  // checked along with the actions, since they are what the user sees.
  for (const TCase& c : {TCase{0, false, true}, TCase{1, true, true}, TCase{2, true, false}}) {
    SCOPED_TRACE(c.Current);
    List()->setCurrentRow(c.Current);
    test::RunUntilIdle();
    EXPECT_EQ(Up->isEnabled(), c.UpEnabled);
    EXPECT_EQ(Down->isEnabled(), c.DownEnabled);
    EXPECT_EQ(Part<QPushButton>("moveUpButton")->isEnabled(), c.UpEnabled);
    EXPECT_EQ(Part<QPushButton>("moveDownButton")->isEnabled(), c.DownEnabled);
  }

  // The focused entry need not be selected: moving still works, deleting does not.
  List()->clearSelection();
  // NoUpdate moves the focus to row 1 without selecting it; a plain setCurrentRow would select the
  // row too and hide the difference between the two rules.
  List()->setCurrentRow(1, QItemSelectionModel::NoUpdate);
  test::RunUntilIdle();
  EXPECT_FALSE(Del->isEnabled());
  EXPECT_TRUE(Up->isEnabled());
  EXPECT_TRUE(Down->isEnabled());

  // This is the fourth entry, so the list is full and adding must be switched off at the next idle
  // cycle.
  Form->AddPlayerFile(Player("recorder"));
  test::RunUntilIdle();
  EXPECT_FALSE(Add->isEnabled());
  EXPECT_FALSE(Part<QPushButton>("addPlayerButton")->isEnabled());
}

TEST_F(NewGameFormTest, MovingExchangesTheEntryWithItsNeighbourAndFollowsIt) {
  const QString A = Player("trivial"), B = Player("mover"), C = Player("long_name");
  FormWith({A, B, C});
  List()->setCurrentRow(0);
  Trigger("moveDownAction");
  EXPECT_EQ(EntryPaths(), (QStringList{B, A, C}));
  // Both the current row and the selection must go along with the moved entry. Otherwise the next
  // trigger would move its neighbour, and the two would just change places back.
  EXPECT_EQ(List()->currentRow(), 1);
  EXPECT_TRUE(List()->item(1)->text().endsWith("(" + A + ")"));
  EXPECT_TRUE(List()->item(1)->isSelected());
  EXPECT_FALSE(List()->item(0)->isSelected());

  Trigger("moveDownAction");
  EXPECT_EQ(EntryPaths(), (QStringList{B, C, A}));
  EXPECT_EQ(List()->currentRow(), 2);
  test::RunUntilIdle();
  EXPECT_FALSE(Action("moveDownAction")->isEnabled());

  // From B, C, A the first step gives B, A, C and the second A, B, C, which works only if the
  // current row follows A from 2 to 1 to 0.
  Trigger("moveUpAction");
  Trigger("moveUpAction");
  EXPECT_EQ(EntryPaths(), (QStringList{A, B, C}));
  EXPECT_EQ(List()->currentRow(), 0);
  test::RunUntilIdle();
  EXPECT_FALSE(Action("moveUpAction")->isEnabled());
}

TEST_F(NewGameFormTest, TheKeysOfTheActionsWorkWithTheFocusInTheList) {
  const QString A = Player("trivial"), B = Player("mover"), C = Player("long_name");
  FormWith({A, B, C});
  // Shortcuts reach their actions only in an active window, so the dialog is really shown here and
  // the test waits until it is active.
  Form->show();
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get(), 30000));  // long on a busy machine
  List()->setFocus();
  List()->setCurrentRow(0);
  // A list widget has its own use for Ctrl with the arrow keys and for Ctrl+A, so sending the keys
  // to the list shows that the actions' shortcuts get them first.
  const auto Press = [&](Qt::Key Key) {
    test::RunUntilIdle();  // the enabled rules run first, as between two key strokes
    QTest::keyClick(List(), Key, Qt::ControlModifier);
  };
  Press(Qt::Key_Down);
  EXPECT_EQ(EntryPaths(), (QStringList{B, A, C}));
  EXPECT_EQ(List()->currentRow(), 1);
  Press(Qt::Key_Up);
  EXPECT_EQ(EntryPaths(), (QStringList{A, B, C}));
  EXPECT_EQ(List()->currentRow(), 0);
  // After the two moves A is again at row 0, current and selected, so Ctrl+D removes exactly A.
  Press(Qt::Key_D);
  EXPECT_EQ(EntryPaths(), (QStringList{B, C}));

  bool Opened = false;
  // The idle cycle must run before the timer is started. The other way round it would fire the
  // timer too early, and the file dialog would later wait with nobody to close it.
  test::RunUntilIdle();
  // Closes whatever modal window the key opens, so the test never waits for a user.
  QTimer::singleShot(0, Form.get(), [&] {
    if (QWidget* Modal = QApplication::activeModalWidget()) {
      Opened = qobject_cast<QFileDialog*>(Modal) != nullptr;
      Modal->close();
    }
  });
  QTest::keyClick(List(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(Opened);
}

TEST_F(NewGameFormTest, AnActionLooksAtItsRuleAgainBeforeItRuns) {
  FormWith({Player("trivial"), Player("mover"), Player("long_name")});
  test::RunUntilIdle();
  ASSERT_TRUE(Action("addPlayerAction")->isEnabled());
  // The list fills up before the idle cycle has run again: adding must not start.
  Form->AddPlayerFile(Player("recorder"));
  // Becomes true for any modal window, not just a file dialog, since nothing at all may open here.
  bool Opened = false;
  QTimer::singleShot(0, Form.get(), [&] {
    if (QWidget* Modal = QApplication::activeModalWidget()) {
      Opened = true;
      Modal->close();
    }
  });
  // The action still has its old enabled state from before the fourth player came. The rule is
  // looked at again inside the trigger, which is why the action turns out disabled afterwards
  // without an idle cycle in between.
  Action("addPlayerAction")->trigger();
  EXPECT_FALSE(Opened);
  EXPECT_FALSE(Action("addPlayerAction")->isEnabled());
  EXPECT_TRUE(Sandbox.Messages().empty());
  // As no modal loop has run, the timer is still waiting. It is let out here, while Opened, which
  // the lambda refers to, still exists.
  test::RunUntilIdle();
}

TEST_F(NewGameFormTest, OkWithThreePlayersStoresThemAndRemovesTheRest) {
  FormWith(FourPlayers());
  // A stale fifth key from an older file goes as well.
  TSettings().WriteString("players", "player4", "/old/fifth.so");
  // Removes the second of four, so the remaining players must be stored under player0 to player2
  // without a gap: the originals 0, 2 and 3.
  Form->DeletePlayer(1);
  Part<QSpinBox>("sizeUpDown")->setValue(41);
  Part<QSpinBox>("antsPerHillUpDown")->setValue(7);
  Part<QSpinBox>("durationUpDown")->setValue(1234);
  Part<QPushButton>("okButton")->click();
  EXPECT_EQ(Form->result(), QDialog::Accepted);

  // A new settings object reads back what OK wrote. The default of -1 for the count cannot be
  // mistaken for a stored value.
  TSettings Settings;
  EXPECT_EQ(Settings.ReadInteger("players", "count", -1), 3);
  const QStringList Four = FourPlayers();
  EXPECT_EQ(Settings.ReadString("players", "player0", ""), Four[0]);
  EXPECT_EQ(Settings.ReadString("players", "player1", ""), Four[2]);
  EXPECT_EQ(Settings.ReadString("players", "player2", ""), Four[3]);
  // player3 was written by FormWith and player4 by hand, both above the new count of 3. The raw
  // file text is searched, because reading a key with a default would not show that it is still
  // there.
  EXPECT_FALSE(Sandbox.IniText().contains("player3"));
  EXPECT_FALSE(Sandbox.IniText().contains("player4"));
  EXPECT_EQ(Settings.ReadInteger("settings", "mapSize", 0), 41);
  EXPECT_EQ(Settings.ReadInteger("settings", "antsPerHill", 0), 7);
  EXPECT_EQ(Settings.ReadInteger("settings", "duration", 0), 1234);
}

// Isolation is the default; the check box and the call limit are kept in the settings
// and make the options the game's players are loaded with.
TEST_F(NewGameFormTest, IsolationAndTheCallLimitAreStoredAndMakeThePlayerOptions) {
  NewForm();
  auto* Isolate = Part<QCheckBox>("isolateCheckBox");
  auto* CallTimeout = Part<QSpinBox>("callTimeoutUpDown");
  // Part reports a missing widget without stopping the test, so these two stop it before the
  // pointers are used.
  ASSERT_NE(Isolate, nullptr);
  ASSERT_NE(CallTimeout, nullptr);
  EXPECT_EQ(Isolate->text(), "Игроки в отдельных процессах");
  EXPECT_TRUE(Isolate->isChecked());
  EXPECT_EQ(CallTimeout->value(), 1000);
  EXPECT_TRUE(Form->PlayerOptions().Isolated);
  EXPECT_EQ(Form->PlayerOptions().CallTimeoutMs, 1000);

  Isolate->setChecked(false);
  CallTimeout->setValue(250);
  Part<QPushButton>("okButton")->click();
  {
    TSettings Settings;
    EXPECT_EQ(Settings.ReadInteger("settings", "isolate", -1), 0);
    EXPECT_EQ(Settings.ReadInteger("settings", "callTimeout", -1), 250);
  }
  // The closed dialog still answers from its widgets, so the caller can ask for the options after
  // OK.
  const TPlayerOptions Options = Form->PlayerOptions();
  EXPECT_FALSE(Options.Isolated);
  EXPECT_EQ(Options.CallTimeoutMs, 250);
  EXPECT_EQ(Options.MemoryMb, 1024);

  // The next dialog opens as this one closed; stored values out of range are brought in.
  NewForm();
  EXPECT_FALSE(Part<QCheckBox>("isolateCheckBox")->isChecked());
  EXPECT_EQ(Part<QSpinBox>("callTimeoutUpDown")->value(), 250);
  // A stored 7 is neither 0 nor 1 and still checks the box, while a limit of 0 ms is raised to 1,
  // the smallest value the field takes.
  TSettings().WriteInteger("settings", "isolate", 7);
  TSettings().WriteInteger("settings", "callTimeout", 0);
  NewForm();
  EXPECT_TRUE(Part<QCheckBox>("isolateCheckBox")->isChecked());
  EXPECT_EQ(Part<QSpinBox>("callTimeoutUpDown")->value(), 1);
}

// An isolated entry runs its library in a host: nothing of it is loaded here.
TEST_F(NewGameFormTest, AnIsolatedEntryLoadsNothingIntoTheProgram) {
  FormWith({Player("trivial")});
  // The name is known although the library is not in this process, so it must have come from the
  // host.
  EXPECT_EQ(Form->GetPlayer(0).Name(), "Trivial");
  EXPECT_FALSE(IsLoaded(Player("trivial")));
}

// A Python player runs in its host even where the libraries are loaded into the
// program, and its entry says so.
TEST_F(NewGameFormTest, APythonEntryRunsInItsHostWhateverTheCheckBoxSays) {
  const QString Script = QString::fromStdString(test::SamplePythonPlayerPath("forager"));
  // Isolation is stored as off. The second entry, an ordinary library, follows that, while the
  // script keeps its own process.
  StorePlayers({Script, Player("trivial")}, 2, false);
  NewForm();
  ASSERT_EQ(Form->PlayerCount(), 2);
  EXPECT_FALSE(Part<QCheckBox>("isolateCheckBox")->isChecked());
  EXPECT_EQ(List()->item(0)->text(),
            QString("Фуражир (%1) — Python, всегда в отдельном процессе").arg(Script));
  EXPECT_EQ(List()->item(1)->text(), QString("Trivial (%1)").arg(Player("trivial")));
  // The type of the player shows where it runs: the script must be a THostedPlayer with a living
  // process, and the library below must not be one.
  auto* Hosted = dynamic_cast<THostedPlayer*>(&Form->GetPlayer(0));
  ASSERT_NE(Hosted, nullptr);
  EXPECT_GT(Hosted->Host().Pid(), 0);
  EXPECT_EQ(dynamic_cast<THostedPlayer*>(&Form->GetPlayer(1)), nullptr);
  EXPECT_TRUE(Sandbox.Messages().empty());
}

TEST_F(NewGameFormTest, PlayerFilesAreTheEntriesPathsInOrder) {
  FormWith(FourPlayers());
  // Removing the first entry shows that the files are taken from the present list and not from
  // what was loaded at the start.
  Form->DeletePlayer(0);
  std::vector<std::string> Expected;
  for (const QString& Path : FourPlayers().mid(1)) Expected.push_back(Path.toStdString());
  EXPECT_EQ(Form->PlayerFiles(), Expected);
}

TEST_F(NewGameFormTest, AnEvenSizeIsStoredOnOkYetRefused) {
  NewForm();
  // The field's range of 3 to 99 lets even numbers through, so the parity is checked later: OK
  // stores 30 and closes the dialog, then CreateOptions shows the message and returns null. The
  // next dialog opens with the 30, ready to be corrected.
  Part<QSpinBox>("sizeUpDown")->setValue(30);
  Part<QPushButton>("okButton")->click();
  EXPECT_EQ(Form->CreateOptions(), nullptr);
  EXPECT_EQ(Sandbox.MessageTexts(), QStringList{"Размер игрового поля должен быть нечётным."});
  NewForm();
  EXPECT_EQ(Form->MapSize(), 30);
}

TEST_F(NewGameFormTest, OptionsCarryTheNumbersAndAFractalForTheSize) {
  Sandbox.WriteIni("[settings]\nmapSize=21\nantsPerHill=5\nduration=300\n[players]\ncount=0\n");
  NewForm();
  std::unique_ptr<TGameOptions> Options = Form->CreateOptions();
  ASSERT_NE(Options, nullptr);
  // The caller owns the initializer, as the main window does.
  const std::unique_ptr<TFoodInitializer> Food(Options->FoodInitializer);
  EXPECT_EQ(Options->MapSize, 21);
  EXPECT_EQ(Options->AntsPerHill, 5);
  EXPECT_EQ(Options->Duration, 300);
  ASSERT_NE(Options->FoodInitializer, nullptr);
  EXPECT_NE(dynamic_cast<TFractalFoodInitializer*>(Options->FoodInitializer), nullptr);
  // The initializer must be made for the same size as the field; both come from the stored 21.
  EXPECT_EQ(Options->FoodInitializer->MapSize(), 21);
  EXPECT_EQ(Form->PlayerCount(), 0);
  EXPECT_TRUE(Sandbox.Messages().empty());
}

TEST_F(NewGameFormTest, StoredNumbersOutOfRangeAreBroughtIntoIt) {
  struct TCase {
    const char* Text;
    int Size, Ants, Duration;
  };
  // Numbers go to the nearer end of the range, so -400 becomes 1 and 70001 becomes 99. Text and an
  // empty value are no numbers and give the defaults, 20 and 400.
  const TCase Cases[] = {
      {"mapSize=200\nantsPerHill=51\nduration=20000\n", 99, 50, 10000},
      {"mapSize=-1\nantsPerHill=0\nduration=-400\n", 3, 1, 1},
      {"mapSize=70001\nantsPerHill=x\nduration=\n", 99, 20, 400},
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Text);
    Sandbox.WriteIni(QString("[settings]\n") + c.Text);
    NewForm();
    EXPECT_EQ(Form->MapSize(), c.Size);
    EXPECT_EQ(Form->AntsPerHill(), c.Ants);
    EXPECT_EQ(Form->Duration(), c.Duration);
  }
}

TEST_F(NewGameFormTest, PlayersLeftInTheDialogAreReleasedWithIt) {
  // Cancelled, refused or simply gone: no library stays loaded.
  FormWith({Player("trivial"), Player("mover")}, false);
  // Proves that loading took place, so that the checks at the end mean something. Isolation is off
  // for this reason: a hosted library would not be seen in this process at all.
  ASSERT_TRUE(IsLoaded(Player("trivial")));
  Part<QPushButton>("cancelButton")->click();
  EXPECT_EQ(Form->result(), QDialog::Rejected);
  // Cancel closes the window but the form object lives on with its players; destroying it is what
  // releases them.
  Form.reset();
  EXPECT_FALSE(IsLoaded(Player("trivial")));
  EXPECT_FALSE(IsLoaded(Player("mover")));
}

TEST_F(NewGameFormTest, DeletingAnEntryUnloadsItsPlayer) {
  FormWith({Player("trivial"), Player("mover")}, false);
  Form->DeletePlayer(0);
  EXPECT_FALSE(IsLoaded(Player("trivial")));
  // The other player must stay: each entry holds its own library, and removing one leaves the rest
  // alone.
  EXPECT_TRUE(IsLoaded(Player("mover")));
}

TEST_F(NewGameFormTest, TakenPlayersOutliveTheDialog) {
  FormWith({Player("trivial"), Player("mover")}, false);
  std::vector<std::unique_ptr<TPlayer>> Game;
  // Taking a player hands over its ownership but leaves the entry in place, so the count stays 2
  // and the indexes do not shift during the loop.
  for (int32_t i = 0; i < Form->PlayerCount(); ++i) Game.push_back(Form->TakePlayer(i));
  EXPECT_EQ(Form->PlayerCount(), 2);
  Form.reset();
  ASSERT_EQ(Game.size(), 2u);
  EXPECT_EQ(Game[0]->Name(), "Trivial");
  EXPECT_EQ(Game[1]->Name(), "Вправо");
  EXPECT_TRUE(IsLoaded(Player("trivial")));
  // The taken players were the last holders of their libraries, so destroying them unloads these.
  Game.clear();
  EXPECT_FALSE(IsLoaded(Player("trivial")));
}

TEST_F(NewGameFormTest, ASettingsFileThatCannotBeWrittenIsReportedAndOkStillCloses) {
  NewForm();
  // An ordinary file stands where the path needs a folder, so the settings file below it cannot be
  // created. The path is changed after the dialog was made, so that only the writing on OK meets
  // it.
  const QString Blocker = BadFile("blocker");
  TSettings::SetPath(QDir(Blocker).filePath("zuviran.ini"));
  Form->show();
  Part<QPushButton>("okButton")->click();
  EXPECT_EQ(Form->result(), QDialog::Accepted);
  ASSERT_EQ(Sandbox.Messages().size(), 1u);
  EXPECT_TRUE(Sandbox.Messages()[0].Text.startsWith("Не удалось записать файл настроек"));
  // A failed save is shown with the critical icon, unlike a player that cannot be loaded, whose
  // message has no icon.
  EXPECT_EQ(Sandbox.Messages()[0].Icon, QMessageBox::Critical);
}

TEST_F(NewGameFormTest, TheDesignedWindow) {
  NewForm();
  EXPECT_EQ(Form->windowTitle(), "Зувиран: Новая игра...");
  EXPECT_FALSE(Form->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(Form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(Form->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(Form->width(), 508);
  EXPECT_EQ(Form->minimumWidth(), 338);
  // The dialog opens at its smallest height, so the user can make it taller but not lower. In
  // width there is room to shrink, from 508 to 338.
  EXPECT_EQ(Form->minimumHeight(), Form->height());
  EXPECT_EQ(List()->selectionMode(), QAbstractItemView::ExtendedSelection);

  struct TActionCase {
    const char* Name;
    const char* Text;
    const char* Shortcut;
    const char* Button;
  };
  const TActionCase Actions[] = {
      {"addPlayerAction", "Добавить", "Ctrl+A", "addPlayerButton"},
      {"delPlayerAction", "Удалить", "Ctrl+D", "delPlayerButton"},
      {"moveUpAction", "Вверх", "Ctrl+Up", "moveUpButton"},
      {"moveDownAction", "Вниз", "Ctrl+Down", "moveDownButton"},
  };
  for (const TActionCase& c : Actions) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Action(c.Name)->text(), c.Text);
    EXPECT_EQ(Action(c.Name)->shortcut(), QKeySequence(c.Shortcut));
    // The action must belong to the form itself and not just to its button, so that its shortcut
    // works wherever the focus is in the dialog.
    EXPECT_TRUE(Form->actions().contains(Action(c.Name)));
    EXPECT_EQ(Part<QPushButton>(c.Button)->text(), c.Text);
  }

  struct TFieldCase {
    const char* UpDown;
    const char* Label;
    const char* Text;
    int Minimum, Maximum;
    bool Separator;
  };
  const TFieldCase Fields[] = {
      {"sizeUpDown", "sizeLabel", "Размер игрового поля:", 3, 99, false},
      {"antsPerHillUpDown", "antsPerHillLabel", "Муравьёв в муравейнике:", 1, 50, false},
      {"durationUpDown", "durationLabel", "Продолжительность игры:", 1, 10000, true},
  };
  for (const TFieldCase& c : Fields) {
    SCOPED_TRACE(c.UpDown);
    QSpinBox* UpDown = Part<QSpinBox>(c.UpDown);
    EXPECT_EQ(UpDown->minimum(), c.Minimum);
    EXPECT_EQ(UpDown->maximum(), c.Maximum);
    EXPECT_EQ(UpDown->isGroupSeparatorShown(), c.Separator);
    QLabel* Label = Part<QLabel>(c.Label);
    EXPECT_EQ(Label->text(), c.Text);
    EXPECT_TRUE(Label->alignment() & Qt::AlignRight);
    // The buddy ties each label to its field, so a mix-up between two labels shows up here even if
    // their texts are right.
    EXPECT_EQ(Label->buddy(), UpDown);
  }

  QPushButton* Ok = Part<QPushButton>("okButton");
  QPushButton* Cancel = Part<QPushButton>("cancelButton");
  EXPECT_EQ(Ok->text(), "ОК");
  EXPECT_TRUE(Ok->isDefault());
  EXPECT_EQ(Cancel->text(), "Отмена");
  EXPECT_EQ(Part<QGroupBox>("playersGroupBox")->title(), "Игроки");
  EXPECT_EQ(Part<QGroupBox>("settingsGroupBox")->title(), "Настройки");
}

TEST_F(NewGameFormTest, TheLayoutKeepsItsMarginsAtEverySize) {
  NewForm();
  Form->show();
  // The opening size, the smallest size and one larger both ways. The list is built before the
  // loop starts, so Form->size() is the opening size and not one set by an earlier round.
  for (const QSize& Size : {Form->size(), QSize(338, Form->minimumHeight()), QSize(700, 700)}) {
    SCOPED_TRACE(Size.width());
    Form->resize(Size);
    test::RunUntilIdle();
    const int W = Form->width(), H = Form->height();
    for (const char* Box : {"playersGroupBox", "settingsGroupBox"}) {
      SCOPED_TRACE(Box);
      EXPECT_EQ(Part<QGroupBox>(Box)->x(), 8);
      // A margin of 8 on each side: at the opening width of 508 a box is 492 wide.
      EXPECT_EQ(Part<QGroupBox>(Box)->width(), W - 16);
    }
    const QRect Ok = Part<QPushButton>("okButton")->geometry();
    const QRect Cancel = Part<QPushButton>("cancelButton")->geometry();
    // The buttons are measured from the right and bottom edges, so they must move with the window
    // as it grows, with Cancel 8 to the left of OK.
    EXPECT_EQ(Ok.x() + Ok.width(), W - 8);
    EXPECT_EQ(Ok.y() + Ok.height(), H - 8);
    EXPECT_EQ(Cancel.y() + Cancel.height(), H - 8);
    EXPECT_EQ(Cancel.x() + Cancel.width() + 8, Ok.x());
  }
  // At its opening height the dialog is just tall enough for both boxes and the buttons.
  Form->resize(508, Form->minimumHeight());
  // Lets the layout settle after the resize before the positions are read.
  test::RunUntilIdle();
  const QRect Settings = Part<QGroupBox>("settingsGroupBox")->geometry();
  // The sum is the lower edge of the settings box, a gap of 8, the button's height and the bottom
  // margin of 8. Any spare or missing height would break the equality.
  EXPECT_EQ(Form->height(),
            Settings.y() + Settings.height() + 8 + Part<QPushButton>("okButton")->height() + 8);
}

}  // namespace
}  // namespace zv
