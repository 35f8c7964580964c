// The export dialog: a PNG of the shown turn and a GIF of a range written on a worker
// thread with the progress shown, a cancel that leaves no file, and a failure said.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <string>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/ActionUpdater.h"
#include "app/ExportAction.h"
#include "app/FExportForm.h"
#include "log/Log.h"
#include "support/GifFrames.h"
#include "view/WorldView.h"

namespace zv {
namespace {

// Pumps the event loop on the test's own thread, in slices of at most 10 ms, so the form can react
// while its worker thread writes. Done is asked once more after the time runs out, so the result
// is its state at the end and false means it never came to hold.
bool RunUntil(const std::function<bool()>& Done, int Seconds = 30) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < Seconds * 1000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return Done();
}

// One ant walking round a 9 by 9 map for Turns turns.
std::string WalkingLog(int Turns) {
  // Colony "a" sits in one corner and "b" in the opposite one. Each pass of the loop writes one
  // EndTurn, so WalkingLog(40) has 40 of them and the form's last turn is 40.
  std::string Text = "InitMap 9\nAddFood 4 4 3\nAddHill 0 0 \"a\"\nAddHill 8 8 \"b\"\n";
  for (int Turn = 0; Turn < Turns; ++Turn) {
    if (Turn == 1) Text += "AddAnt 0 0 0\n";
    // The direction flips every eight passes: 2 to 7 go R, 8 to 15 go L, 16 to 23 go R again. Each
    // multiple of 8 adds a D, so most neighbouring turns differ as pictures.
    if (Turn > 1) Text += (Turn / 8) % 2 ? "M 0 L\n" : "M 0 R\n";
    if (Turn > 1 && Turn % 8 == 0) Text += "M 0 D\n";
    Text += "EndTurn\n";
  }
  return Text + "EndGame\n";
}

class ExportFormTest : public ::testing::Test {
 protected:
  // Paths lie in the sandbox's temporary folder, so exported files go away with the fixture.
  QString File(const char* Name) const { return Sandbox.Folder() + "/" + Name; }
  test::TAppSandbox Sandbox;
  TLog Log;
};

TEST_F(ExportFormTest, APictureOfTheShownTurnAndAnAnimationOfARange) {
  Log.LoadFromText(WalkingLog(40));
  TPictureOptions Options;
  Options.CellSize = 6;
  TExportForm Form(Log, 17, Options, File("game"));
  EXPECT_EQ(Form.pngRadio->text(), "Рисунок PNG показанного хода (17)");
  EXPECT_TRUE(Form.pngRadio->isChecked());
  EXPECT_FALSE(Form.fromSpin->isEnabled());
  EXPECT_EQ(Form.toSpin->maximum(), 40);
  EXPECT_EQ(Form.fileEdit->text(), File("game.png"));

  QTest::mouseClick(Form.exportButton, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return !Form.Outcome().isEmpty(); }));
  EXPECT_EQ(Form.Outcome(), "Записан файл " + File("game.png") + ".");
  const QImage Png(File("game.png"));
  // QImage equality also compares the pixel format, and a PNG may load in another one than
  // RenderTurn returns, so both sides are converted first.
  EXPECT_EQ(Png.convertToFormat(QImage::Format_RGB32),
            RenderTurn(Log, 17, Options).convertToFormat(QImage::Format_RGB32));

  Form.gifRadio->setChecked(true);
  EXPECT_EQ(Form.fileEdit->text(), File("game.gif"));
  EXPECT_TRUE(Form.fromSpin->isEnabled());
  Form.fromSpin->setValue(10);
  Form.toSpin->setValue(30);
  Form.everySpin->setValue(5);
  QTest::mouseClick(Form.exportButton, Qt::LeftButton);
  EXPECT_FALSE(Form.exportButton->isEnabled());
  EXPECT_EQ(Form.cancelButton->text(), "Отмена");
  // Outcome already had a text after the PNG export, so the wait also requires that the worker has
  // stopped.
  ASSERT_TRUE(RunUntil([&] { return !Form.Running() && !Form.Outcome().isEmpty(); }));
  EXPECT_EQ(Form.Outcome(), "Записан файл " + File("game.gif") + ".");
  // Turns 10 to 30 in steps of 5 are 10, 15, 20, 25 and 30: five frames, and Pictures[2] is turn
  // 20.
  EXPECT_EQ(Form.exportProgress->maximum(), 5);
  EXPECT_EQ(Form.exportProgress->value(), 5);
  EXPECT_TRUE(Form.exportButton->isEnabled());
  const test::TGifFrames Gif = test::DecodeGif(File("game.gif").toStdString());
  ASSERT_EQ(Gif.Pictures.size(), 5u);
  EXPECT_EQ(Gif.Pictures[2], RenderTurn(Log, 20, Options).convertToFormat(QImage::Format_RGB32));
}

