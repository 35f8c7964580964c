// TTurnIndex: where the turns of a game log end, the one reading of a log's turns that
// the window's timeline, the pictures, the page and the standings all share. A turn ends
// at its end-of-turn event; the set-up is every event before the first end (of a turn or
// of the game). The end-of-game event ends no turn of its own, and nothing after it
// belongs to any turn. No Qt.
#pragma once

#include <cstdint>
#include <vector>

namespace zv {

class TLog;

class TTurnIndex {
 public:
  // Scans what Log holds now. Log is not owned and must outlive the index; it may still
  // be growing on another thread (Scan takes in what has been published since).
  explicit TTurnIndex(const TLog& Log);

  // Looks at the events published since the last scan for ends of turns and the end of
  // the game. Cheap when nothing is new; does nothing once the end of the game is found.
  void Scan();

  // The complete turns found: the end-of-turn events, the end of the game not counted.
  int32_t CompleteTurns() const { return static_cast<int32_t>(Ends_.size()); }
  // Whether the end-of-game event has been found.
  bool HasGameEnd() const { return GameEnd_ >= 0; }
  // Whether the set-up is known to be complete: an end of turn or of the game was found.
  bool HasTurns() const { return !Ends_.empty() || GameEnd_ >= 0; }
  // The number of events to apply for the world at Turn (0 .. CompleteTurns()): just past
  // the Turn-th end of turn; for 0 the events before the first end, or every event
  // scanned in a log with no end at all (a log cut short in its set-up is all set-up).
  // Raises Exception "В логе только 3 полных хода." for any other Turn.
  int32_t EventsUpTo(int32_t Turn) const;
  // The events of the whole game: up to and with the end-of-game event, or every event
  // scanned when there is none.
  int32_t EventsToEnd() const { return GameEnd_ >= 0 ? GameEnd_ + 1 : Scanned_; }
  // The index just past the end-of-game event; -1 when there is none.
  int32_t GameEndPosition() const { return GameEnd_ >= 0 ? GameEnd_ + 1 : -1; }
  // The events examined so far (those after the end of the game included).
  int32_t Scanned() const { return Scanned_; }
  // The turn (counted from 1) in which the event at EventIndex happened: 0 for the
  // set-up, CompleteTurns() + 1 for an event after the last complete turn.
  int32_t TurnOf(int32_t EventIndex) const;

 private:
  const TLog& Log_;
  int32_t Scanned_ = 0;        // events examined by Scan
  std::vector<int32_t> Ends_;  // the index of each turn's end-of-turn event
  int32_t GameEnd_ = -1;       // the index of the end-of-game event
};

}  // namespace zv
