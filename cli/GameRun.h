// Plays a set-up game for `play` to its end, its stop by SIGINT or SIGTERM, or its
// error. The game runs on a worker thread of its own, so that a player ending its thread
// (pthread_exit in an in-process call) ends only the game, not the runner. Where no
// thread may be started (a process limit), the game runs on the calling thread instead:
// the stop signal then reaches it through the game's stop flag, before its next ant
// step, and a player ending that thread ends the command.
#pragma once

#include <functional>
#include <string>

namespace zv {

class TGame;
class TSignalStop;

struct TGameRun {
  std::string Error;  // why the game stopped before its end; empty when it did not
  std::string Note;   // empty on a worker thread; otherwise why not, one Russian sentence
};

// Start, then turns until the game is over or stopped (a signal Stop noted: the game is
// interrupted, its turn in progress abandoned). Stop must live until this returns.
// ThreadEnded runs on the calling thread when a player ended it while the game played
// there, with the error naming the player; the unwinding cannot be stopped, so it must
// end the process itself, the log saved first.
TGameRun PlayGame(TGame& Game, TSignalStop& Stop,
                  const std::function<void(const std::string& Error)>& ThreadEnded);

}  // namespace zv
