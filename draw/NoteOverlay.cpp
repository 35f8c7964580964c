/*
 * Draws player notes as pen lines and dots through a QPainter the caller supplies. DrawNotes skips
 * the notes that cannot be placed, takes each colour from NoteColour and turns both end cells into
 * pixels with Centre, which relies on the renderer's current layout.
 */
#include "draw/NoteOverlay.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

#include "draw/WorldRenderer.h"
#include "sim/GameState.h"

namespace zv {

namespace {

constexpr QRgb kNoteColours[ZV_NOTE_COLOUR_COUNT] = {
    0,           // the colony's: looked up per hill
    0xFFE00000,  // red
    0xFF008C00,  // green
    0xFF0000E6,  // blue
    0xFFE6C800,  // yellow
    0xFF000000,  // black
    0xFFFFFFFF,  // white
};

// Right and Bottom are exclusive, hence the - 1: columns 2 to 8 (Left 2, Right 9) give 5.
QPoint Centre(const TWorldRenderer& Renderer, int32_t X, int32_t Y, QPoint Origin) {
  const TRect r = Renderer.CellRect(X, Y);
  return QPoint((r.Left + r.Right - 1) / 2, (r.Top + r.Bottom - 1) / 2) + Origin;
}

}  // namespace

QRgb NoteColour(const TNote& Note) {
  if (Note.Colour > ZV_NOTE_COLONY && Note.Colour < ZV_NOTE_COLOUR_COUNT)
    return kNoteColours[Note.Colour];
  // A hill index outside the table is clamped, so 7 takes the colour of hill 4.
  const auto Hill = static_cast<size_t>(std::clamp(Note.Hill, 0, 4));
  return TWorldRenderer::kHillColors[Hill];
}

void DrawNotes(QPainter& Painter, const TWorldRenderer& Renderer, const TGameState& State,
               const std::vector<const TNote*>& Notes, QPoint Origin) {
  const int32_t Size = State.Size();
  const int32_t cs = Renderer.CellSize();
  // Half a cell, but at least 2 pixels so that tiny cells still show it.
  const int Dot = std::max(2, cs / 2);
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing, false);
  for (const TNote* Note : Notes) {
    if (!Note->Mark || Note->Ant < 0 || Note->Ant >= State.AntCount()) continue;
    // Summed in 64 bits so a huge offset cannot overflow before the bounds test; the narrowing
    // below is then lossless.
    const int64_t X = int64_t{Note->X} + Note->Dx, Y = int64_t{Note->Y} + Note->Dy;
    if (X < 0 || X >= Size || Y < 0 || Y >= Size) continue;
    const QColor Colour = QColor::fromRgb(NoteColour(*Note));
    const QPoint To = Centre(Renderer, static_cast<int32_t>(X), static_cast<int32_t>(Y), Origin);
    const TPoint At = State.GetAnt(Note->Ant).Position();
    const QPoint From = Centre(Renderer, At.X, At.Y, Origin);
    Painter.setPen(QPen(Colour, 1));
    if (From != To) Painter.drawLine(From, To);
    // The dot is centred on the marked cell's content square.
    Painter.fillRect(QRect(To.x() - (Dot - 1) / 2, To.y() - (Dot - 1) / 2, Dot, Dot), Colour);
  }
  Painter.restore();
}

}  // namespace zv
