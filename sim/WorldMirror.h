// TWorldMirror: a world of its own built from replayed log events alone. Each listener
// operation changes the mirrored game state with the same game-state operation the engine
// used when it logged the event, then tells its observer what has to be drawn again. Its
// observers draw: the picture of a world at a turn (draw/'s TWorldPicture, which the map
// view shows and render, the GIF and the export dialog write) and the replay page's
// encoder. Without an observer it only rebuilds the world: the standings of score, of a
// stopped play and of a result file, the timeline's own world, the smell owners' and
// verify's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/Point.h"
#include "log/GameListener.h"
#include "sim/GameState.h"

namespace zv {

// What a mirror asks its owner to draw after a change. All calls come from inside the
// listener operation that made the change; an error raised here by an operation from
// InitMap to EndTurn is dropped by that operation like any other error of it (GameEnded
// excepted, whose errors reach the caller).
class IMirrorObserver {
 public:
  virtual ~IMirrorObserver() = default;
  // The cell at P changed (it is inside the map).
  virtual void CellChanged(TPoint P) = 0;
  // A hill's score may have changed: the labels are to be drawn again.
  virtual void LabelsChanged() = 0;
  // The layout may have changed (a new map or a new hill): everything is to be drawn again.
  virtual void LayoutChanged() = 0;
  // The turn is about to end; the state still shows the turn just played (the smells of
  // debug mode are drawn from here).
  virtual void TurnEnding() = 0;
  // The turn has ended: the finished picture is to reach the screen.
  virtual void TurnEnded() = 0;
  // The end-of-game event arrived.
  virtual void GameEnded() = 0;

 protected:
  IMirrorObserver() = default;
  IMirrorObserver(const IMirrorObserver&) = default;
  IMirrorObserver& operator=(const IMirrorObserver&) = default;
};

class TWorldMirror : public IGameListener {
 public:
  // Observer is told what changed; it is not owned and must outlive the mirror (or be
  // replaced by SetObserver); none (nullptr) means nothing is drawn.
  explicit TWorldMirror(IMirrorObserver* Observer = nullptr) : Observer_(Observer) {}
  TWorldMirror(const TWorldMirror&) = delete;
  TWorldMirror& operator=(const TWorldMirror&) = delete;

  void SetObserver(IMirrorObserver* Observer) { Observer_ = Observer; }

  // The mirrored world, owned by the mirror: none (nullptr) until the first InitMap and
  // after Reset. Valid until the next InitMap or Reset.
  const TGameState* State() const { return State_.get(); }
  // True from InitMap until EndGame; Reset leaves it alone.
  bool GameInProgress() const { return GameInProgress_; }
  // The mirrored turn, or 0 without a state.
  int32_t CurrentTurn() const { return State_ ? State_->Timer().Turn() : 0; }
  // Drops the state; GameInProgress keeps its value and the observer is told nothing.
  void Reset() { State_.reset(); }
  // Replaces the mirrored world with State, a world rebuilt elsewhere (a keyframe of a
  // replay that seeks); the mirror owns it from now on. GameInProgress becomes true, as
  // after InitMap, and the observer is told that the layout changed.
  void Adopt(std::unique_ptr<TGameState> State);

  // The listener operations. Every one from InitMap to EndTurn catches every error raised
  // inside it (the game state's, the checked arithmetic's, the observer's) and drops it:
  // it simply stops where the error occurred, and what it had already changed stays
  // changed. EndTurn advances the turn whatever its observer's TurnEnding raises, and
  // then still calls TurnEnded: drawing never changes the mirrored world. Without a
  // state, all but InitMap and EndGame do nothing. EndGame catches nothing: an error of
  // the observer's GameEnded reaches the caller.
  void InitMap(int32_t Size) override;
  void AddHill(const TPoint& Position, const std::string& Name) override;
  void AddFood(const TPoint& Position, int32_t Amount) override;
  void AddAnt(int32_t HillIndex) override;
  void Move(int32_t AntIndex, int32_t Dx, int32_t Dy) override;
  void Bite(int32_t AntIndex, int32_t Dx, int32_t Dy) override;
  void Get(int32_t AntIndex) override;
  void Put(int32_t AntIndex) override;
  void Smell(int32_t AntIndex, int32_t SmellValue) override;
  void EndTurn() override;
  void EndGame() override;

 private:
  IMirrorObserver* Observer_;
  std::unique_ptr<TGameState> State_;
  bool GameInProgress_ = false;
};

}  // namespace zv
