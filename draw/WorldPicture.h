// TWorldPicture: the picture of a replayed world at a turn, the one drawing that the map
// control shows and every exporter (render, the export dialog, the animations) writes. It
// mirrors the world from the log's events and draws each change into its renderer's
// buffer as it comes: a cell after each change of it, the labels after a pick-up or a
// put, everything after a new map or hill, and in debug mode everything at each end of
// turn (before the turn advances, so the smells shown are those of the turn just played).
// Qt GUI alone, no widget: it needs a QGuiApplication (fonts, the palette's colours) and
// may be used on any thread.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "draw/WorldRenderer.h"
#include "log/GameListener.h"
#include "sim/WorldMirror.h"

namespace zv {

class TSmellOwners;

// How a picture is drawn.
struct TPictureOptions {
  int32_t CellSize = 8;
  bool Debug = false;                  // the smells of all colonies, as debug mode draws them
  const QImage* Background = nullptr;  // not owned; must live while pictures are drawn
  int32_t SmellHill = -1;              // >= 0: that hill's smell as a heat layer instead
};

// What the owner of a picture learns beside the drawing; every call comes from inside the
// listener operation that caused it.
class IPictureObserver {
 public:
  virtual ~IPictureObserver() = default;
  // The whole picture was drawn anew (its size may have changed).
  virtual void PictureRebuilt() {}
  // A turn has ended: the finished picture is to be shown.
  virtual void TurnShown() {}
  // The end-of-game event arrived; what this raises reaches the caller of EndGame.
  virtual void GameEnded() {}

 protected:
  IPictureObserver() = default;
  IPictureObserver(const IPictureObserver&) = default;
  IPictureObserver& operator=(const IPictureObserver&) = default;
};

class TWorldPicture : public IGameListener, private IMirrorObserver {
 public:
  // No state and an empty buffer until the first InitMap. Observer is not owned and must
  // outlive the picture (nullptr: none). With Options.SmellHill >= 0 debug mode stays off
  // and the events also go to the owners of the smell marks, for that hill's heat layer.
  explicit TWorldPicture(const TPictureOptions& Options = {}, IPictureObserver* Observer = nullptr);
  ~TWorldPicture() override;
  TWorldPicture(const TWorldPicture&) = delete;
  TWorldPicture& operator=(const TWorldPicture&) = delete;

  // The listener operations: each changes the mirror and draws what changed, with the
  // mirror's rules on errors (TWorldMirror): errors from InitMap to EndTurn are dropped,
  // EndGame's observer's reach the caller.
  void InitMap(int32_t Size) override { Events_->InitMap(Size); }
  void AddHill(const TPoint& Position, const std::string& Name) override {
    Events_->AddHill(Position, Name);
  }
  void AddFood(const TPoint& Position, int32_t Amount) override {
    Events_->AddFood(Position, Amount);
  }
  void AddAnt(int32_t HillIndex) override { Events_->AddAnt(HillIndex); }
  void Move(int32_t AntIndex, int32_t Dx, int32_t Dy) override { Events_->Move(AntIndex, Dx, Dy); }
  void Bite(int32_t AntIndex, int32_t Dx, int32_t Dy) override { Events_->Bite(AntIndex, Dx, Dy); }
  void Get(int32_t AntIndex) override { Events_->Get(AntIndex); }
  void Put(int32_t AntIndex) override { Events_->Put(AntIndex); }
  void Smell(int32_t AntIndex, int32_t SmellValue) override {
    Events_->Smell(AntIndex, SmellValue);
  }
  void EndTurn() override { Events_->EndTurn(); }
  void EndGame() override { Events_->EndGame(); }

  // The mirrored world (see TWorldMirror::State); none before the first InitMap and after
  // Reset.
  const TGameState* State() const { return Mirror_.State(); }
  int32_t CurrentTurn() const { return Mirror_.CurrentTurn(); }
  bool GameInProgress() const { return Mirror_.GameInProgress(); }
  // Drops the mirrored state; the buffer keeps the last drawing until the next InitMap.
  void Reset() { Mirror_.Reset(); }

  // Changes the mirror with Change, nothing drawn on the way (a seek that rebuilds the
  // world from a keyframe), then draws the whole picture anew; returns what Change
  // returns. The owners of a chosen colony's smell do not follow such a change.
  int32_t Restore(const std::function<int32_t(TWorldMirror&)>& Change);

  // The settings of the drawing; each takes effect at the next Rebuild.
  int32_t CellSize() const { return Renderer_.CellSize(); }
  void SetCellSize(int32_t Value) { Renderer_.SetCellSize(Value); }
  const QImage* Background() const { return Renderer_.Background(); }
  void SetBackground(const QImage* Picture) { Renderer_.SetBackground(Picture); }
  // While on, smells are drawn and every end of turn draws the whole picture anew.
  bool DebugMode() const { return Renderer_.DebugMode(); }
  void SetDebugMode(bool Value) { Renderer_.SetDebugMode(Value); }
  // Off, changes are not drawn (debug mode, whose end of turn redraws everything, skips
  // the turns nobody looks at this way); turned on before the end of the turn to show.
  void SetDrawing(bool Value) { Drawing_ = Value; }
  // Draws the whole picture anew (with a state) and tells the observer.
  void Rebuild();

  // The drawing of the world, without a chosen colony's heat layer; 0 by 0 pixels until
  // the first map.
  const QImage& Buffer() const { return Renderer_.Buffer(); }
  // The picture as it is now: the buffer, with the chosen colony's heat layer laid over
  // it when one is chosen. Empty before the first map.
  QImage Picture() const;
  const TWorldRenderer& Renderer() const { return Renderer_; }

 private:
  void CellChanged(TPoint P) override;
  void LabelsChanged() override;
  void LayoutChanged() override;
  void TurnEnding() override;
  void TurnEnded() override;
  void GameEnded() override;

  int32_t SmellHill_;
  IPictureObserver* Observer_;
  TWorldMirror Mirror_;
  TWorldRenderer Renderer_;
  std::unique_ptr<TSmellOwners> Owners_;  // with a chosen colony only
  IGameListener* Events_;                 // the owners when there are, else the mirror
  bool Drawing_ = true;
};

}  // namespace zv
