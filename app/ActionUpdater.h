// TActionUpdater: the enabled rules of a window's actions, evaluated whenever the
// application becomes idle, that is, each time the UI thread's event loop is about to
// wait for new events (nested loops of modal dialogs included).
#pragma once

#include <QMetaObject>
#include <functional>
#include <vector>

namespace zv {

class TActionUpdater {
 public:
  using THandler = std::function<void()>;

  // Starts listening to the event loop of the calling thread, which must be the UI
  // thread of an existing application.
  TActionUpdater();
  // Stops listening; no handler runs after the destructor has begun.
  ~TActionUpdater();
  TActionUpdater(const TActionUpdater&) = delete;
  TActionUpdater& operator=(const TActionUpdater&) = delete;

  // Adds an update handler (for example one that enables an action by its rule); the
  // handlers run in the order added. Whatever a handler refers to must outlive this
  // object, so a window keeps its updater as its last member.
  void Add(THandler Handler);
  // Runs every handler now, as the idle cycle does.
  void UpdateNow();

 private:
  std::vector<THandler> Handlers_;
  QMetaObject::Connection Connection_;
  bool Running_ = false;
};

}  // namespace zv
