// The pictures of a logged game as files, drawn headless on any thread by the picture
// the map control shows (TWorldPicture) while it replays the log: one turn as a PNG file,
// a range of turns as an animated GIF. The picture "at turn N" is the world after N complete turns
// (0 after the set-up), as `render --turn N` and the window's turn counter mean it.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draw/WorldPicture.h"
#include "draw/WorldRenderer.h"
#include "log/TurnIndex.h"

namespace zv {

class TLog;

// The picture at Turn. Raises Exception "В логе только 3 полных хода." beyond the log.
QImage RenderTurn(const TLog& Log, int32_t Turn, const TPictureOptions& Options);

// The turns an animation shows: From, From + Every, ... up to To, and To itself last.
struct TAnimationRange {
  int32_t From = 0;
  int32_t To = -1;  // -1: the last complete turn
  int32_t Every = 1;
  int32_t DelayMs = 100;
};

// The turns of Range in a log of CompleteTurns turns. Raises Exception with a Russian
// message for a range outside the log or an Every below 1.
std::vector<int32_t> AnimationTurns(const TAnimationRange& Range, int32_t CompleteTurns);

// The colours the drawing uses whatever the world (the hills', the food's greys, the
// lines, margins and text, and with Debug the smells' greens): the GIF's palette.
std::vector<QRgb> DrawingColours(const TWorldRenderer& Renderer, bool Debug);
// The colours of Hill's heat layer over the white map (none for a hill without a colour).
std::vector<QRgb> HeatColours(int32_t Hill);

// Writes the animation of Range to Path, as a TAtomicFile: Path is replaced only by a
// complete animation. Progress, when set, is called after each frame with the frames
// written and their total; when it returns false the export stops, Path stays as it was,
// and false is returned. Raises Exception (the range's messages, a file that cannot be
// written), Path left as it was.
bool ExportGif(const TLog& Log, const std::string& Path, const TPictureOptions& Options,
               const TAnimationRange& Range,
               const std::function<bool(int32_t Done, int32_t Total)>& Progress = {});

// Writes Picture to Path as PNG, as a TAtomicFile: Path is replaced only by a complete
// picture. Raises EInOutError "Не удалось записать рисунок \"%s\"..." naming Path.
void SavePicture(const QImage& Picture, const std::string& Path);

}  // namespace zv
