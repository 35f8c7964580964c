/*
 * Shows one colony's smell over the world view and builds the menu that chooses the colony. A
 * choice sets the overlay's hill; each paint then replays the log into a private mirror up to the
 * view's turn, makes a layer from the owners found there and draws it. The replay is kept between
 * paints: going forward applies just the new events, going back resumes from a stored copy or from
 * the beginning. A layer is made only when mirror and view are on the same turn.
 */
#include "app/SmellMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QPainter>

#include "app/ActionUpdater.h"
#include "draw/SmellLayer.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "sim/SmellOwners.h"
#include "sim/WorldMirror.h"
#include "view/Timeline.h"
#include "view/WorldView.h"

namespace zv {

namespace {

constexpr int32_t kColonies = 4;

}  // namespace

TSmellOverlay::TSmellOverlay(TWorldView* View, std::function<const TLog*()> CurrentLog)
    : QWidget(View), View_(View), CurrentLog_(std::move(CurrentLog)) {
  setObjectName("SmellOverlay");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(View->rect());
  View->installEventFilter(this);
  hide();
}

TSmellOverlay::~TSmellOverlay() = default;

void TSmellOverlay::SetHill(int32_t Hill) {
  Hill_ = Hill;
  setVisible(Hill >= 0);
  if (Hill >= 0) {
    raise();
    // Going from one colony to another leaves the overlay visible, so the repaint has to be asked
    // for.
    update();
  }
}

bool TSmellOverlay::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == View_ && Event->type() == QEvent::Resize) setGeometry(View_->rect());
  return QWidget::eventFilter(Watched, Event);
}

// A copy of the world the owners follow and of the owners, at the end of one turn.
struct TSmellOverlay::TKeyframe {
  int32_t Turn;
  // Index of the first log event not in this copy, where the replay resumes.
  int32_t Applied;
  std::unique_ptr<zv::TKeyframe> World;
  std::vector<int8_t> Owners;
};

void TSmellOverlay::Start(const TLog* Log) {
  Log_ = Log;
  Applied_ = 0;
  Mirror_ = std::make_unique<TWorldMirror>();
  Owners_ = std::make_unique<TSmellOwners>(*Mirror_);
  Keyframes_.clear();
}

void TSmellOverlay::Follow() {
  const TLog* Log = CurrentLog_();
  const int32_t Target = View_->CurrentTurn();
  // The same pointer with fewer events than were applied cannot be the log followed so far, so the
  // replay starts over.
  if (Log != Log_ || !Log || Log->EventCount() < Applied_) Start(Log);
  if (!Log) return;
  if (Mirror_->CurrentTurn() > Target) {
    // The view went back: from the last copy before its turn, else from the beginning.
    while (!Keyframes_.empty() && Keyframes_.back()->Turn > Target) Keyframes_.pop_back();
    // With copies at turns 250, 500 and 750, going from 900 back to 620 drops 750, restores 500
    // and replays the 120 turns after it. A copy of the target turn itself is kept and used.
    if (Keyframes_.empty()) {
      Start(Log);
    } else {
      const TKeyframe& Copy = *Keyframes_.back();
      // The mirror goes first: the owners are restored with the size of its new state.
      Mirror_->Adopt(Copy.World->Build());
      Owners_->Restore(Mirror_->State()->Size(), Copy.Owners);
      Applied_ = Copy.Applied;
    }
  }
  // Whole turns, as the view shows them.
  while (Applied_ < Log->EventCount() && Mirror_->CurrentTurn() < Target) {
    const TGameEvent* Event = Log->GetEvent(Applied_);
    Event->Apply(*Owners_);
    ++Applied_;
    const int32_t Turn = Mirror_->CurrentTurn();
    // The comparison with the last copy keeps the turns ascending, which the search from the back
    // relies on.
    if (Event->Kind() == TEventKind::EndTurn && Mirror_->State() && Turn % Stride_ == 0 &&
        (Keyframes_.empty() || Keyframes_.back()->Turn < Turn)) {
      auto Copy = std::make_unique<TKeyframe>();
      Copy->Turn = Turn;
      Copy->Applied = Applied_;
      Copy->World = std::make_unique<zv::TKeyframe>(*Mirror_->State());
      Copy->Owners = Owners_->Grid();
      Keyframes_.push_back(std::move(Copy));
    }
  }
}

void TSmellOverlay::Refresh() {
  Layer_ = QImage();
  if (Hill_ < 0 || !View_->State()) return;
  Follow();
  if (Owners_ && Mirror_->CurrentTurn() == View_->CurrentTurn())
    Layer_ = SmellLayer(View_->Renderer(), *View_->State(), *Owners_, Hill_);
}

void TSmellOverlay::paintEvent(QPaintEvent*) {
  Refresh();
  if (Layer_.isNull()) return;
  // Where the view puts its buffer: centred, as its paint does.
  const int W = width(), H = height(), IW = Layer_.width(), IH = Layer_.height();
  QPainter Painter(this);
  // A layer 641 wide in a widget 800 wide starts at (800 - 640) / 2 = 80.
  Painter.drawImage((W - (IW - 1)) / 2, (H - (IH - 1)) / 2, Layer_);
}

TSmellOverlay* AddSmellMenu(QMenu* Menu, TActionUpdater& Updater,
                            std::function<const TLog*()> CurrentLog, TWorldView* View) {
  if (!View->DebugMode()) return nullptr;
  auto* Overlay = new TSmellOverlay(View, CurrentLog);
  QMenu* Smells = Menu->addMenu("Запахи");
  Smells->setObjectName("SmellMenu");
  auto* Group = new QActionGroup(Smells);
  // Holds its pointers by value, since the actions run it after this function has returned.
  const auto Choose = [View, Overlay](int32_t Hill) {
    // One colony replaces the drawing of all smells by its own layer.
    View->SetDebugMode(Hill < 0);
    View->Redisplay();
    Overlay->SetHill(Hill);
  };
  auto* All = new QAction("Все колонии", Smells);
  All->setObjectName("SmellAllAction");
  All->setCheckable(true);
  All->setChecked(true);
  Group->addAction(All);
  Smells->addAction(All);
  Updater.Bind(All, [Choose] { Choose(-1); });
  for (int32_t Hill = 0; Hill < kColonies; ++Hill) {
    auto* Colony = new QAction(QString("Колония %1").arg(Hill + 1), Smells);
    Colony->setObjectName(QString("SmellColony%1Action").arg(Hill + 1));
    Colony->setCheckable(true);
    Group->addAction(Colony);
    Smells->addAction(Colony);
    Updater.Add([Colony, View, Hill] {
      // With two hills the actions for Hill 0 and 1 are enabled; without a world, none.
      Colony->setEnabled(View->State() && View->State()->HillCount() > Hill);
    });
    Updater.Bind(Colony, [Choose, Hill] { Choose(Hill); });
  }
  Updater.UpdateNow();
  return Overlay;
}

}  // namespace zv
