// TWorldView: the map control of the main window. It is the replay's listener and shows
// the picture of the replayed world (TWorldPicture, which mirrors the world and draws it
// into an off-screen buffer); the buffer reaches the screen once per replayed turn and on
// every repaint the toolkit asks for. The control copies it to the screen centred, the
// rest of the control in Color, and draws the marked ant's outline over it.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "draw/WorldPicture.h"
#include "log/GameListener.h"

namespace zv {

class TTimeline;

class TWorldView : public QWidget, public IGameListener, private IPictureObserver {
 public:
  // No state, cell size 8, no background picture, debug mode off, no end-of-game handler,
  // Color the palette's window colour. The buffer is empty until the first rebuild.
  explicit TWorldView(QWidget* Parent = nullptr);
  ~TWorldView() override;

  // The listener operations: each changes the picture's mirror and redraws what changed
  // into the buffer (errors are dropped as TWorldMirror says); only EndTurn puts the buffer
  // on the screen. EndGame clears GameInProgress and calls OnGameEnd, whose errors reach
  // the caller.
  void InitMap(int32_t Size) override { Picture_.InitMap(Size); }
  void AddHill(const TPoint& Position, const std::string& Name) override {
    Picture_.AddHill(Position, Name);
  }
  void AddFood(const TPoint& Position, int32_t Amount) override {
    Picture_.AddFood(Position, Amount);
  }
  void AddAnt(int32_t HillIndex) override { Picture_.AddAnt(HillIndex); }
  void Move(int32_t AntIndex, int32_t Dx, int32_t Dy) override { Picture_.Move(AntIndex, Dx, Dy); }
  void Bite(int32_t AntIndex, int32_t Dx, int32_t Dy) override { Picture_.Bite(AntIndex, Dx, Dy); }
  void Get(int32_t AntIndex) override { Picture_.Get(AntIndex); }
  void Put(int32_t AntIndex) override { Picture_.Put(AntIndex); }
  void Smell(int32_t AntIndex, int32_t SmellValue) override {
    Picture_.Smell(AntIndex, SmellValue);
  }
  void EndTurn() override { Picture_.EndTurn(); }
  void EndGame() override { Picture_.EndGame(); }

  int32_t CellSize() const { return Picture_.CellSize(); }
  // A new value is stored and the view redisplayed (rebuilt when there is a state);
  // the current value does nothing. The main window keeps it within 2..32. Errors of the
  // drawing reach the caller.
  void SetCellSize(int32_t Value);
  // The picture under the map; not owned, it must live while it is set (nullptr: none).
  // A different object (compared by address) is stored and the view redisplayed; the same
  // one does nothing. Errors of the drawing reach the caller.
  const QImage* Background() const { return Picture_.Background(); }
  void SetBackground(const QImage* Picture);
  // Drops the mirrored state; the buffer, and so the screen, keep the last drawing until
  // the next InitMap. GameInProgress keeps its value.
  void Reset() { Picture_.Reset(); }
  // The mirrored turn, 0 without a state.
  int32_t CurrentTurn() const { return Picture_.CurrentTurn(); }
  // The mirrored world, owned by the view; none before the first InitMap and after Reset.
  // The standings of a finished game are its CalcScores().
  const TGameState* State() const { return Picture_.State(); }
  bool GameInProgress() const { return Picture_.GameInProgress(); }
  // While on, smells are drawn and every EndTurn rebuilds the whole buffer.
  bool DebugMode() const { return Picture_.DebugMode(); }
  void SetDebugMode(bool Value) { Picture_.SetDebugMode(Value); }
  // Called by EndGame with the view; may be empty. What it raises reaches the replay.
  void SetOnGameEnd(std::function<void(TWorldView&)> Handler) { OnGameEnd_ = std::move(Handler); }
  // The colour of the control around the buffer.
  QColor Color() const { return Color_; }
  void SetColor(QColor Value);

  // The whole drawing, as the screen shows it after the next paint.
  const QImage& Buffer() const { return Picture_.Buffer(); }
  const TWorldRenderer& Renderer() const { return Picture_.Renderer(); }

  // Rebuilds the buffer (with a state) and puts it on the screen at once, or, while the
  // paint is held, when it is released.
  void Redisplay();
  // Puts the buffer on the screen at once; a control that is not shown draws nothing.
  void Paint();

  // The explorer around the specified drawing (none of it changes the buffer):

  // Makes the mirror the world at Turn, rebuilt by Timeline (which must replay the log
  // this view mirrors), and puts it on the screen, or, while the paint is held, when it
  // is released. Nothing is drawn for the events applied on the way. Returns the index
  // of the first event not applied.
  int32_t SeekTo(TTimeline& Timeline, int32_t Turn);
  // While held, the ends of turns, seeks and rebuilds do not paint; Release paints once
  // if one came meanwhile, Flush paints now if one did. The main window holds the paint
  // during a tick of several turns, so each tick puts one frame on the screen, and until
  // what it shows beside the map has followed.
  void HoldPaint() { PaintHeld_ = true; }
  void ReleasePaint();
  void FlushPaint();
  // While on, the control is never smaller than the buffer (its minimum size follows
  // each rebuild), so a scroll area around it scrolls instead of cutting the drawing.
  void SetScrollable(bool Value);
  // The map cell under a point of the control, none outside the map.
  std::optional<TPoint> CellAt(QPoint Position) const;
  // The control's rectangle of the cell square of cell P.
  QRect CellSquare(TPoint P) const;
  // The ant marked on the screen with an outline around its cell square (-1: none). The
  // outline is drawn over the copied buffer, never into it.
  int32_t MarkedAnt() const { return MarkedAnt_; }
  void SetMarkedAnt(int32_t Index);
  // The text shown in the middle of the control while there is no drawing yet.
  void SetEmptyText(QString Text);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  void PictureRebuilt() override;
  void TurnShown() override;
  void GameEnded() override;
  // Paints now, or once the paint is released.
  void PaintUnlessHeld();

  TWorldPicture Picture_;
  std::function<void(TWorldView&)> OnGameEnd_;
  QColor Color_;
  bool PaintHeld_ = false;
  bool PaintPending_ = false;
  bool Scrollable_ = false;
  int32_t MarkedAnt_ = -1;
  QString EmptyText_;
};

}  // namespace zv
