// One colony's smell as a translucent heat layer over the map: each cell whose last mark
// that colony's ant laid is tinted in the colony's colour, the more opaque the stronger
// the mark still is (it fades with its age). Drawn as a picture of its own, to be laid
// over the world view's buffer, whose layout it follows.
#pragma once

#include <QImage>

#include <cstdint>

namespace zv {

class TGameState;
class TSmellOwners;
class TWorldRenderer;

// The opacity (0..255) of a mark of Intensity (0..100): none for 0, then eight steps.
int32_t HeatAlpha(int32_t Intensity);

// A transparent picture of Layout's buffer size holding Hill's heat: for every cell owned
// by Hill whose intensity at the turn just played (the state's turn minus one, as debug
// mode shows smells) is above 0, its whole cell square in the hill's colour with
// HeatAlpha. Layout must have been rebuilt for State. Empty (null) for a hill without
// a colour (outside 0..4) or without a buffer.
QImage SmellLayer(const TWorldRenderer& Layout, const TGameState& State, const TSmellOwners& Owners,
                  int32_t Hill);

// Picture with Hill's layer laid over it (Picture itself for an empty layer).
QImage WithSmellLayer(const QImage& Picture, const TWorldRenderer& Layout, const TGameState& State,
                      const TSmellOwners& Owners, int32_t Hill);

}  // namespace zv
