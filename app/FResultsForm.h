// TResultsForm: the final standings of a game in a small modal dialog, one row per
// anthill with the player's name, the food lying in the anthill, the place (equal food
// shares the place of the first of its rows) and the player's failed calls ("Сбои").
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/SeatFailures.h"

namespace Ui {
class TResultsForm;
}

namespace zv {

class TScores;

class TResultsForm : public QDialog {
  Q_OBJECT

 public:
  // A fixed-size dialog without title-bar buttons, centred on Owner (may be null).
  explicit TResultsForm(QWidget* Owner = nullptr);
  ~TResultsForm() override;

  // Remembers Scores and fills the list from them, replacing any earlier rows. The
  // caller keeps ownership; Scores must outlive the dialog (or the next SetScores).
  void SetScores(const TScores& Scores);
  // The scores last passed to SetScores; null before the first call.
  const TScores* Scores() const { return Scores_; }
  // The failure record of each hill's player, by hill index, shown in the column "Сбои"
  // as every table shows it (TSeatFailures::Cell; empty for a hill beyond the list);
  // takes effect at the next SetScores.
  void SetFailures(std::vector<TSeatFailures> PerHill) { Failures_ = std::move(PerHill); }
  // Marks the standings as those of a game that stopped before its end (in the caption
  // and above the list).
  void SetUnfinished(bool Value);

 private:
  void FillList();

  std::unique_ptr<Ui::TResultsForm> Ui_;
  const TScores* Scores_ = nullptr;
  std::vector<TSeatFailures> Failures_;
};

}  // namespace zv
