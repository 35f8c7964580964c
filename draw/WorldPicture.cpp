/*
 * Feeds game events to a mirror of the world and turns the mirror's callbacks into drawing. Events
 * enter through Events_, either the mirror itself or the smell owners built over it; cell and
 * label changes are drawn singly, layout changes through a full Rebuild.
 */
#include "draw/WorldPicture.h"

#include "draw/SmellLayer.h"
#include "sim/SmellOwners.h"

namespace zv {

TWorldPicture::TWorldPicture(const TPictureOptions& Options, IPictureObserver* Observer)
    : SmellHill_(Options.SmellHill), Observer_(Observer), Mirror_(this), Events_(&Mirror_) {
  Renderer_.SetCellSize(Options.CellSize);
  // A chosen colony's layer replaces the tint of all colonies' smells.
  Renderer_.SetDebugMode(Options.Debug && Options.SmellHill < 0);
  Renderer_.SetBackground(Options.Background);
  if (Options.SmellHill >= 0) {
    Owners_ = std::make_unique<TSmellOwners>(Mirror_);
    Events_ = Owners_.get();
  }
}

TWorldPicture::~TWorldPicture() {
  // Detached first, so the mirror cannot call back into a picture being destroyed.
  Mirror_.SetObserver(nullptr);
}

int32_t TWorldPicture::Restore(const std::function<int32_t(TWorldMirror&)>& Change) {
  Mirror_.SetObserver(nullptr);
  // The destructor reattaches the observer even when Change or Rebuild throws.
  struct TReattach {
    TWorldMirror& Mirror;
    IMirrorObserver* Observer;
    ~TReattach() { Mirror.SetObserver(Observer); }
  } Reattach{Mirror_, this};
  const int32_t Result = Change(Mirror_);
  Rebuild();
  return Result;
}

void TWorldPicture::Rebuild() {
  // Without a state nothing is drawn, yet the observer is still told.
  if (const TGameState* State = Mirror_.State()) Renderer_.Rebuild(*State);
  if (Observer_) Observer_->PictureRebuilt();
}

QImage TWorldPicture::Picture() const {
  if (Owners_ && Mirror_.State())
    return WithSmellLayer(Renderer_.Buffer(), Renderer_, *Mirror_.State(), *Owners_, SmellHill_);
  return Renderer_.Buffer();
}

void TWorldPicture::CellChanged(TPoint P) {
  if (Drawing_) Renderer_.RedrawCell(*Mirror_.State(), P);
}

void TWorldPicture::LabelsChanged() {
  if (Drawing_) Renderer_.DrawLabels(*Mirror_.State());
}

void TWorldPicture::LayoutChanged() {
  // Laid out even while drawing is off: the buffer always has the layout of the state.
  Rebuild();
}

void TWorldPicture::TurnEnding() {
  // Outside debug mode the single-cell redraws have already kept the buffer current.
  if (Drawing_ && Renderer_.DebugMode()) Rebuild();
}

void TWorldPicture::TurnEnded() {
  if (Observer_) Observer_->TurnShown();
}

void TWorldPicture::GameEnded() {
  if (Observer_) Observer_->GameEnded();
}

}  // namespace zv
