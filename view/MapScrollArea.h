// TMapScrollArea: the room of the world view in the main window. A view larger than the
// room scrolls, with the scroll bars or by dragging the map with the mouse; a click that
// does not drag names the point clicked, and every change of the room's size is told, so
// the main window can fit the map to it.
#pragma once

#include <QPoint>
#include <QScrollArea>

#include <functional>

namespace zv {

class TWorldView;

class TMapScrollArea : public QScrollArea {
 public:
  // Holds View (which it takes as its widget and makes scrollable); no focus of its own,
  // so the window's keys keep their meaning.
  explicit TMapScrollArea(TWorldView* View, QWidget* Parent = nullptr);

  // Called with the point of the view clicked without dragging.
  void SetOnClick(std::function<void(QPoint)> Handler) { OnClick_ = std::move(Handler); }
  // Called when the room for the view changed its size.
  void SetOnRoomChanged(std::function<void()> Handler) { OnRoomChanged_ = std::move(Handler); }
  // The room for the view without scroll bars.
  QSize Room() const { return maximumViewportSize(); }
  // Scrolls so that Rect of the view is visible, with a margin where there is room.
  void ShowRect(const QRect& Rect);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  TWorldView* View_;
  std::function<void(QPoint)> OnClick_;
  std::function<void()> OnRoomChanged_;
  bool Pressed_ = false;
  bool Dragging_ = false;
  QPoint PressAt_;  // global position of the press
  QPoint ScrollAtPress_;
};

}  // namespace zv
