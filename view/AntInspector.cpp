/*
 * Shows one map cell, the ants on it and the followed ant's surroundings in a column of widgets.
 * InspectCell and ChooseAnt merely record what to show; Update then redraws everything but the
 * note from the given state, and ShowNote follows it because it depends on the chosen ant. A
 * followed ant takes precedence over the cell: Update moves the cell to wherever that ant now
 * stands. The list reports the user's choice through the handler, while Filling_ mutes it during
 * changes made by the code.
 */
#include "view/AntInspector.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "log/GameEvents.h"
#include "log/Log.h"
#include "sim/Game.h"
#include "sim/GameState.h"
#include "sim/PlayerNote.h"
#include "view/Legend.h"
#include "view/Timeline.h"

namespace zv {

namespace {

// How far back the last action and smell are looked for, in turns: an active ant acts
// every turn and a stunned one is back within nine, so a mark older than this is not
// named.
constexpr int32_t kLookBackTurns = 100;

// Dy is looked at only when Dx is 0, and y grows downwards, so (0, -1) is up. Expects a step along
// one axis: a diagonal would be named by its horizontal part.
QString Direction(int32_t Dx, int32_t Dy) {
  if (Dx < 0) return "влево";
  if (Dx > 0) return "вправо";
  if (Dy < 0) return "вверх";
  return "вниз";
}

}  // namespace

TAntInspector::TAntInspector(QWidget* Parent) : QWidget(Parent) {
  setObjectName("antInspector");
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  CellLabel_ = new QLabel(this);
  CellLabel_->setObjectName("cellLabel");
  CellLabel_->setWordWrap(true);
  AntsView_ = new QTreeWidget(this);
  AntsView_->setObjectName("antsView");
  AntsView_->setHeaderLabels({"Муравей", "Колония", "Несёт еду", "Оглушён до хода"});
  AntsView_->setRootIsDecorated(false);
  AntsView_->setFocusPolicy(Qt::NoFocus);
  AntsView_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  AntsView_->setMaximumHeight(90);
  AntLabel_ = new QLabel(this);
  AntLabel_->setObjectName("antLabel");
  ViewTable_ = new QTableWidget(3, 3, this);
  ViewTable_->setObjectName("antViewTable");
  ViewTable_->setFocusPolicy(Qt::NoFocus);
  ViewTable_->setSelectionMode(QAbstractItemView::NoSelection);
  ViewTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ViewTable_->horizontalHeader()->hide();
  ViewTable_->verticalHeader()->hide();
  ViewTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ViewTable_->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ViewTable_->setWordWrap(true);
  ViewTable_->setMinimumHeight(120);
  // Update and its clearing branches call setText on the items without a null check, so all nine
  // must exist before the first Update, which Clear makes at the end of this constructor.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      auto* Item = new QTableWidgetItem;
      Item->setTextAlignment(Qt::AlignCenter);
      ViewTable_->setItem(r, c, Item);
    }
  ActionLabel_ = new QLabel(this);
  ActionLabel_->setObjectName("lastActionLabel");
  SmellLabel_ = new QLabel(this);
  SmellLabel_->setObjectName("lastSmellLabel");
  Layout->addWidget(CellLabel_);
  Layout->addWidget(AntsView_);
  Layout->addWidget(AntLabel_);
  Layout->addWidget(ViewTable_);
  Layout->addWidget(ActionLabel_);
  Layout->addWidget(SmellLabel_);
  NoteLabel_ = new QLabel(this);
  NoteLabel_->setObjectName("noteLabel");
  NoteLabel_->setWordWrap(true);
  NoteLabel_->setTextFormat(Qt::PlainText);
  Layout->addWidget(NoteLabel_);

  QObject::connect(AntsView_, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* Item) {
                     // Clearing the list and restoring its selection also emit this signal.
                     // Without the guard a redraw would reset Ant_ to -1 and call the handler as
                     // if the user had done it.
                     if (Filling_) return;
                     const int32_t Index = Item ? Item->data(0, Qt::UserRole).toInt() : -1;
                     // Set before the handler runs, so ChosenAnt already gives the new index
                     // there. The panel is not redrawn here; that takes an Update.
                     Ant_ = Index;
                     if (OnAntChosen_) OnAntChosen_(Index);
                   });
  Clear();
}

void TAntInspector::InspectCell(TPoint Cell) {
  Cell_ = Cell;
  // If the ant were kept, the next Update would overwrite the new cell with that ant's position.
  Ant_ = -1;
}

