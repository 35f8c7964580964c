// TWorldRenderer: draws a mirrored world into the world view's off-screen picture. It holds
// the buffer (the whole drawing: the map in its frame, the margins and one label box per
// hill) and the map background prepared from the background picture, and draws them from a
// game state on request; it never keeps a copy of the world. No widget is involved, so the
// drawing can be checked pixel by pixel and used headless.
#pragma once

#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>
#include <string>

#include "draw/Canvas.h"
#include "sim/GameState.h"

namespace zv {

class TWorldRenderer {
 public:
  // Colours of the drawing. MarginColor and TextColor are the toolkit's button-face and
  // window-text colours when the renderer is made.
  static constexpr QRgb kLineColor = 0xFF000000;
  static constexpr QRgb kMapColor = 0xFFFFFFFF;
  static constexpr QRgb kCarriedFoodColor = 0xFF000000;
  static constexpr std::array<QRgb, 5> kHillColors = {0xFF9999FF, 0xFF66FF66, 0xFFFF9636,
                                                      0xFFFF00FF, 0xFF000000};

  // An empty buffer and map background, cell size 8, no background picture, debug mode
  // off, the font "Tahoma" (or the toolkit's substitute). Needs a QGuiApplication.
  TWorldRenderer();
  TWorldRenderer(const TWorldRenderer&) = delete;
  TWorldRenderer& operator=(const TWorldRenderer&) = delete;

  // The whole drawing; 0 by 0 pixels until the first Rebuild.
  const QImage& Buffer() const { return Buffer_; }
  // The map-sized background (P by P pixels) of the last Rebuild.
  const QImage& MapBackground() const { return MapBackground_; }

  int32_t CellSize() const { return CellSize_; }
  // Takes effect at the next Rebuild. The drawing relies on a cell size of at least 2.
  void SetCellSize(int32_t Value) { CellSize_ = Value; }
  // The picture drawn under the map, not owned (it must live while it is set); none is
  // nullptr. Takes effect at the next Rebuild.
  const QImage* Background() const { return Background_; }
  void SetBackground(const QImage* Picture) { Background_ = Picture; }
  bool DebugMode() const { return DebugMode_; }
  // While on, cells show their smell tint.
  void SetDebugMode(bool Value) { DebugMode_ = Value; }

  QColor MarginColor() const { return QColor::fromRgb(MarginColor_); }
  QColor TextColor() const { return TextColor_; }

  // The operations below draw State into the buffer; State must be the state of the last
  // Rebuild (the layout of S, cs, margins and label boxes stays the same between rebuilds)
  // except for Rebuild itself. They raise the errors of the state (ERangeError,
  // EListError, EIntOverflow) and ERangeError for a hill index outside 0..4 or a colour
  // component outside 0..255; what was drawn before the error stays drawn.

  // Lays out and draws the whole buffer for State.
  void Rebuild(const TGameState& State);
  // Puts back the map background under cell P (inside the map) and draws the cell again.
  void RedrawCell(const TGameState& State, TPoint P);
  // Draws every hill's label box with its current score.
  void DrawLabels(const TGameState& State);

  // The layout (valid for the state of the last Rebuild).
  // The content square of cell (x, y): its cell square without the last column and row.
  TRect CellRect(int32_t x, int32_t y) const;
  int32_t LeftMargin(const TGameState& State);
  int32_t TopMargin(const TGameState& State);
  // "Name: score".
  std::string LabelText(const TGameState& State, const TAntsHill& Hill) const;
  // TextWidth of the name followed by ": 1999", plus 4: independent of the score.
  int32_t LabelWidth(const TAntsHill& Hill);
  int32_t LabelHeight(const std::string& Text);
  bool LabelFits(const TGameState& State, const TAntsHill& Hill);
  TRect LabelRect(const TGameState& State, const TAntsHill& Hill);

  // The cell layers, for one cell's content square r.
  void DrawCell(const TGameState& State, const TMapCell& Cell, TRect r);
  void DrawSmell(const TGameState& State, const TSmell& Smell, TRect r);
  void DrawFood(int32_t Food, TRect r);
  void DrawAnt(const TMapCell& Cell, TRect r);
  // The ant a cell shows: the first one carrying food; else the first active one; else
  // the last one; none (nullptr) for an empty cell.
  static const TAnt* ShownAnt(const TMapCell& Cell);
  // HillColors[i]; ERangeError outside 0..4.
  static QRgb HillColor(int32_t i);
  // The hills whose labels are drawn and make the margins: the first, up to one per colour.
  static int32_t ShownHills(const TGameState& State);

  // The canvas of the buffer (its font is the label font of the last Rebuild).
  TCanvas& Canvas() { return Canvas_; }
  const TCanvas& Canvas() const { return Canvas_; }

 private:
  void PrepareMapBackground();
  void DrawMap(const TGameState& State);
  void FillBox(TRect r, QRgb Colour);
  void OutlinedBox(TRect r, QRgb Pen, QRgb Brush);
  void FillEllipse(TRect r, QRgb Colour);
  void OutlinedEllipse(TRect r, QRgb Pen, QRgb Brush);

  QImage Buffer_;
  QImage MapBackground_;
  TCanvas Canvas_;
  TCanvas BackgroundCanvas_;
  int32_t CellSize_ = 8;
  const QImage* Background_ = nullptr;
  bool DebugMode_ = false;
  QRgb MarginColor_;
  QColor TextColor_;
  // The layout of the last Rebuild.
  int32_t Size_ = 0;
  int32_t Lm_ = 0;
  int32_t Tm_ = 0;
};

}  // namespace zv
