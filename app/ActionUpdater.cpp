#include "app/ActionUpdater.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QSignalBlocker>
#include <QThread>

namespace zv {

TActionUpdater::TActionUpdater() {
  QAbstractEventDispatcher* Dispatcher =
      QAbstractEventDispatcher::instance(QThread::currentThread());
  if (Dispatcher)
    Connection_ = QObject::connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                   [this] { UpdateNow(); });
}

TActionUpdater::~TActionUpdater() {
  QObject::disconnect(Connection_);
  for (const QMetaObject::Connection& Binding : Bindings_) QObject::disconnect(Binding);
}

void TActionUpdater::Add(THandler Handler) {
  Handlers_.push_back(std::move(Handler));
}

void TActionUpdater::UpdateNow() {
  // A handler that opens a message box would spin a nested loop, which is about to
  // block as well; the rules must not run inside themselves.
  if (Running_) return;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } Guard{Running_};
  Running_ = true;
  for (const THandler& Handler : Handlers_) Handler();
}

void TActionUpdater::Bind(QAction* Action, THandler Execute) {
  Bindings_.push_back(
      QObject::connect(Action, &QAction::triggered, Action,
                       [this, Action, Execute = std::move(Execute)] { Run(*Action, Execute); }));
}

void TActionUpdater::Run(QAction& Action, const THandler& Execute) {
  // Qt only looks at the enabled state that the last idle cycle left; several key strokes
  // may arrive before the next one.
  UpdateNow();
  if (!Action.isEnabled()) {
    // Qt has toggled the check mark already; a disabled action must not.
    if (Action.isCheckable()) {
      const QSignalBlocker Quiet(&Action);
      Action.setChecked(!Action.isChecked());
    }
    return;
  }
  Execute();
}

}  // namespace zv