// The index is not checked here: Update compares it with the ant count of the state it is given.
// The handler is not called.
void TAntInspector::ChooseAnt(int32_t Index) {
  Ant_ = Index;
}

void TAntInspector::Clear() {
  Cell_.reset();
  Ant_ = -1;
  // A null state empties every label, the list and the view, and leaves the cell label blank
  // instead of showing the hint to click a cell.
  Update(nullptr, nullptr, nullptr);
}

QString TAntInspector::CellText() const {
  return CellLabel_->text();
}
QString TAntInspector::LastActionText() const {
  return ActionLabel_->text();
}
QString TAntInspector::LastSmellText() const {
  return SmellLabel_->text();
}

QString TAntInspector::NoteText() const {
  return NoteLabel_->text();
}

// Update clears this label only when it has no cell to show, so in other cases the previous note
// stays until this is called. No chosen ant gives an empty label, while a chosen ant without a
// note gets an explicit "нет".
void TAntInspector::ShowNote(const TNote* Note) {
  if (Ant_ < 0) {
    NoteLabel_->clear();
    return;
  }
  if (Note == nullptr) {
    NoteLabel_->setText("Заметка: нет");
    return;
  }
  QString Text =
      QString("Заметка: «%1»")
          .arg(QString::fromUtf8(Note->Text().data(), static_cast<qsizetype>(Note->Text().size())));
  // The mark is the note's position plus its offset: X 4, Y 7 with Dx 1, Dy 0 gives (5, 7). It is
  // formatted in a string of its own, so a "%1" inside the player's text is not taken for a
  // placeholder.
  if (Note->Mark)
    Text += QString(", отметка (%1, %2)").arg(Note->X + Note->Dx).arg(Note->Y + Note->Dy);
  NoteLabel_->setText(Text);
}

QString TAntInspector::CellViewText(const TCellView& c) {
  if (c.Outside) return "край карты";
  QStringList Lines;
  if (c.OwnHill) Lines << "свой муравейник";
  if (c.EnemyHill) Lines << "чужой муравейник";
  if (c.Food) Lines << "еда";
  if (c.OwnAnt) Lines << "свои";
  if (c.EnemyAnt) Lines << "чужие";
  // Added for every cell inside the map, so an empty one still shows a line, "запах 0/0" when both
  // values are zero.
  Lines << QString("запах %1/%2").arg(c.SmellValue).arg(c.SmellIntensity);
  return Lines.join("\n");
}

// Needs Cell_ to be set and inside the map, which Update checks first. Each row keeps its ant's
// index under UserRole in column 0, where the selection handler reads it.
void TAntInspector::FillAnts(const TGameState& State) {
  const TMapCell& Cell = State.GetCell(*Cell_);
  Filling_ = true;
  AntsView_->clear();
  for (const TAnt* Ant : Cell.Ants()) {
    auto* Item = new QTreeWidgetItem(AntsView_);
    Item->setData(0, Qt::UserRole, Ant->Index());
    Item->setText(0, QString::number(Ant->Index()));
    // A hill index outside the state's hills is shown as a bare number, since there is no colony
    // to take a name from.
    Item->setText(1, Ant->HillIndex() >= 0 && Ant->HillIndex() < State.HillCount()
                         ? TLegend::ColonyName(State, Ant->HillIndex())
                         : QString::number(Ant->HillIndex()));
    Item->setText(2, Ant->HasFood() ? "да" : "нет");
    // Bitten in the turn counted from 1 as BittenAt + 1, the ant sits out that turn and
    // the eight after it.
    Item->setText(3, Ant->IsActive() ? "—" : QString::number(Ant->BittenAt() + TAnt::kStunTurns));
    // Rebuilding the list loses the selection, so the followed ant's row is selected again.
    if (Ant->Index() == Ant_) AntsView_->setCurrentItem(Item);
  }
  Filling_ = false;
}

