// Вид → Заметки: the notes players gave on the moves of the turn shown, drawn as a layer
// over the world view (a dot on each marked cell, a line from the ant), never into the
// view's buffer. The notes come from the game's sidecar: the live one of a running game,
// or the one beside a log that was opened.
#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QMenu;

namespace zv {

class TActionUpdater;
class TNoteBook;
class TWorldView;

// A transparent child over the view that paints the marks of the view's turn whenever
// the view paints, where the view puts its buffer.
class TNotesOverlay : public QWidget {
 public:
  // CurrentNotes gives the notes of the log the view replays (nullptr: none); it is
  // asked at every paint. View is the parent.
  TNotesOverlay(TWorldView* View, std::function<const TNoteBook*()> CurrentNotes);

  // The notes drawn in the last paint, for the view's turn.
  int DrawnCount() const { return Drawn_; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TWorldView* View_;
  std::function<const TNoteBook*()> CurrentNotes_;
  int Drawn_ = 0;
};

// Adds the checkable action "Заметки" (off at first, object name NotesAction) to Menu;
// checking it shows the overlay. The menu owns the action and the view the overlay; View
// and Updater must outlive them.
TNotesOverlay* AddNotesMenu(QMenu* Menu, TActionUpdater& Updater,
                            std::function<const TNoteBook*()> CurrentNotes, TWorldView* View);

}  // namespace zv
