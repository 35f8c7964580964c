// The program: the application object, the main window (maximized) and the message
// loop until the window closes.
#include <QApplication>
#include <cstdlib>

#include "app/FMainForm.h"
#include "app/ToolkitTranslation.h"
#include "sim/FaultGuard.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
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
