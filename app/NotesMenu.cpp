/*
 * Draws players' notes as a transparent layer over the world view, switched by a checkable menu
 * action. The overlay filters the view's events to follow its size and repaints, and at each paint
 * fetches the notes of the view's current turn. The action's rule in the updater sets the
 * overlay's visibility.
 */
#include "app/NotesMenu.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPainter>

#include "app/ActionUpdater.h"
#include "draw/NoteOverlay.h"
#include "meta/NoteBook.h"
#include "view/WorldView.h"

namespace zv {

TNotesOverlay::TNotesOverlay(TWorldView* View, std::function<const TNoteBook*()> CurrentNotes)
    : QWidget(View), View_(View), CurrentNotes_(std::move(CurrentNotes)) {
  setObjectName("NotesOverlay");
  // Clicks and mouse moves pass through to the view underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(View->rect());
  View->installEventFilter(this);
  // Matches the action, which starts unchecked; a child not hidden explicitly would appear
  // together with its parent.
  hide();
}

bool TNotesOverlay::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == View_) {
    if (Event->type() == QEvent::Resize) setGeometry(View_->rect());
    // The view paints once per turn shown: the marks follow it.
    if (Event->type() == QEvent::Paint && isVisible()) update();
  }
  // The base filter returns false, so the view still handles its own events.
  return QWidget::eventFilter(Watched, Event);
}

void TNotesOverlay::paintEvent(QPaintEvent*) {
  // Reset before the early returns, so a paint without notes reports 0.
  Drawn_ = 0;
  const TGameState* State = View_->State();
  const TNoteBook* Notes = CurrentNotes_();
  const QImage& Buffer = View_->Buffer();
  if (!State || !Notes || Buffer.isNull()) return;
  const std::vector<const TNote*> Shown = Notes->NotesOf(View_->CurrentTurn());
  if (Shown.empty()) return;
  // Where the view puts its buffer: centred, as its paint does.
  const QPoint Origin((width() - (Buffer.width() - 1)) / 2, (height() - (Buffer.height() - 1)) / 2);
  QPainter Painter(this);
  // Origin is the buffer's corner in the overlay: a width of 400 and a buffer 301 wide give (400 -
  // 300) / 2 = 50.
  DrawNotes(Painter, View_->Renderer(), *State, Shown, Origin);
  Drawn_ = static_cast<int>(Shown.size());
}

TNotesOverlay* AddNotesMenu(QMenu* Menu, TActionUpdater& Updater,
                            std::function<const TNoteBook*()> CurrentNotes, TWorldView* View) {
  auto* Overlay = new TNotesOverlay(View, std::move(CurrentNotes));
  auto* Action = new QAction("Заметки", Menu);
  Action->setObjectName("NotesAction");
  Action->setCheckable(true);
  Menu->addAction(Action);
  Updater.Bind(Action, [Overlay, Action] {
    Overlay->setVisible(Action->isChecked());
    if (Action->isChecked()) {
      // Keeps the layer above any other children of the view.
      Overlay->raise();
      Overlay->update();
    }
  });
  return Overlay;
}

}  // namespace zv