TEST_F(ExportFormTest, CancelStopsTheExportAndLeavesNoFile) {
  // The log is long, the cells are large and every turn is taken, so that the export is still
  // running when the cancel click comes.
  Log.LoadFromText(WalkingLog(20000));
  TPictureOptions Options;
  Options.CellSize = 32;
  TExportForm Form(Log, 0, Options, File("long"));
  Form.gifRadio->setChecked(true);
  Form.everySpin->setValue(1);
  QTest::mouseClick(Form.exportButton, Qt::LeftButton);
  ASSERT_TRUE(Form.Running());
  QTest::mouseClick(Form.cancelButton, Qt::LeftButton);
  // The click only asks for the stop; the worker ends a little later, so the test waits, but for
  // 10 seconds at most.
  ASSERT_TRUE(RunUntil([&] { return !Form.Running(); }, 10));
  EXPECT_EQ(Form.Outcome(), "Запись отменена.");
  EXPECT_FALSE(QFile::exists(File("long.gif")));
}

TEST_F(ExportFormTest, AFileThatCannotBeWrittenIsSaid) {
  Log.LoadFromText(WalkingLog(5));
  TExportForm Form(Log, 5, {}, "/nonexistent/folder/game");
  Form.gifRadio->setChecked(true);
  QTest::mouseClick(Form.exportButton, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return !Form.Outcome().isEmpty(); }));
  EXPECT_EQ(Form.Outcome(),
            "Не удалось записать файл анимации \"/nonexistent/folder/game.gif\": файл или папка "
            "не найдены");
  EXPECT_EQ(Sandbox.MessageTexts(), QStringList{Form.Outcome()});
}

TEST_F(ExportFormTest, TheActionExportsWhatTheViewShows) {
  Log.LoadFromText(WalkingLog(30));
  QWidget Window;
  auto* View = new TWorldView(&Window);
  View->SetCellSize(5);
  View->SetDebugMode(true);
  QMenu Menu;
  TActionUpdater Updater;
  // The action reads this pointer through the callback on each call, so setting it later is enough
  // to supply a log.
  const TLog* Current = nullptr;
  AddExportAction(
      &Window, &Menu, Updater, [&] { return Current; }, View, [] { return 1; });
  QAction* Export = Window.findChild<QAction*>("ExportAction");
  EXPECT_TRUE(Menu.actions().contains(Export));
  ASSERT_NE(Export, nullptr);
  EXPECT_EQ(Export->text(), "Экспорт...");
  EXPECT_FALSE(Export->isEnabled());  // no log yet
  Current = &Log;
  // Stops right after the event that brings the view to turn 12, although the log goes on to 30;
  // the caption must therefore come from the view and not from the log's end.
  for (int32_t i = 0; i < Log.EventCount() && View->CurrentTurn() < 12; ++i)
    Log.GetEvent(i)->Apply(*View);
  Updater.UpdateNow();
  ASSERT_TRUE(Export->isEnabled());

  TPictureOptions Seen;
  QString Caption;
  // trigger() below does not return while the dialog is open, so this timer, started beforehand,
  // fires inside the dialog's nested loop, copies what the test needs and closes it.
  auto* Poll = new QTimer(&Window);
  QObject::connect(Poll, &QTimer::timeout, [&] {
    if (auto* Dialog = qobject_cast<TExportForm*>(QApplication::activeModalWidget())) {
      Poll->stop();
      Seen = Dialog->Options();
      Caption = Dialog->pngRadio->text();
      Dialog->reject();
    }
  });
  Poll->start(5);
  Export->trigger();
  EXPECT_EQ(Caption, "Рисунок PNG показанного хода (12)");
  EXPECT_EQ(Seen.CellSize, 5);
  EXPECT_TRUE(Seen.Debug);
  // The 1 comes from the last callback given to AddExportAction.
  EXPECT_EQ(Seen.SmellHill, 1);
}

}  // namespace
}  // namespace zv
