/*
 * Puts the picture's off-screen buffer on the screen and converts between control pixels and map
 * cells. Ends of turns, seeks and rebuilds all go through PaintUnlessHeld, which either repaints
 * at once or sets PaintPending_ for FlushPaint to act on later. Changes of colour, mark or empty
 * text call update() instead, so they wait for the event loop and ignore the hold. paintEvent only
 * reads state, so it can run at any time.
 */
#include "view/WorldView.h"

#include <QPaintEvent>
#include <QPainter>

#include "view/Timeline.h"

namespace zv {

TWorldView::TWorldView(QWidget* Parent)
    : QWidget(Parent), Picture_({}, this), Color_(palette().color(QPalette::Window)) {
  // The buffer covers what it covers and paintEvent fills the rest: no background erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TWorldView::~TWorldView() = default;

void TWorldView::SetCellSize(int32_t Value) {
  if (Value == Picture_.CellSize()) return;
  Picture_.SetCellSize(Value);
  Redisplay();
}

void TWorldView::SetBackground(const QImage* Picture) {
  if (Picture == Picture_.Background()) return;
  Picture_.SetBackground(Picture);
  Redisplay();
}

void TWorldView::SetColor(QColor Value) {
  Color_ = Value;
  update();
}

void TWorldView::PictureRebuilt() {
  if (Scrollable_ && minimumSize() != Picture_.Buffer().size())
    setMinimumSize(Picture_.Buffer().size());
}

// Timeline.Restore clamps Turn, so seeking to 500 in a log of 300 complete turns shows turn 300.
int32_t TWorldView::SeekTo(TTimeline& Timeline, int32_t Turn) {
  const int32_t Position =
      Picture_.Restore([&](TWorldMirror& Mirror) { return Timeline.Restore(Mirror, Turn); });
  PaintUnlessHeld();
  return Position;
}

// The hold is a flag, not a counter: one release ends it however often HoldPaint was called.
void TWorldView::ReleasePaint() {
  PaintHeld_ = false;
  FlushPaint();
}

// Does not look at PaintHeld_, so it paints during a hold and leaves the hold on.
void TWorldView::FlushPaint() {
  if (!PaintPending_) return;
  PaintPending_ = false;
  Paint();
}

void TWorldView::SetScrollable(bool Value) {
  Scrollable_ = Value;
  // Applied at once, because PictureRebuilt only adjusts the minimum at a later rebuild.
  setMinimumSize(Value ? Picture_.Buffer().size() : QSize(0, 0));
}

namespace {

// Where paintEvent puts the buffer's top-left pixel.
QPoint BufferOrigin(QSize Control, QSize Buffer) {
  // Must stay the same formula as dx and dy in paintEvent, or clicks and the ant's outline would
  // be shifted from the drawn map. A control 100 wide with a buffer 61 wide gives (100 - 60) / 2 =
  // 20.
  return {(Control.width() - (Buffer.width() - 1)) / 2,
          (Control.height() - (Buffer.height() - 1)) / 2};
}

}  // namespace

std::optional<TPoint> TWorldView::CellAt(QPoint Position) const {
  const TGameState* State = Picture_.State();
  if (!State || Picture_.Buffer().isNull()) return std::nullopt;
  const QPoint p = Position - BufferOrigin(size(), Picture_.Buffer().size());
  const TRect First = Picture_.Renderer().CellRect(0, 0);
  const int32_t cs = Picture_.CellSize();
  // Needed before the division, which truncates towards zero: at cell size 8, a point 3 pixels
  // left of the map would give -3 / 8 = 0 and pass for column 0.
  if (p.x() < First.Left || p.y() < First.Top) return std::nullopt;
  const TPoint Cell{(p.x() - First.Left) / cs, (p.y() - First.Top) / cs};
  if (!State->IsInside(Cell)) return std::nullopt;
  return Cell;
}

QRect TWorldView::CellSquare(TPoint P) const {
  const QPoint Origin = BufferOrigin(size(), Picture_.Buffer().size());
  const TRect r = Picture_.Renderer().CellRect(P.X, P.Y);
  const int32_t cs = Picture_.CellSize();
  return {Origin.x() + r.Left, Origin.y() + r.Top, cs, cs};
}

void TWorldView::SetMarkedAnt(int32_t Index) {
  if (Index == MarkedAnt_) return;
  MarkedAnt_ = Index;
  update();
}

void TWorldView::SetEmptyText(QString Text) {
  EmptyText_ = std::move(Text);
  update();
}

void TWorldView::Redisplay() {
  Picture_.Rebuild();
  PaintUnlessHeld();
}

void TWorldView::PaintUnlessHeld() {
  if (PaintHeld_) {
    PaintPending_ = true;
    return;
  }
  PaintPending_ = false;
  Paint();
}

void TWorldView::Paint() {
  // A synchronous repaint: the finished buffer is on the screen when this returns.
  if (isVisible()) repaint();
}

void TWorldView::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  const QImage& Buffer = Picture_.Buffer();
  const int W = width(), H = height();
  const int IW = Buffer.width(), IH = Buffer.height();
  // Integer division truncates towards zero, also for a control smaller than the buffer.
  const int dx = (W - (IW - 1)) / 2, dy = (H - (IH - 1)) / 2;
  if (!Buffer.isNull()) Painter.drawImage(dx, dy, Buffer);
  // Top and bottom bands span the full width, the side bands only the buffer's height. With a null
  // buffer the first two meet at dy and fill the whole control, which matters because Qt erases
  // nothing beforehand.
  const TRect Bands[] = {
      {0, 0, W, dy}, {0, dy + IH, W, H}, {0, dy, dx, dy + IH}, {dx + IW, dy, W, dy + IH}};
  for (const TRect& r : Bands)
    if (!r.IsEmpty()) Painter.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), Color_);

  if (Buffer.isNull() && !EmptyText_.isEmpty()) {
    Painter.setPen(palette().color(QPalette::BrightText));
    Painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, EmptyText_);
  }
  const TGameState* State = Picture_.State();
  // A marked ant may not be born yet after a seek to an earlier turn. The index is kept, and the
  // outline returns once the world has that ant again.
  if (MarkedAnt_ >= 0 && State && MarkedAnt_ < State->AntCount() && !Buffer.isNull()) {
    // Two outlines, light inside dark, so the mark shows on every colour of the map.
    const QRect Square = CellSquare(State->GetAnt(MarkedAnt_).Position());
    Painter.setBrush(Qt::NoBrush);
    Painter.setPen(QPen(QColor(255, 0, 0), 1));
    // A one-pixel pen draws one pixel beyond the rectangle's width. For a cell covering pixels 20
    // to 27, red falls on 18 and 29 and yellow on 17 and 30, leaving a free pixel beside the cell.
    Painter.drawRect(Square.adjusted(-2, -2, 1, 1));
    Painter.setPen(QPen(QColor(255, 255, 0), 1));
    Painter.drawRect(Square.adjusted(-3, -3, 2, 2));
  }
}

void TWorldView::TurnShown() {
  PaintUnlessHeld();
}

void TWorldView::GameEnded() {
  if (OnGameEnd_) OnGameEnd_(*this);
}

}  // namespace zv
