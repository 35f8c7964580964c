/*
 * Shows a game's standings as rows of a tree widget. SetScores keeps a pointer to the scores and
 * rebuilds the rows at once, reading the failure records stored by then, so SetFailures has to
 * come first. The two notes around the list are labels created when first needed, found again by
 * object name and afterwards only shown or hidden.
 */
#include "app/FResultsForm.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <QTreeWidgetItem>
#include <algorithm>

#include "sim/GameMap.h"
#include "sim/GameState.h"
#include "ui_FResultsForm.h"

namespace zv {

TResultsForm::TResultsForm(QWidget* Owner)
    : QDialog(Owner), Ui_(std::make_unique<Ui::TResultsForm>()) {
  Ui_->setupUi(this);
  // Only a title: the dialog is closed with its button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(353, 173);

  QHeaderView* Header = Ui_->resultsListView->header();
  Header->setSectionsClickable(false);
  Header->setSectionsMovable(false);
  // A tree's header stretches its last section by default, which would override the fixed width
  // set for column 3 below.
  Header->setStretchLastSection(false);
  // The name and the food share the width that the place and the failures leave them.
  Header->setSectionResizeMode(0, QHeaderView::Stretch);
  Header->setSectionResizeMode(1, QHeaderView::Stretch);
  // Wide enough for the header text plus 16 pixels, but at least 50: a text of 30 gives 50, one of
  // 60 gives 76.
  for (int Column : {2, 3}) {
    Header->setSectionResizeMode(Column, QHeaderView::Fixed);
    const int Width =
        Header->fontMetrics().horizontalAdvance(Ui_->resultsListView->headerItem()->text(Column)) +
        16;
    Header->resizeSection(Column, std::max(50, Width));
  }
}

// Defined here, where Ui::TResultsForm is complete, as unique_ptr needs to delete it.
TResultsForm::~TResultsForm() = default;

void TResultsForm::SetScores(const TScores& Scores) {
  Scores_ = &Scores;
  FillList();
}

void TResultsForm::SetUnfinished(bool Value) {
  static const QString kMark = " (игра не закончена)";
  QString Caption = windowTitle();
  // Removing the mark first keeps repeated calls from adding it twice.
  if (Caption.endsWith(kMark)) Caption.chop(kMark.size());
  setWindowTitle(Value ? Caption + kMark : Caption);
  auto* Note = findChild<QLabel*>("unfinishedLabel");
  if (!Note && Value) {
    Note = new QLabel("Игра остановлена до конца: итоги последнего полного хода.", this);
    Note->setObjectName("unfinishedLabel");
    if (auto* Layout = qobject_cast<QVBoxLayout*>(this->layout())) Layout->insertWidget(0, Note);
  }
  if (Note) Note->setVisible(Value);
}

void TResultsForm::FillList() {
  QTreeWidget* List = Ui_->resultsListView;
  List->clear();
  int32_t PreviousFood = -1;
  int32_t GroupStart = 0;
  for (int32_t i = 0; i < Scores_->HillCount(); ++i) {
    // The colonies a game can have take places; the note below says the log holds more.
    if (Scores_->GetHill(i)->Index() >= kMaxHills) continue;
    const int32_t Food = Scores_->GetFood(i);
    // Only neighbouring rows are compared, so equal food must be adjacent in the scores. Food 50,
    // 30, 30, 10 gives places 1, 2, 2, 4. GroupStart is taken before the new row joins the list
    // and raises the count.
    if (List->topLevelItemCount() == 0 || Food != PreviousFood) {
      GroupStart = List->topLevelItemCount();
      PreviousFood = Food;
    }
    auto* Row = new QTreeWidgetItem(List);
    Row->setText(0, QString::fromStdString(Scores_->GetHill(i)->Name()));
    Row->setText(1, QString::number(PreviousFood));
    Row->setText(2, QString::number(GroupStart + 1));
    // Failures_ goes by hill index, not by position i in the scores. The cast turns a negative
    // index into a huge one, which the size check rejects.
    const auto Hill = static_cast<size_t>(Scores_->GetHill(i)->Index());
    if (Hill < Failures_.size()) Row->setText(3, QString::fromStdString(Failures_[Hill].Cell()));
  }
  const QString More = QString::fromStdString(MoreHillsNote(Scores_->HillCount()));
  auto* Note = findChild<QLabel*>("moreHillsLabel");
  if (!Note && !More.isEmpty()) {
    Note = new QLabel(this);
    Note->setObjectName("moreHillsLabel");
    Note->setWordWrap(true);
    if (auto* Layout = qobject_cast<QVBoxLayout*>(this->layout())) Layout->addWidget(Note);
  }
  if (Note) {
    Note->setText(More);
    Note->setVisible(!More.isEmpty());
  }
}

}  // namespace zv
