// The pictures of a logged game, drawn headless exactly as the world view draws them
// while it replays the log, on any thread: one turn as a PNG file, a range of turns as
// an animated GIF. The picture "at turn N" is the world after N complete turns (0 after
// the set-up), as `render --turn N` and the window's turn counter mean it.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log/GameListener.h"
#include "log/TurnIndex.h"
#include "sim/WorldMirror.h"
#include "view/WorldRenderer.h"

namespace zv {

class TLog;

// How the pictures are drawn.
struct TPictureOptions {
  int32_t CellSize = 8;
  bool Debug = false;                  // the smells of all colonies, as debug mode draws them
  const QImage* Background = nullptr;  // not owned; must live while pictures are drawn
  int32_t SmellHill = -1;              // >= 0: that hill's smell as a heat layer instead
};

// A mirror and a renderer that draw what the world view draws, event by event, without a
// widget: cells after each change, the labels after a pick-up or a put, everything after
// a new map or hill, and in debug mode everything at each end of turn.
class TPictureReplay : private IMirrorObserver {
 public:
  // Needs a QGuiApplication (fonts, the palette's colours) but may run on any thread.
  explicit TPictureReplay(const TPictureOptions& Options);
  ~TPictureReplay() override;
  TPictureReplay(const TPictureReplay&) = delete;
  TPictureReplay& operator=(const TPictureReplay&) = delete;

  // Where the events go: the mirror, through the smell's owners when a colony is chosen.
  IGameListener& Listener();
  const TGameState* State() const { return Mirror_.State(); }
  // The picture as the view shows it now, with the chosen colony's heat layer when one
  // is chosen. Empty before the first map.
  QImage Picture() const;
  const TWorldRenderer& Renderer() const { return Renderer_; }
  // Off, changes are not drawn (debug mode, whose end of turn redraws everything, skips
  // the turns nobody looks at this way); turned on before the end of the turn to show.
  void SetDrawing(bool Value) { Drawing_ = Value; }

 private:
  void CellChanged(TPoint P) override;
  void LabelsChanged() override;
  void LayoutChanged() override;
  void TurnEnding() override;
  void TurnEnded() override {}
  void GameEnded() override {}

  TPictureOptions Options_;
  TWorldMirror Mirror_;
  TWorldRenderer Renderer_;
  struct TSmell;
  std::unique_ptr<TSmell> Smell_;
  bool Drawing_ = true;
};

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
