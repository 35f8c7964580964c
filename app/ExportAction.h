// Игра → Экспорт...: the action that opens the export dialog for the log the main window
// replays, at the turn its view shows. Added to a menu in code, beside the window's own.
#pragma once

#include <cstdint>
#include <functional>

class QMenu;
class QWidget;

namespace zv {

class TActionUpdater;
class TLog;
class TWorldView;

// Adds "Экспорт..." (Ctrl+E) to Menu, its enabled rule and its execution to Updater.
// CurrentLog gives the log being replayed (nullptr: none); View is the window's view,
// whose turn, cell size, debug mode and background the export draws with. The action is
// enabled while there is a log with a map. SmellHill, when set, gives the colony whose
// smell the view shows as a heat layer (-1 for none), drawn into the export too. Window,
// View and Updater must outlive the action, which Window owns.
void AddExportAction(QWidget* Window, QMenu* Menu, TActionUpdater& Updater,
                     std::function<const TLog*()> CurrentLog, const TWorldView* View,
                     std::function<int32_t()> SmellHill = {});

}  // namespace zv
