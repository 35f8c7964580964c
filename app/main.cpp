// The program: --help and --version answered on the terminal; else the application
// object, the main window (maximized) and the message loop until the window closes.
#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "app/CommandLine.h"
#include "app/FMainForm.h"
#include "app/ToolkitTranslation.h"
#include "base/ExitCode.h"
#include "sim/FaultGuard.h"

int main(int argc, char** argv) {
  // Answered before the toolkit starts: they need no display.
  if (const auto Code = zv::AnswerWithoutWindow(argc, argv, std::cout)) return *Code;
  QApplication App(argc, argv);
  try {
    // The toolkit has taken its own options out by now.
    (void)zv::ParseCommandLine(QCoreApplication::arguments());
  } catch (const std::exception& e) {
    std::cerr << "zuviran: " << e.what() << std::endl;
    return zv::kExitBadInput;
  }
  // Names the user's configuration and data folders, used where the program's own folder
  // cannot be written.
  QApplication::setApplicationName("zuviran");
  zv::InstallToolkitTranslation(App);
  int Result = 0;
  bool WorkerLeft = false;
  {
    zv::TMainForm MainForm;
    MainForm.showMaximized();
    // A log named on the command line is replayed at once.
    MainForm.OpenFromArguments(QCoreApplication::arguments());
    Result = QApplication::exec();
    WorkerLeft = MainForm.GameRunning();
  }
  // A worker that could not be stopped (a player that never returns) still uses its log;
  // the settings are saved by now, so the process ends without tearing anything down
  // under it.
  // After a player's fault inside a system library, unloading the toolkit's plugins would
  // wait for a lock that fault left held.
  if (WorkerLeft || zv::TFaultGuard::ProcessUnsound()) std::_Exit(Result);
  return Result;
}
