// TAntInspector: the side panel that shows one cell of the mirrored world (its food, its
// smell's value and intensity, whose hill stands there) and its ants (index, colony,
// carried food, stunned until which turn). A chosen ant is followed from turn to turn:
// the panel shows its cell, its 3 by 3 view exactly as the engine builds it for its
// player from the same world, and its last action and smell mark as the log has them.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "ZuviranPlayer.h"
#include "base/Point.h"

class QLabel;
class QTableWidget;
class QTreeWidget;

namespace zv {

class TGameState;
struct TNote;
class TLog;
class TTimeline;

class TAntInspector : public QWidget {
 public:
  explicit TAntInspector(QWidget* Parent = nullptr);

  // The cell to show; choosing a cell forgets the chosen ant unless it stands there.
  void InspectCell(TPoint Cell);
  // The ant to follow (-1: none).
  void ChooseAnt(int32_t Index);
  int32_t ChosenAnt() const { return Ant_; }
  std::optional<TPoint> Cell() const { return Cell_; }
  // Forgets the cell and the ant (a new run).
  void Clear();
  // Called when the user chooses an ant in the list (-1 when the choice is cleared).
  void SetOnAntChosen(std::function<void(int32_t)> Handler) { OnAntChosen_ = std::move(Handler); }

  // Shows State (the world at the mirror's turn, none without one); Log and Timeline are
  // those the world is replayed from (the last action is looked up there), or null.
  void Update(const TGameState* State, const TLog* Log, const TTimeline* Timeline);

  // What the panel shows of the chosen ant: its view as its player is shown it in the
  // world shown, and the texts of its last action and smell. No view without an ant.
  const std::optional<TAntView>& ShownView() const { return View_; }
  QString LastActionText() const;
  QString LastSmellText() const;
  // The chosen ant's note on its move in the turn shown (null: it gave none, or there
  // are no notes), shown under its last smell. Call after Update.
  void ShowNote(const TNote* Note);
  QString NoteText() const;
  QString CellText() const;

  // The text of one cell of an ant's view.
  static QString CellViewText(const TCellView& Cell);

 private:
  void FillAnts(const TGameState& State);
  void FindLastEvents(const TLog& Log, const TTimeline& Timeline, int32_t Turn);

  std::optional<TPoint> Cell_;
  int32_t Ant_ = -1;
  std::optional<TAntView> View_;
  bool Filling_ = false;
  std::function<void(int32_t)> OnAntChosen_;
  QLabel* CellLabel_;
  QTreeWidget* AntsView_;
  QLabel* AntLabel_;
  QTableWidget* ViewTable_;
  QLabel* ActionLabel_;
  QLabel* SmellLabel_;
  QLabel* NoteLabel_;
};

}  // namespace zv
