#include "app/ActionUpdater.h"

#include <QAbstractEventDispatcher>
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

}  // namespace zv
