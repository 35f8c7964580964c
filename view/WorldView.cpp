#include "view/WorldView.h"

#include <QPaintEvent>
#include <QPainter>

namespace zv {

TWorldView::TWorldView(QWidget* Parent)
    : QWidget(Parent), Mirror_(this), Color_(palette().color(QPalette::Window)) {
  // The buffer covers what it covers and paintEvent fills the rest: no background erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TWorldView::~TWorldView() {
  Mirror_.SetObserver(nullptr);
}

void TWorldView::SetCellSize(int32_t Value) {
  if (Value == Renderer_.CellSize()) return;
  Renderer_.SetCellSize(Value);
  Redisplay();
}

void TWorldView::SetBackground(const QImage* Picture) {
  if (Picture == Renderer_.Background()) return;
  Renderer_.SetBackground(Picture);
  Redisplay();
}

void TWorldView::SetColor(QColor Value) {
  Color_ = Value;
  update();
}

void TWorldView::Rebuild() {
  if (const TGameState* State = Mirror_.State()) Renderer_.Rebuild(*State);
}

void TWorldView::Redisplay() {
  Rebuild();
  Paint();
}

void TWorldView::Paint() {
  // A synchronous repaint: the finished buffer is on the screen when this returns.
  if (isVisible()) repaint();
}

void TWorldView::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  const QImage& Buffer = Renderer_.Buffer();
  const int W = width(), H = height();
  const int IW = Buffer.width(), IH = Buffer.height();
  // Integer division truncates towards zero, also for a control smaller than the buffer.
  const int dx = (W - (IW - 1)) / 2, dy = (H - (IH - 1)) / 2;
  if (!Buffer.isNull()) Painter.drawImage(dx, dy, Buffer);
  const TRect Bands[] = {
      {0, 0, W, dy}, {0, dy + IH, W, H}, {0, dy, dx, dy + IH}, {dx + IW, dy, W, dy + IH}};
  for (const TRect& r : Bands)
    if (!r.IsEmpty()) Painter.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), Color_);
}

void TWorldView::CellChanged(TPoint P) {
  Renderer_.RedrawCell(*Mirror_.State(), P);
}

void TWorldView::LabelsChanged() {
  Renderer_.DrawLabels(*Mirror_.State());
}

void TWorldView::LayoutChanged() {
  Rebuild();
}

void TWorldView::TurnEnding() {
  // Rebuilt before the turn advances, so the smells shown are those of the turn just played.
  if (Renderer_.DebugMode()) Rebuild();
}

void TWorldView::TurnEnded() {
  Paint();
}

void TWorldView::GameEnded() {
  if (OnGameEnd_) OnGameEnd_(*this);
}

}  // namespace zv
