/*
 * Filters the view's mouse events to tell a drag from a click. A left press stores the mouse and
 * scroll positions; moves scroll relative to these once the drag distance is reached, and the
 * release reports a click only if it never was. Handled left-button events stop here and do not
 * reach the view.
 */
#include "view/MapScrollArea.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include "view/WorldView.h"

namespace zv {

TMapScrollArea::TMapScrollArea(TWorldView* View, QWidget* Parent)
    : QScrollArea(Parent), View_(View) {
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setAlignment(Qt::AlignCenter);
  View_->SetScrollable(true);
  setWidget(View_);
  View_->installEventFilter(this);
}

void TMapScrollArea::ShowRect(const QRect& Rect) {
  // ensureVisible works on the centre point, so the margin supplies its surroundings: a 400 by 300
  // viewport gives 75 pixels.
  const int Margin = std::min(viewport()->width(), viewport()->height()) / 4;
  ensureVisible(Rect.center().x(), Rect.center().y(), Margin, Margin);
}

bool TMapScrollArea::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != View_) return QScrollArea::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::MouseButtonPress: {
      auto* Mouse = static_cast<QMouseEvent*>(Event);
      if (Mouse->button() != Qt::LeftButton) break;
      Pressed_ = true;
      Dragging_ = false;
      // Global, because scrolling moves the view under the mouse and would shift positions local
      // to it.
      PressAt_ = Mouse->globalPosition().toPoint();
      ScrollAtPress_ = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
      return true;
    }
    case QEvent::MouseMove: {
      auto* Mouse = static_cast<QMouseEvent*>(Event);
      if (!Pressed_) break;
      const QPoint Moved = Mouse->globalPosition().toPoint() - PressAt_;
      if (!Dragging_ && Moved.manhattanLength() >= QApplication::startDragDistance()) {
        Dragging_ = true;
        View_->setCursor(Qt::ClosedHandCursor);
      }
      if (Dragging_) {
        // The map follows the mouse: pressed at scroll value 100 and moved 30 to the right, it
        // goes to 70.
        horizontalScrollBar()->setValue(ScrollAtPress_.x() - Moved.x());
        verticalScrollBar()->setValue(ScrollAtPress_.y() - Moved.y());
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* Mouse = static_cast<QMouseEvent*>(Event);
      if (Mouse->button() != Qt::LeftButton || !Pressed_) break;
      Pressed_ = false;
      if (Dragging_)
        View_->unsetCursor();
      else if (OnClick_)
        OnClick_(Mouse->position().toPoint());
      Dragging_ = false;
      return true;
    }
    default:
      break;
  }
  // The base class needs the view's resize events to update the scroll bars.
  return QScrollArea::eventFilter(Watched, Event);
}

void TMapScrollArea::resizeEvent(QResizeEvent* Event) {
  QScrollArea::resizeEvent(Event);
  if (OnRoomChanged_) OnRoomChanged_();
}

}  // namespace zv
