/*
 * Puts the export action into a menu and the window, lets the updater enable it, and on a trigger
 * gathers the view's present settings into a modal export dialog.
 */
#include "app/ExportAction.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "app/ActionUpdater.h"
#include "app/FExportForm.h"
#include "log/Log.h"
#include "view/WorldView.h"

namespace zv {

void AddExportAction(QWidget* Window, QMenu* Menu, TActionUpdater& Updater,
                     std::function<const TLog*()> CurrentLog, const TWorldView* View,
                     std::function<int32_t()> SmellHill) {
  auto* Action = new QAction("Экспорт...", Window);
  Action->setObjectName("ExportAction");
  Action->setProperty("category", "Игра");
  Action->setShortcut(QKeySequence("Ctrl+E"));
  Action->setShortcutContext(Qt::WindowShortcut);
  // Before the program's exit, which stays the menu's last item, where there is one.
  QAction* Exit = nullptr;
  for (QAction* Item : Menu->actions())
    if (Item->objectName() == "ExitAction") Exit = Item;
  if (Exit) {
    // Both are inserted before Exit, so the order becomes action, separator, exit.
    Menu->insertAction(Exit, Action);
    Menu->insertSeparator(Exit);
  } else {
    Menu->addSeparator();
    Menu->addAction(Action);
  }
  Window->addAction(Action);
  Updater.Add([Action, CurrentLog, View] {
    Action->setEnabled(CurrentLog() != nullptr && View->State() != nullptr);
  });
  // Sets the enabled state at once instead of at the next idle cycle.
  Updater.UpdateNow();
  Updater.Bind(Action, [Window, CurrentLog, View, SmellHill] {
    // The updater applies the rule above before it runs this, which is why the log is dereferenced
    // below without a check.
    const TLog* Log = CurrentLog();
    TPictureOptions Options;
    Options.CellSize = View->CellSize();
    Options.Debug = View->DebugMode();
    Options.Background = View->Background();
    // Calling an empty std::function would throw, so without one the option keeps its default.
    if (SmellHill) Options.SmellHill = SmellHill();
    TExportForm Form(*Log, View->CurrentTurn(), Options, "game", Window);
    Form.exec();
  });
}

}  // namespace zv
