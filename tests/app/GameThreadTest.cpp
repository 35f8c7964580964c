// The window's game thread on a machine at its limit of processes and threads: the game
// that cannot get its thread is refused, saying why, and nothing of it begins; a log is
// still loaded, without a thread of its own.
#include "app/GameThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <string>

#include "AppTestSupport.h"
#include "app/FMainForm.h"
#include "app/FNewGameForm.h"
#include "log/Log.h"
#include "support/RunProgram.h"
#include "support/SpareUser.h"

namespace zv {
namespace {

// Set in the copy of this test that runs as a spare user id.
const char* const kAsSpareUser = "ZUVIRAN_TEST_AS_SPARE_USER";

// The threads of this process: the limit counts them all, as its user owns no other.
rlim_t ThreadsOfThisProcess() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("Threads:", 0) == 0) return std::stoul(Line.substr(8));
  return 0;
}

TEST(GameThreadTest, AGameThatGetsNoThreadIsRefusedAndSaysWhy) {
  if (std::getenv(kAsSpareUser) == nullptr) {
    // The limit counts a user's processes: this test runs again as a user id that owns
    // none, and there sets it to the threads it has.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own threads count against the limit";
#endif
    if (geteuid() != 0) GTEST_SKIP() << "switching to a spare user id needs root";
    test::TRunOptions Options;
    Options.Uid = test::SpareUid();
    Options.Setenv = {{kAsSpareUser, "1"}};
    const test::TProgramResult Run =
        test::RunProgram({"/proc/self/exe",
                          "--gtest_filter=GameThreadTest.AGameThatGetsNoThreadIsRefusedAndSaysWhy"},
                         Options);
    if (Run.ExitCode == test::kCouldNotSwitchUser)
      GTEST_SKIP() << "cannot switch to user id " << Options.Uid;
    EXPECT_EQ(Run.ExitCode, 0) << Run.All();
    EXPECT_NE(Run.Output.find("[  PASSED  ] 1 test"), std::string::npos) << Run.All();
    return;
  }

  test::TAppSandbox Sandbox;
  Sandbox.WriteIni(QString("[settings]\nmapSize=11\nantsPerHill=3\nduration=20\nisolate=0\n"
                           "[players]\ncount=1\nplayer0=%1\n")
                       .arg(QDir(test::BinFolder()).filePath("walker.so")));
  QFile::remove(TMainForm::GameLogPath());
  TMainForm Form;
  bool Limited = false;
  auto* Poll = new QTimer(&Form);
  QObject::connect(Poll, &QTimer::timeout, [&] {
    if (auto* Dialog = qobject_cast<TNewGameForm*>(QApplication::activeModalWidget())) {
      Poll->stop();
      // From here on no thread can be started.
      const rlimit Limit{ThreadsOfThisProcess(), ThreadsOfThisProcess()};
      Limited = setrlimit(RLIMIT_NPROC, &Limit) == 0;
      Dialog->accept();
    }
  });
  Poll->start(5);
  Form.findChild<QAction*>("StartGameAction")->trigger();
  ASSERT_TRUE(Limited);

  EXPECT_FALSE(Form.GameRunning());
  ASSERT_EQ(Sandbox.Messages().size(), 1u);
  const QString Text = Sandbox.Messages()[0].Text;
  EXPECT_TRUE(Text.contains("Не удалось запустить поток игры")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("предел числа процессов и потоков")) << Text.toStdString();
  EXPECT_FALSE(QFile::exists(TMainForm::GameLogPath()));
  // The window stays usable: its actions are there for the next try.
  EXPECT_TRUE(Form.findChild<QAction*>("StartGameAction")->isEnabled());

  // A log is loaded all the same, on the window's own thread, and replayed.
  const QString Saved = QDir(Sandbox.Folder()).filePath("saved.log");
  QFile File(Saved);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("InitMap 5\r\nAddHill 0 0 \"walker\"\r\nEndTurn\r\nEndTurn\r\nEndGame\r\n");
  File.close();
  Form.OpenLogFile(Saved);
  EXPECT_FALSE(Form.Loading());
  EXPECT_EQ(Sandbox.Messages().size(), 1u) << Sandbox.MessageTexts().join("\n").toStdString();
  ASSERT_NE(Form.Log(), nullptr);
  EXPECT_EQ(Form.Log()->TurnCount(), 3);
  EXPECT_TRUE(Form.Playing());
}

}  // namespace
}  // namespace zv
