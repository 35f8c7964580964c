// TActionUpdater: the enabled rules of a window's actions, evaluated whenever the
// application becomes idle, that is, each time the UI thread's event loop is about to
// wait for new events (nested loops of modal dialogs included), and once more right
// before an action bound through it runs.
#pragma once

#include <QMetaObject>
#include <functional>
#include <vector>

class QAction;

namespace zv {

class TActionUpdater {
 public:
  using THandler = std::function<void()>;

  // Starts listening to the event loop of the calling thread, which must be the UI
  // thread of an existing application.
  TActionUpdater();
  // Stops listening and unbinds the actions; no handler runs after the destructor has
  // begun.
  ~TActionUpdater();
  TActionUpdater(const TActionUpdater&) = delete;
  TActionUpdater& operator=(const TActionUpdater&) = delete;

  // Adds an update handler (for example one that enables an action by its rule); the
  // handlers run in the order added. Whatever a handler refers to must outlive this
  // object, so a window keeps its updater as its last member.
  void Add(THandler Handler);
  // Runs every handler now, as the idle cycle does.
  void UpdateNow();
  // Runs Execute whenever Action is triggered (menu, shortcut, bound button), the way an
  // action executes: the update handlers run first, and an action that they leave
  // disabled does nothing (a checkable one keeps its previous check mark). So keys
  // pressed faster than the idle cycle never act on a stale rule. Action must outlive
  // this object or the binding.
  void Bind(QAction* Action, THandler Execute);

 private:
  void Run(QAction& Action, const THandler& Execute);

  std::vector<THandler> Handlers_;
  std::vector<QMetaObject::Connection> Bindings_;
  QMetaObject::Connection Connection_;
  bool Running_ = false;
};

}  // namespace zv
