// The notes of one turn drawn over a copy of the world view's picture, never into its
// buffer: for each note with a mark, a line from the ant's cell (where the world shown
// has it) to the marked cell, and a small dot on the marked cell, in the note's colour
// or, for ZV_NOTE_COLONY, the colony's.
#pragma once

#include <QPoint>
#include <QRgb>

#include <vector>

#include "sim/PlayerNote.h"

class QPainter;

namespace zv {

class TGameState;
class TWorldRenderer;

// The colour of Note's mark: the ZV_NOTE_ colour, or the hill's for ZV_NOTE_COLONY.
QRgb NoteColour(const TNote& Note);

// Draws Notes with Painter, the buffer of Renderer (laid out for State) having its
// top-left pixel at Origin. Notes without a mark, of ants State does not have, or
// marking a cell outside State's map draw nothing.
void DrawNotes(QPainter& Painter, const TWorldRenderer& Renderer, const TGameState& State,
               const std::vector<const TNote*>& Notes, QPoint Origin = {});

}  // namespace zv
