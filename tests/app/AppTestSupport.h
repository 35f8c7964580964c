// Helpers for the tests of the application shell: a private settings file and program
// folder per test, the messages that would have been shown, a watchdog for modal windows
// left open, and one idle cycle of the event loop.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/Messages.h"

namespace zv::test {

// While alive: TSettings() opens "zuviran.ini" in a fresh temporary folder, which is
// also the program folder, and every message box is recorded instead of shown.
class TAppSandbox {
 public:
  TAppSandbox();
  ~TAppSandbox();
  TAppSandbox(const TAppSandbox&) = delete;
  TAppSandbox& operator=(const TAppSandbox&) = delete;

  QString Folder() const { return Dir_.path(); }
  QString IniPath() const;
  // The whole settings file as text; empty if it does not exist.
  QString IniText() const;
  // Writes Text as the settings file.
  void WriteIni(const QString& Text) const;

  // The texts of the messages shown so far, oldest first.
  QStringList MessageTexts() const;
  const std::vector<TMessage>& Messages() const { return Messages_; }
  void ClearMessages() { Messages_.clear(); }

 private:
  QTemporaryDir Dir_;
  std::vector<TMessage> Messages_;
  TMessageHook OldHook_;
};

// While alive: a modal window (a dialog, a message box, also one that the toolkit opens
// by itself, such as a file dialog's warning) that stays open for longer than Bound fails
// the running test, saying which window it was and what it said, and is closed. A test
// that leaves a modal window unanswered thus fails after Bound instead of hanging. The
// application tests' main program keeps one for every test.
class TModalWatchdog {
 public:
  explicit TModalWatchdog(std::chrono::milliseconds Bound);
  ~TModalWatchdog();
  TModalWatchdog(const TModalWatchdog&) = delete;
  TModalWatchdog& operator=(const TModalWatchdog&) = delete;

  // How many windows it has closed so far.
  int Closed() const { return Closed_; }

 private:
  void Check();

  struct TSeen {
    QPointer<QWidget> Window;
    qint64 Since;  // ms on Clock_
  };
  std::chrono::milliseconds Bound_;
  QElapsedTimer Clock_;
  std::unique_ptr<QTimer> Timer_;
  std::vector<TSeen> Seen_;
  int Closed_ = 0;
};

// A description of a window for a test's failure: its class, title and, for a message
// box, its text.
std::string DescribeWindow(const QWidget& Window);

// Lets the event loop run until it is about to wait, so the idle handlers run once.
void RunUntilIdle();

// The test players ($ZUVIRAN_TEST_PLAYERS; without it <build>/tests/players, beside the
// test executables' <build>/tests/bin).
QString TestPlayersFolder();
// The programs and sample players ($ZUVIRAN_BIN; without it <build>/bin).
QString BinFolder();

}  // namespace zv::test

// Readable texts in test failures.
void PrintTo(const QString& Text, std::ostream* Out);
