#include "sim/GameRunner.h"

#include <cxxabi.h>

#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "sim/Game.h"
#include "sim/GameMeta.h"
#include "sim/PlayerFailure.h"

namespace zv {

TGameRunner::TGameRunner(TGame& Game, TGameRunOptions Options)
    : Game_(Game), Options_(std::move(Options)) {}

ZV_CATCHES_FORCED_UNWIND
void TGameRunner::Play(const std::function<void()>& Unwinding) {
  try {
    if (!Options_.LogPath.empty()) {
      // A new log never meets the sidecar of an old one; one that cannot be removed does
      // not stop the game, since saving the new one at the end fails and says why.
      try {
        TGameMeta::RemoveFor(Options_.LogPath);
      } catch (const EInOutError&) {
      }
    }
    Game_.Start();
    while (!Game_.IsOver() && !Game_.Stopped() &&
           (Options_.LastTurn == 0 || Game_.CurrentTurn() < Options_.LastTurn) &&
           !(Options_.StopAsked && Options_.StopAsked()))
      Game_.DoTurn();
  } catch (const abi::__forced_unwind&) {
    Outcome_.UnwindError = Game_.UnwindError();
    Outcome_.Error = Outcome_.UnwindError;
    if (Unwinding) Unwinding();
    throw;
  } catch (const std::exception& e) {
    Outcome_.Error = ErrorText(e);
  } catch (...) {
    Outcome_.Error = "Неизвестная ошибка";
  }
  // A signal that came after the last turn was complete stops nothing.
  Outcome_.Stopped = Game_.Stopped() && (Game_.Abandoned() || !Game_.IsOver());
}

void TGameRunner::Save() {
  if (Options_.LogPath.empty() || !Game_.State()) return;
  // Also after an error: the log up to the failure is what shows why it stopped, and
  // the sidecar tells why it ends early, for every page and table made of it.
  if (!Outcome_.Error.empty()) Game_.RecordStop(Outcome_.Error);
  Game_.SaveLog(Options_.LogPath);
}

}  // namespace zv
