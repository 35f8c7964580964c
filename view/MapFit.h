// The cell size at which a whole drawing of the world fits a given room: the zoom mode
// "По размеру окна" of the main window.
#pragma once

#include <QSize>

#include <cstdint>

namespace zv {

class TGameState;

// The size of the drawing of State at CellSize (buffer, margins and labels), as a rebuild
// at that cell size would make it. Needs a QGuiApplication (text metrics).
QSize DrawingSize(const TGameState& State, int32_t CellSize);

// The largest cell size in Min .. Max at which the drawing of State fits Room; Min when
// none does.
int32_t FitCellSize(const TGameState& State, QSize Room, int32_t Min, int32_t Max);

}  // namespace zv
