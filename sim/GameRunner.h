// TGameRunner: the one way a set-up game is played to its end on the calling thread and
// saved, for the window's game thread, play (and so every tournament and match game) and
// a rerun of a logged game. It removes the old sidecar before the game begins, plays
// turns until the game is over, stopped or at its last wanted turn, keeps why it stopped
// early, and writes the log and its sidecar with that stop recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zv {

class TGame;

struct TGameRunOptions {
  // Where the log and its sidecar go; empty: the game writes and removes no file.
  std::string LogPath;
  // The last turn to play (from 1); 0: up to the game's end.
  int32_t LastTurn = 0;
  // Asked between turns, on the game's thread: true stops the game there. May be empty.
  std::function<bool()> StopAsked;
};

// What a run reports once it is done.
struct TGameRunOutcome {
  // Why the game stopped before its end, in the wording of ErrorText (a player that ended
  // the thread: its UnwindError); empty when nothing stopped it.
  std::string Error;
  // A player ended the game's thread inside its call: TGame::UnwindError; else empty.
  std::string UnwindError;
  // A stop (TGame::Interrupt, its stop flag, StopAsked) cut the game short: its turn in
  // progress abandoned, or turns left unplayed.
  bool Stopped = false;
};

class TGameRunner {
 public:
  // Game must be set up (options and players, loaded through the host or in process)
  // and must outlive the runner; its players stay its own.
  TGameRunner(TGame& Game, TGameRunOptions Options);

  // Removes the sidecar of an old log at LogPath (one that cannot be removed does not
  // stop the game: saving the new one fails and says why), then Start, then turns until
  // the game is over, stopped, or LastTurn played. An error of the game ends the turns
  // and is kept in Outcome(); nothing else escapes but a player's pthread_exit: its
  // unwinding cannot be stopped, so Outcome() is filled, Unwinding runs (on this thread,
  // while it unwinds: the last chance to save the log) and the unwinding goes on.
  void Play(const std::function<void()>& Unwinding = {});

  // Once Play is done: records the error that stopped the game in the sidecar, then
  // writes the log and its sidecar to LogPath (TGame::SaveLog). Nothing for a game that
  // built no world, or without LogPath. Raises the log's error, or the sidecar's.
  void Save();

  const TGameRunOutcome& Outcome() const { return Outcome_; }
  TGame& Game() const { return Game_; }

 private:
  TGame& Game_;
  TGameRunOptions Options_;
  TGameRunOutcome Outcome_;
};

}  // namespace zv