void TAntInspector::Update(const TGameState* State, const TLog* Log, const TTimeline* Timeline) {
  View_.reset();
  // This is what follows an ant between turns. An index the state does not hold leaves the cell as
  // it was.
  if (State && Ant_ >= 0 && Ant_ < State->AntCount()) Cell_ = State->GetAnt(Ant_).Position();
  if (!State || !Cell_ || !State->IsInside(*Cell_)) {
    CellLabel_->setText(State ? "Щёлкните клетку карты, чтобы увидеть её и её муравьёв."
                              : QString());
    Filling_ = true;
    AntsView_->clear();
    Filling_ = false;
    AntLabel_->clear();
    ActionLabel_->clear();
    SmellLabel_->clear();
    NoteLabel_->clear();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) ViewTable_->item(r, c)->setText(QString());
    return;
  }
  const TMapCell& Cell = State->GetCell(*Cell_);
  QString Hill = "нет";
  for (int32_t i = 0; i < State->HillCount(); ++i)
    if (State->GetHill(i).Position() == *Cell_) Hill = TLegend::ColonyName(*State, i);
  const TSmell& Smell = Cell.Smell();
  CellLabel_->setText(QString("Клетка (%1, %2): еды %3, запах %4, сила %5, муравейник: %6")
                          .arg(Cell_->X)
                          .arg(Cell_->Y)
                          .arg(Cell.Food())
                          .arg(Smell.Value())
                          .arg(Smell.Intensity(State->Timer().Turn()))
                          .arg(Hill));
  FillAnts(*State);

  // Ant_ keeps an index that is out of range, so the ant is followed again once a state contains
  // it. View_ stays empty meanwhile.
  if (Ant_ < 0 || Ant_ >= State->AntCount()) {
    AntLabel_->setText(Cell.AntCount() ? "Выберите муравья в списке." : QString());
    ActionLabel_->clear();
    SmellLabel_->clear();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) ViewTable_->item(r, c)->setText(QString());
    return;
  }
  const TAnt& Ant = State->GetAnt(Ant_);
  TAntView View{};
  BuildAntView(*State, Ant, View);
  View_ = View;
  AntLabel_->setText(QString("Муравей %1 видит (он в середине):").arg(Ant_));
  // The view is stored column by column, the table is addressed by row and column. For dx 1, dy -1
  // the index is 2 * 3 + 0 = 6 and the text goes to row 0, column 2; the ant itself is index 4, in
  // the middle.
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      ViewTable_->item(dy + 1, dx + 1)
          ->setText(CellViewText(View.Cells[static_cast<size_t>((dx + 1) * 3 + (dy + 1))]));
  // Defaults that FindLastEvents overwrites when it finds something; they stand when there is no
  // log or no match.
  ActionLabel_->setText("Последнее действие: нет");
  SmellLabel_->setText("Последний запах: нет");
  if (Log && Timeline) FindLastEvents(*Log, *Timeline, State->Timer().Turn());
}

void TAntInspector::FindLastEvents(const TLog& Log, const TTimeline& Timeline, int32_t Turn) {
  const int32_t End = Timeline.Position(Turn);
  const int32_t Begin = Timeline.Position(std::max(0, Turn - kLookBackTurns));
  bool ActionFound = false, SmellFound = false;
  // Runs from the newest event back, so the first match of each sort is the latest one, and stops
  // once both are found. At turn 250 it goes back to the position of turn 150, at turn 30 to that
  // of turn 0.
  for (int32_t i = End - 1; i >= Begin && !(ActionFound && SmellFound); --i) {
    const TGameEvent* Event = Log.GetEvent(i);
    const auto* AntEvent = dynamic_cast<const TAntEvent*>(Event);
    if (!AntEvent || AntEvent->AntIndex() != Ant_) continue;
    const QString When = QString("ход %1").arg(Timeline.TurnOf(i));
    // A smell mark is tracked apart from actions, so it does not hide the move, bite or food
    // action before it.
    if (Event->Kind() == TEventKind::Smell) {
      if (SmellFound) continue;
      SmellFound = true;
      SmellLabel_->setText(QString("Последний запах: %1, значение %2")
                               .arg(When)
                               .arg(static_cast<const TSmellEvent*>(Event)->SmellValue()));
      continue;
    }
    if (ActionFound) continue;
    ActionFound = true;
    QString What;
    switch (Event->Kind()) {
      case TEventKind::Move: {
        const auto* Move = static_cast<const TDirectionedEvent*>(Event);
        What = "шаг " + Direction(Move->Dx(), Move->Dy());
        break;
      }
      case TEventKind::Bite: {
        const auto* Bite = static_cast<const TDirectionedEvent*>(Event);
        What = "укус " + Direction(Bite->Dx(), Bite->Dy());
        break;
      }
      case TEventKind::Get:
        What = "взять еду";
        break;
      // Every remaining kind of ant event is worded as putting food down, so a new kind needs its
      // own case above.
      default:
        What = "положить еду";
        break;
    }
    ActionLabel_->setText(QString("Последнее действие: %1, %2").arg(When, What));
  }
}

}  // namespace zv
