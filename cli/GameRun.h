// Plays a set-up game for `play` through its runner (TGameRunner) to its end, its stop by
// SIGINT or SIGTERM, or its error. The game runs on a worker thread of its own, so that a
// player ending its thread (pthread_exit in an in-process call) ends only the game, not
// the command. Where no thread may be started (a process limit), the game runs on the
// calling thread instead: the stop signal then reaches it through the game's stop flag,
// before its next ant step, and a player ending that thread ends the command.
#pragma once

#include <functional>
#include <string>

namespace zv {

class TGameRunner;
class TSignalStop;

// Runner.Play on a worker thread, interrupting the game
// (its turn in progress abandoned) when Stop notes a signal; what the game reports is
// Runner's Outcome. Returns empty on a worker thread; otherwise why not, one Russian
// sentence. Stop must live until this returns. ThreadEnded runs on the calling thread
// when a player ended it while the game played there; the unwinding cannot be stopped,
// so it must end the process itself, the log saved first.
std::string PlayGame(TGameRunner& Runner, TSignalStop& Stop,
                     const std::function<void()>& ThreadEnded);

}  // namespace zv
