/*
 * Shows the standings of a game state as rows of a tree widget. Update does the work in one pass:
 * it refreshes the failure counts, fits the number of rows to the hills, counts the ants, ranks
 * the hills by food and then writes the cells. Rows are reused between calls, while counts and
 * places are worked out afresh, so states may be shown in any order, as when a replay jumps back.
 */
#include "view/Legend.h"

#include <QHeaderView>
#include <QPixmap>

#include <algorithm>
#include <memory>

#include "draw/WorldRenderer.h"
#include "sim/GameState.h"

namespace zv {

TLegend::TLegend(QWidget* Parent) : QTreeWidget(Parent) {
  setObjectName("legendView");
  setColumnCount(kColumns);
  setHeaderLabels({"Колония", "Еда", "Место", "Активны", "Оглушены", "Сбои"});
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(Colony, QHeaderView::Stretch);
  for (int c = Food; c < kColumns; ++c)
    header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  header()->setSectionsClickable(false);
  // Room for four colonies under the header, whatever the font.
  const int Row = fontMetrics().height() + 6;
  // Five rows are the header and four colonies: a font height of 14 gives rows of 20, so 100 plus
  // the frame and 4 spare pixels. The height matters because the vertical scroll bar is switched
  // off.
  setMinimumHeight(5 * Row + 2 * frameWidth() + 4);
}

QString TLegend::ColonyName(const TGameState& State, int32_t Hill) {
  const std::string& Name = State.GetHill(Hill).Name();
  // Two hills with one name each find the other, so both get their seat number.
  for (int32_t i = 0; i < std::min(State.HillCount(), kMaxHills); ++i) {
    if (i != Hill && State.GetHill(i).Name() == Name)
      return QString("%1 (Игрок %2)").arg(QString::fromStdString(Name)).arg(Hill + 1);
  }
  return QString::fromStdString(Name);
}

void TLegend::Update(const TGameState* World) {
  // Asked even when there is no world, so the stored counts stay current although no row shows
  // them.
  if (Provider_) Failures_ = Provider_();
  // The colonies a game can have: a log may add thousands of hills.
  const int32_t Hills = World ? std::min(World->HillCount(), kMaxHills) : 0;
  while (topLevelItemCount() > Hills) delete takeTopLevelItem(topLevelItemCount() - 1);
  // Creating the item with this as parent appends it to the tree, which then owns it. Alignment is
  // set once here since rows are kept.
  while (topLevelItemCount() < Hills) {
    auto* Item = new QTreeWidgetItem(this);
    for (int c = Food; c < kColumns; ++c)
      Item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  }
  if (!World) return;

  std::vector<int32_t> ActiveCount(static_cast<size_t>(Hills)),
      StunnedCount(static_cast<size_t>(Hills));
  for (int32_t i = 0; i < World->AntCount(); ++i) {
    const TAnt& Ant = World->GetAnt(i);
    // Keeps the index below within the two count lists when an ant's hill has no row.
    if (Ant.HillIndex() < 0 || Ant.HillIndex() >= Hills) continue;
    (Ant.IsActive() ? ActiveCount : StunnedCount)[static_cast<size_t>(Ant.HillIndex())]++;
  }
  // Places as the results dialog gives them: equal food shares the place of the first.
  std::vector<int32_t> Places(static_cast<size_t>(Hills), 0);
  const std::unique_ptr<TScores> Scores = World->CalcScores();
  int32_t PreviousFood = -1, GroupStart = 0;
  for (int32_t i = 0, Ranked = 0; i < Scores->HillCount(); ++i) {
    const int32_t Hill = Scores->GetHill(i)->Index();
    // Skipped before Ranked grows, so a hill without a row takes up no place.
    if (Hill >= Hills) continue;
    // Food of 9, 7, 7, 4 gives places 1, 2, 2, 4: the second 7 keeps GroupStart at 1, and the 4
    // moves it to 3. This needs equal amounts to stand side by side in Scores.
    if (Ranked == 0 || Scores->GetFood(i) != PreviousFood) {
      GroupStart = Ranked;
      PreviousFood = Scores->GetFood(i);
    }
    ++Ranked;
    Places[static_cast<size_t>(Hill)] = GroupStart + 1;
  }

  for (int32_t i = 0; i < Hills; ++i) {
    QTreeWidgetItem* Item = topLevelItem(i);
    const auto k = static_cast<size_t>(i);
    const QString Name = ColonyName(*World, i);
    // The swatch depends on the row's index alone, so it is drawn along with a changed name and
    // not at each update.
    if (Item->text(Colony) != Name) {
      Item->setText(Colony, Name);
      QPixmap Swatch(12, 12);
      Swatch.fill(i < static_cast<int32_t>(TWorldRenderer::kHillColors.size())
                      ? QColor::fromRgb(TWorldRenderer::kHillColors[k])
                      : QColor(Qt::gray));
      Item->setIcon(Colony, Swatch);
    }
    Item->setText(Food, QString::number(World->GetCell(World->GetHill(i).Position()).Food()));
    Item->setText(Place, QString::number(Places[k]));
    Item->setText(Active, QString::number(ActiveCount[k]));
    Item->setText(Stunned, QString::number(StunnedCount[k]));
    Item->setText(Failures, k < Failures_.size() ? QString::number(Failures_[k]) : QString("—"));
  }
}

}  // namespace zv
