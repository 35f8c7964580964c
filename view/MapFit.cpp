#include "view/MapFit.h"

#include <algorithm>

#include "base/Checked.h"
#include "draw/WorldRenderer.h"
#include "sim/GameState.h"

namespace zv {

QSize DrawingSize(const TGameState& State, int32_t CellSize) {
  // A renderer of its own measures the margins with the label font of that cell size,
  // set as a rebuild sets it, without drawing anything.
  TWorldRenderer Measure;
  Measure.SetCellSize(CellSize);
  QFont Font = Measure.Canvas().Font();
  Font.setPointSize(std::max(8, CellSize - 3));
  Measure.Canvas().SetFont(Font);
  const int32_t P = CheckedMul(State.Size(), CellSize);
  return {CheckedAdd(CheckedMul(2, Measure.LeftMargin(State)), P),
          CheckedAdd(CheckedMul(2, Measure.TopMargin(State)), P)};
}

int32_t FitCellSize(const TGameState& State, QSize Room, int32_t Min, int32_t Max) {
  // The drawing grows with the cell size (the map, the font and so the labels), so the
  // largest size that fits is found by halving the range.
  int32_t Low = Min, High = Max;
  while (Low < High) {
    const int32_t Mid = (Low + High + 1) / 2;
    const QSize Size = DrawingSize(State, Mid);
    if (Size.width() <= Room.width() && Size.height() <= Room.height())
      Low = Mid;
    else
      High = Mid - 1;
  }
  return Low;
}

}  // namespace zv
