// TTimeline: the turns of a game log and the way back to any of them. It reads where each
// turn ends through the log's turn index, walks the log forward with a world of its own and keeps
// copies of that world (keyframes) every K turns, so that the world at any turn can be rebuilt from
// the nearest keyframe before it and the events after it. On the way it records the food
// on every hill after every turn (the food chart's data). K is chosen so that the
// keyframes take less than a fifth of the memory of the log's events. No Qt.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Point.h"
#include "log/Log.h"
#include "log/TurnIndex.h"
#include "sim/WorldMirror.h"

namespace zv {

class TGameState;

// A copy of a mirrored world at the end of one turn, compact: what the replay of later
// events and the drawing read, and nothing of the players' memory (which no log holds).
class TKeyframe {
 public:
  // Copies State, which must be a mirror's (hills that never give birth).
  explicit TKeyframe(const TGameState& State);

  int32_t Turn() const { return Turn_; }
  // The memory the copy holds, in bytes.
  std::size_t Bytes() const;
  // A new world equal to the copied one: the same cells with their food and smells, the
  // same hills, the same ants with their positions, food and bites, in the same order in
  // each cell, and the same turn.
  std::unique_ptr<TGameState> Build() const;

  // The memory a copy of State would hold, in bytes.
  static std::size_t BytesFor(const TGameState& State);

 private:
  struct TCell {
    int32_t Food, SmellValue, SmellStrength, SmellTurn;
  };
  struct TAntCopy {
    int32_t X, Y, Hill, BittenAt;
    bool HasFood;
  };
  struct THillCopy {
    std::string Name;
    TPoint Position;
  };

  int32_t Size_ = 0;
  int32_t Turn_ = 0;
  std::vector<TCell> Cells_;
  std::vector<THillCopy> Hills_;
  std::vector<TAntCopy> Ants_;
  // Every ant's index, cell by cell (x-major, as the state keeps its cells), each cell's
  // ants in their order of arrival: the order decides which ant is shown and bitten.
  std::vector<int32_t> CellOrder_;
};

class TTimeline {
 public:
  // The events a log costs at least, in bytes: its slot and the smallest event object.
  static constexpr std::size_t kBytesPerEvent = 24;
  // The keyframes' share of the log's memory, at most (in percent).
  static constexpr std::size_t kKeyframeShare = 20;
  // The fewest turns between two keyframes.
  static constexpr int32_t kMinStride = 8;

  // Log is not owned and must outlive the timeline; it may still be growing on another
  // thread (only what Scan has found is used).
  explicit TTimeline(const TLog& Log);
  TTimeline(const TTimeline&) = delete;
  TTimeline& operator=(const TTimeline&) = delete;

  // Looks at the events published since the last scan for ends of turns and the end of
  // the game. Cheap when nothing is new.
  void Scan() { Index_.Scan(); }
  // Complete turns found: the end-of-turn events, the end of the game not counted.
  int32_t TurnCount() const { return Index_.CompleteTurns(); }
  // Whether the end-of-game event has been found (it follows the last turn).
  bool HasGameEnd() const { return Index_.HasGameEnd(); }
  // Whether the set-up of the game is complete (an end of turn was found), so that turn
  // 0 can be shown.
  bool HasTurns() const { return Index_.HasTurns(); }
  // The index of the first event not applied for the world at Turn, clamped to 0 ..
  // TurnCount(): TTurnIndex::EventsUpTo. The replay goes on from there.
  int32_t Position(int32_t Turn) const;
  // The turn (counted from 1) in which the event at EventIndex happened: 0 for the
  // set-up, TurnCount() + 1 for an event after the last complete turn.
  int32_t TurnOf(int32_t EventIndex) const { return Index_.TurnOf(EventIndex); }
  // The index just past the end-of-game event; -1 when there is none.
  int32_t GameEndPosition() const { return Index_.GameEndPosition(); }

  // Walks its own world forward up to Turn (at most TurnCount()), keeping keyframes and
  // the food history on the way. Stops early, between two turns, when Cancel is set.
  void IndexTo(int32_t Turn, const std::atomic<bool>* Cancel = nullptr);
  // The last turn indexed; -1 before any.
  int32_t IndexedTurn() const { return IndexedTurn_; }
  // The food on each hill (in hill order) at each indexed turn, from turn 0.
  const std::vector<std::vector<int32_t>>& FoodHistory() const { return Food_; }

  // Makes Mirror's world the world at Turn (0 .. TurnCount()): rebuilt from the nearest
  // keyframe before it, or from the first event, and the events after it. Indexes up to
  // Turn first. Mirror's observer is told what the applied events change, so the caller
  // detaches an observer that would draw. Returns Position(Turn).
  int32_t Restore(TWorldMirror& Mirror, int32_t Turn);

  // The turns between two keyframes now, and the memory the keyframes hold.
  int32_t Stride() const { return Stride_; }
  std::size_t KeyframeCount() const { return Keyframes_.size(); }
  std::size_t KeyframeBytes() const;
  // The least memory the log's events found so far take (kBytesPerEvent each).
  std::size_t LogBytes() const {
    return static_cast<std::size_t>(Index_.Scanned()) * kBytesPerEvent;
  }

 private:
  void KeepKeyframe();
  void RecordFood();

  const TLog& Log_;
  TTurnIndex Index_;
  TWorldMirror Indexer_;       // the timeline's own world
  int32_t IndexPosition_ = 0;  // the next event the indexer applies
  int32_t IndexedTurn_ = -1;
  int32_t Stride_ = kMinStride;
  std::vector<std::unique_ptr<TKeyframe>> Keyframes_;  // by turn, ascending
  std::vector<std::vector<int32_t>> Food_;
};

}  // namespace zv
