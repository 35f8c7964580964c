// TLogReader: replays a game log to its listeners one complete turn per tick of a UI
// timer. It follows a log that the game thread is still writing and only ever applies
// whole turns, so the listeners see the world as it was at the end of a turn.
#pragma once

#include <QTimer>

#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "log/GameListener.h"
#include "log/Log.h"

namespace zv {

class TLogReader {
 public:
  // Reads Log, which is not owned and must outlive the reader. The timer is created
  // stopped with an interval of 100 ms; no listeners. Runs on the UI thread, which
  // needs a QCoreApplication for the timer to tick.
  explicit TLogReader(const TLog& Log);
  // Drops the listener references and stops the timer; neither the log nor the listeners
  // are touched.
  ~TLogReader();
  TLogReader(const TLogReader&) = delete;
  TLogReader& operator=(const TLogReader&) = delete;

  // Appends Listener, not owned, unless it is already registered. Listeners are called
  // in registration order and must outlive the reader (or its last step).
  void AddListener(IGameListener* Listener);
  // The timer's interval in milliseconds; a negative value raises ERangeError and changes
  // nothing.
  void SetInterval(int32_t Milliseconds);
  int32_t Interval() const { return Timer_.interval(); }
  // Rewinds to the first event and starts the timer. The listeners are not reset.
  void Start();
  // Starts the timer again where the replay stopped.
  void Resume() { Timer_.start(); }
  // Stops the timer.
  void Pause() { Timer_.stop(); }
  bool IsRunning() const { return Timer_.isActive(); }

  // One replay step: applies the next complete turn of the log (from the event after the
  // previous end-of-turn event up to and including the next one), each event to every
  // listener in order before the next event, or nothing if that turn is not complete yet.
  // A step called while another is running (from inside a listener) returns at once.
  // An error of a listener ends the step and reaches the caller: the failing event counts
  // as applied (later listeners miss it), and the next step applies the rest of that turn.
  void Step();

  // Where an error of a listener goes when the step was called by the timer: the timer's
  // tick must not let it reach the Qt event loop, so it is caught there and handed to this
  // hook, which the main window sets to show the message in a message box. Without a hook
  // the message is written as a Qt warning. The replay goes on with the next tick.
  void SetOnError(std::function<void(const std::exception&)> Hook) { OnError_ = std::move(Hook); }

  // Goes on from the event at EventIndex, which must be 0 or follow an end-of-turn event
  // (a seek: the listeners have been given the world up to there by other means).
  void SetPosition(int32_t EventIndex) {
    Scan_ = EventIndex;
    Apply_ = EventIndex;
  }
  // The most steps one tick of the timer makes (1 and up; 1 by default, as specified for
  // the replay); the tick stops early at a turn that is not complete yet. Values below 1
  // count as 1.
  void SetTurnsPerTick(int32_t Turns) { TurnsPerTick_ = Turns < 1 ? 1 : Turns; }
  int32_t TurnsPerTick() const { return TurnsPerTick_; }
  // Called before the first and after the last step of every tick (After also when a
  // step failed), with the number of turns the tick applied: the main window draws the
  // frame and refreshes what follows the replay once per tick.
  void SetTickHooks(std::function<void()> Before, std::function<void(int32_t Turns)> After) {
    BeforeTick_ = std::move(Before);
    AfterTick_ = std::move(After);
  }

  // The index of the next event to examine for the end of the current turn, and of the
  // next event to apply.
  int32_t ScanPosition() const { return Scan_; }
  int32_t ApplyPosition() const { return Apply_; }

 private:
  void ReplayTimerTick(const QTimer* Sender);
  // Runs Body; an error goes to the error hook instead of the event loop.
  template <typename TBody>
  void Guarded(TBody&& Body);

  int32_t Scan_ = 0;
  int32_t Apply_ = 0;
  const TLog& Log_;
  QTimer Timer_;
  std::vector<IGameListener*> Listeners_;
  bool Busy_ = false;
  std::function<void(const std::exception&)> OnError_;
  int32_t TurnsPerTick_ = 1;
  std::function<void()> BeforeTick_;
  std::function<void(int32_t)> AfterTick_;
};

}  // namespace zv
