// Helpers for the tests of the application shell: a private settings file and program
// folder per test, the messages that would have been shown, and one idle cycle of the
// event loop.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>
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
