#include "view/LogReader.h"

#include <QtGlobal>

#include <algorithm>

#include "base/Assert.h"
#include "base/ZuviranException.h"

namespace zv {

TLogReader::TLogReader(const TLog& Log) : Log_(Log) {
  QObject::connect(&Timer_, &QTimer::timeout, [this] { ReplayTimerTick(&Timer_); });
  SetInterval(100);
}

TLogReader::~TLogReader() {
  Listeners_.clear();
  Timer_.stop();
}

void TLogReader::AddListener(IGameListener* Listener) {
  if (std::find(Listeners_.begin(), Listeners_.end(), Listener) == Listeners_.end())
    Listeners_.push_back(Listener);
}

void TLogReader::SetInterval(int32_t Milliseconds) {
  if (Milliseconds < 0) throw ERangeError();
  Timer_.setInterval(Milliseconds);
}

void TLogReader::Start() {
  Scan_ = 0;
  Apply_ = 0;
  Timer_.start();
}

void TLogReader::Step() {
  if (Busy_) return;
  Busy_ = true;
  // Cleared on every way out, the error of a listener included.
  struct TBusyGuard {
    bool& Flag;
    ~TBusyGuard() { Flag = false; }
  } Guard{Busy_};

  // The count is read anew each time: the game thread may be appending meanwhile, and an
  // event it has published can always be fetched. Whether the scan found the end of the
  // turn is kept from the scan itself: asking the count again afterwards could see an
  // event appended meanwhile and apply the turn before its end has been examined.
  bool TurnComplete = false;
  while (Scan_ < Log_.EventCount()) {
    if (Log_.GetEvent(Scan_)->IsEndTurn()) {
      TurnComplete = true;
      break;
    }
    ++Scan_;
  }
  if (!TurnComplete) return;  // the turn is still being written

  while (Apply_ <= Scan_) {
    const TGameEvent* Event = Log_.GetEvent(Apply_);
    // Counted as applied before the listeners see it, so that a failing listener does not
    // make the next step apply the same event again.
    ++Apply_;
    // By index: a listener may register another one while it is being called.
    for (size_t k = 0; k < Listeners_.size(); ++k) Event->Apply(*Listeners_[k]);
  }
  ++Scan_;
}

template <typename TBody>
void TLogReader::Guarded(TBody&& Body) {
  try {
    Body();
  } catch (const std::exception& e) {
    if (OnError_)
      OnError_(e);
    else
      qWarning("%s", e.what());
  } catch (...) {
    const Exception Unknown("Неизвестная ошибка при воспроизведении лога");
    if (OnError_)
      OnError_(Unknown);
    else
      qWarning("%s", Unknown.what());
  }
}

void TLogReader::ReplayTimerTick(const QTimer* Sender) {
  // A tick arriving while a step is inside a listener (the modal dialog at the end of
  // the game) does nothing at all, hooks included.
  if (Busy_) return;
  int32_t Turns = 0;
  Guarded([&] {
    ZV_ASSERT(Sender == &Timer_);
    if (BeforeTick_) BeforeTick_();
    for (int32_t i = 0; i < TurnsPerTick_; ++i) {
      const int32_t Before = Apply_;
      Step();
      if (Apply_ == Before) break;  // the next turn is not complete yet
      ++Turns;
      if (!Timer_.isActive()) break;  // paused from inside a listener
    }
  });
  if (AfterTick_) Guarded([&] { AfterTick_(Turns); });
}

}  // namespace zv
