#include "draw/WorldRenderer.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

#include "base/Checked.h"
#include "base/Format.h"

namespace zv {

namespace {

// A colour from components that must lie in 0..255 (a negative food amount or an
// intensity above 511 gives one outside).
QRgb MakeColor(int32_t Red, int32_t Green, int32_t Blue) {
  for (const int32_t c : {Red, Green, Blue})
    if (c < 0 || c > 255) RaiseRange();
  return qRgb(Red, Green, Blue);
}

// Rounds to the nearest integer, a half to the even neighbour.
int32_t RoundHalfEven(double v) {
  const double r = std::nearbyint(v);
  if (!(r >= INT32_MIN && r <= INT32_MAX)) RaiseOverflow();
  return static_cast<int32_t>(r);
}

}  // namespace

TWorldRenderer::TWorldRenderer()
    : Canvas_(&Buffer_),
      BackgroundCanvas_(&MapBackground_),
      MarginColor_(QGuiApplication::palette().color(QPalette::Button).rgb()),
      TextColor_(QGuiApplication::palette().color(QPalette::WindowText)) {
  QFont Font(QStringLiteral("Tahoma"));
  // Text pixels are the text colour or the box colour, never a blend of both.
  Font.setStyleStrategy(QFont::NoAntialias);
  Font.setPointSize(8);
  Canvas_.SetFont(Font);
  Canvas_.SetTextColor(TextColor_);
}

int32_t TWorldRenderer::ShownHills(const TGameState& State) {
  // A hill past these has no colour, so the labels' drawing stops before its label; a log
  // that adds thousands must not make every rebuild measure them all.
  return std::min(State.HillCount(), static_cast<int32_t>(kHillColors.size()));
}

QRgb TWorldRenderer::HillColor(int32_t i) {
  return RangeAt(kHillColors, i);
}

TRect TWorldRenderer::CellRect(int32_t x, int32_t y) const {
  const int32_t cs = CellSize_;
  return {Lm_ + x * cs, Tm_ + y * cs, Lm_ + (x + 1) * cs - 1, Tm_ + (y + 1) * cs - 1};
}

std::string TWorldRenderer::LabelText(const TGameState& State, const TAntsHill& Hill) const {
  return Format("%s: %d", Hill.Name(), State.GetCell(Hill.Position()).Food());
}

int32_t TWorldRenderer::LabelWidth(const TAntsHill& Hill) {
  // ": 1999" holds the place of the score, so the box keeps its size as the score changes.
  return Canvas_.TextWidth(Hill.Name() + ": 1999") + 4;
}

int32_t TWorldRenderer::LabelHeight(const std::string& Text) {
  return Canvas_.TextHeight(Text) + 4;
}

bool TWorldRenderer::LabelFits(const TGameState& State, const TAntsHill& Hill) {
  const int32_t P = CheckedMul(State.Size(), CellSize_);
  return LabelWidth(Hill) < P / 2 || State.HillCount() <= 2;
}

int32_t TWorldRenderer::LeftMargin(const TGameState& State) {
  int32_t Margin = 2;
  for (int32_t i = 0; i < ShownHills(State); ++i) {
    const TAntsHill& Hill = State.GetHill(i);
    if (!LabelFits(State, Hill)) Margin = std::max(Margin, LabelWidth(Hill) + 2);
  }
  return Margin;
}

int32_t TWorldRenderer::TopMargin(const TGameState& State) {
  int32_t Margin = 2;
  for (int32_t i = 0; i < ShownHills(State); ++i) {
    const TAntsHill& Hill = State.GetHill(i);
    Margin = std::max(Margin, LabelHeight(LabelText(State, Hill)) + 2);
  }
  return Margin;
}

TRect TWorldRenderer::LabelRect(const TGameState& State, const TAntsHill& Hill) {
  const int32_t W = LabelWidth(Hill), H = LabelHeight(LabelText(State, Hill));
  const int32_t S = State.Size(), cs = CellSize_;
  const TPoint p = Hill.Position();
  const bool Fits = LabelFits(State, Hill);
  int32_t dx;
  if (p.X < S / 2)
    dx = Fits ? -1 : -(W / 2);
  else
    dx = Fits ? cs - W + 1 : cs - W / 2;
  const int32_t dy = 2 * p.Y < S ? -H : cs;
  const int32_t L = Lm_ + p.X * cs + dx, T = Tm_ + p.Y * cs + dy;
  return {L, T, L + W, T + H};
}

void TWorldRenderer::Rebuild(const TGameState& State) {
  QFont Font = Canvas_.Font();
  Font.setPointSize(std::max(8, CellSize_ - 3));
  if (Font != Canvas_.Font()) Canvas_.SetFont(Font);
  Size_ = State.Size();
  Lm_ = LeftMargin(State);
  Tm_ = TopMargin(State);
  const int32_t P = CheckedMul(Size_, CellSize_);
  const int32_t Width = std::max(0, CheckedAdd(CheckedMul(2, Lm_), P));
  const int32_t Height = std::max(0, CheckedAdd(CheckedMul(2, Tm_), P));
  // Reused at the same size: debug mode rebuilds every turn.
  if (Buffer_.width() != Width || Buffer_.height() != Height)
    Buffer_ = QImage(Width, Height, QImage::Format_RGB32);
  PrepareMapBackground();
  FillBox({0, 0, Width, Height}, MarginColor_);
  DrawMap(State);
  DrawLabels(State);
}

void TWorldRenderer::PrepareMapBackground() {
  const int32_t P = std::max(0, CheckedMul(Size_, CellSize_));
  if (MapBackground_.width() != P || MapBackground_.height() != P)
    MapBackground_ = QImage(P, P, QImage::Format_RGB32);
  MapBackground_.fill(kMapColor);
  if (!Background_ || Background_->isNull()) return;
  const int32_t pw = Background_->width(), ph = Background_->height();
  TRect D;
  if (P >= pw && P >= ph) {
    D = {(P - pw) / 2, (P - ph) / 2, (P + pw) / 2 - 1, (P + ph) / 2 - 1};
  } else {
    const double f = std::min(static_cast<double>(P) / pw, static_cast<double>(P) / ph);
    D = {RoundHalfEven((P - pw * f) / 2), RoundHalfEven((P - ph * f) / 2),
         RoundHalfEven((P + pw * f) / 2) - 1, RoundHalfEven((P + ph * f) / 2) - 1};
  }
  // The source leaves out the picture's last column and row, as the destination does.
  BackgroundCanvas_.CopyRect(D, *Background_, {0, 0, pw - 1, ph - 1});
}

void TWorldRenderer::DrawMap(const TGameState& State) {
  const int32_t P = CheckedMul(Size_, CellSize_);
  OutlinedBox({Lm_ - 1, Tm_ - 1, Lm_ + P + 1, Tm_ + P + 1}, kLineColor, kMapColor);
  if (Background_) Canvas_.CopyRect({Lm_, Tm_, Lm_ + P, Tm_ + P}, MapBackground_, {0, 0, P, P});
  for (int32_t y = 0; y < Size_; ++y)
    for (int32_t x = 0; x < Size_; ++x) DrawCell(State, State.GetCellXY(x, y), CellRect(x, y));
}

void TWorldRenderer::RedrawCell(const TGameState& State, TPoint P) {
  const TRect r = CellRect(P.X, P.Y);
  if (!Background_) {
    FillBox(r, kMapColor);
  } else {
    const int32_t cs = CellSize_;
    Canvas_.CopyRect(r, MapBackground_,
                     {P.X * cs, P.Y * cs, (P.X + 1) * cs - 1, (P.Y + 1) * cs - 1});
  }
  DrawCell(State, State.GetCell(P), r);
}

void TWorldRenderer::DrawCell(const TGameState& State, const TMapCell& Cell, TRect r) {
  if (DebugMode_) DrawSmell(State, Cell.Smell(), r);
  DrawFood(Cell.Food(), r);
  DrawAnt(Cell, r);
}

void TWorldRenderer::DrawSmell(const TGameState& State, const TSmell& Smell, TRect r) {
  const int32_t a = Smell.Intensity(State.Timer().Turn()) / 2;
  const int32_t v = CheckedSub(255, a);
  // The tint covers the whole cell square, the separating column and row included.
  FillBox({r.Left, r.Top, r.Right + 1, r.Bottom + 1}, MakeColor(v, 255, v));
}

void TWorldRenderer::DrawFood(int32_t Food, TRect r) {
  if (Food == 0) return;
  // From 5 units on the grey is black; deciding that first keeps large amounts from
  // overflowing 255 x Food.
  const int32_t b = Food >= 5 ? 255 : std::min(255, CheckedMul(255, Food) / 5);
  const int32_t h = b / 2;
  const QRgb Fill = MakeColor(255 - b, 255 - b, 255 - b);
  const QRgb Outline = MakeColor(255 - h, 255 - h, 255 - h);
  if (CellSize_ > 4)
    OutlinedEllipse(r, Outline, Fill);
  else
    FillEllipse(r, Fill);
}

const TAnt* TWorldRenderer::ShownAnt(const TMapCell& Cell) {
  // The cell knows its first carrier and its first active ant, so a crowded cell (a log
  // may put any number of ants on one) is not walked at every drawing.
  if (const TAnt* Carrier = Cell.FirstCarrier()) return Carrier;
  if (const TAnt* Active = Cell.FirstActive()) return Active;
  return Cell.Ants().empty() ? nullptr : Cell.Ants().back();
}

void TWorldRenderer::DrawAnt(const TMapCell& Cell, TRect r) {
  const TAnt* Ant = ShownAnt(Cell);
  if (!Ant) return;
  FillBox(r, HillColor(Ant->HillIndex()));
  if (Ant->HasFood()) FillEllipse(r.Shrunk(CellSize_ / 4), kCarriedFoodColor);
  if (!Ant->IsActive()) {
    Canvas_.SetPenColor(kLineColor);
    Canvas_.SetBrushColor(kLineColor);
    Canvas_.MoveTo(r.Left, r.Top);
    Canvas_.LineTo(r.Right - 1, r.Bottom - 1);
    Canvas_.MoveTo(r.Left, r.Bottom - 1);
    Canvas_.LineTo(r.Right - 1, r.Top);
  }
}

void TWorldRenderer::DrawLabels(const TGameState& State) {
  for (int32_t i = 0; i < ShownHills(State); ++i) {
    const TAntsHill& Hill = State.GetHill(i);
    const std::string Text = LabelText(State, Hill);
    const TRect r = LabelRect(State, Hill);
    OutlinedBox(r, kLineColor, HillColor(i));
    // The brush is still the hill's colour: the text box is filled in it.
    Canvas_.TextRect(r.Shrunk(2), r.Left + 2, r.Top + 2, Text);
  }
}

void TWorldRenderer::FillBox(TRect r, QRgb Colour) {
  Canvas_.SetBrushColor(Colour);
  Canvas_.FillRect(r);
}

void TWorldRenderer::OutlinedBox(TRect r, QRgb Pen, QRgb Brush) {
  Canvas_.SetPenColor(Pen);
  Canvas_.SetBrushColor(Brush);
  Canvas_.Rectangle(r);
}

void TWorldRenderer::FillEllipse(TRect r, QRgb Colour) {
  if (r.Width() <= 2 && r.Height() <= 2) {
    FillBox(r, Colour);
    return;
  }
  Canvas_.SetPenClear();
  Canvas_.SetBrushColor(Colour);
  Canvas_.Ellipse(r);
}

void TWorldRenderer::OutlinedEllipse(TRect r, QRgb Pen, QRgb Brush) {
  if (r.Width() <= 2 && r.Height() <= 2) {
    OutlinedBox(r, Pen, Brush);
    return;
  }
  Canvas_.SetPenColor(Pen);
  Canvas_.SetBrushColor(Brush);
  Canvas_.Ellipse(r);
}

}  // namespace zv
