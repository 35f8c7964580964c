/*
 * Builds a transparent image the size of the renderer's buffer, tints in it the cells one hill
 * owns, and blends it over a picture. SmellLayer takes ownership from Owners but strength from
 * State, so both must describe the same world; a null layer tells WithSmellLayer there is nothing
 * to blend.
 */
#include "draw/SmellLayer.h"

#include <QPainter>

#include <algorithm>

#include "draw/WorldRenderer.h"
#include "sim/GameState.h"
#include "sim/SmellOwners.h"

namespace zv {

int32_t HeatAlpha(int32_t Intensity) {
  if (Intensity <= 0) return 0;
  // Eight steps, so that an animation of the layer keeps to a few colours.
  const int32_t Step = (std::min(Intensity, 100) * 8 + 99) / 100;
  // Step rounds up, so the faintest mark still shows: intensity 1 gives step 1 and alpha 60, 13
  // gives step 2 and 80, 100 gives step 8 and 200.
  return 40 + Step * 20;
}

QImage SmellLayer(const TWorldRenderer& Layout, const TGameState& State, const TSmellOwners& Owners,
                  int32_t Hill) {
  const QImage& Buffer = Layout.Buffer();
  if (Hill < 0 || Hill >= static_cast<int32_t>(TWorldRenderer::kHillColors.size()) ||
      Buffer.isNull() || Owners.Size() != State.Size())
    return {};
  QImage Layer(Buffer.size(), QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, and cells skipped below are never written.
  Layer.fill(Qt::transparent);
  const QRgb Colour = TWorldRenderer::kHillColors[static_cast<size_t>(Hill)];
  const int32_t Turn = std::max(0, State.Timer().Turn() - 1);
  for (int32_t y = 0; y < State.Size(); ++y) {
    for (int32_t x = 0; x < State.Size(); ++x) {
      if (Owners.Owner({x, y}) != Hill) continue;
      const int32_t Alpha = HeatAlpha(State.GetCellXY(x, y).Smell().Intensity(Turn));
      if (Alpha == 0) continue;
      // The whole cell square, as debug mode's tint: the content square and its
      // separating column and row.
      const TRect r = Layout.CellRect(x, y);
      // ARGB32 is not premultiplied, so the colour channels stay unscaled by Alpha.
      const QRgb Pixel = qRgba(qRed(Colour), qGreen(Colour), qBlue(Colour), Alpha);
      for (int32_t py = std::max(r.Top, 0); py < std::min(r.Bottom + 1, Layer.height()); ++py) {
        auto* Row = reinterpret_cast<QRgb*>(Layer.scanLine(py));
        std::fill(Row + std::max(r.Left, 0), Row + std::min(r.Right + 1, Layer.width()), Pixel);
      }
    }
  }
  return Layer;
}

QImage WithSmellLayer(const QImage& Picture, const TWorldRenderer& Layout, const TGameState& State,
                      const TSmellOwners& Owners, int32_t Hill) {
  const QImage Layer = SmellLayer(Layout, State, Owners, Hill);
  if (Layer.isNull()) return Picture;
  // Painting goes to this separate image, so the caller's Picture stays unchanged.
  QImage Result = Picture.convertToFormat(QImage::Format_RGB32);
  QPainter Painter(&Result);
  Painter.drawImage(0, 0, Layer);
  return Result;
}

}  // namespace zv
