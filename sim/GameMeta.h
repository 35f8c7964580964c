// The sidecar of a game's log, <log>.meta: what the log cannot hold, as JSON Lines. The
// first line names the game ({"format": 1, "players": [{"file", "name"}...], "size",
// "ants", "turns", "map"}); every further line is one object with a "kind": "fault" for
// each failed player call ({"kind": "fault", "turn", "hill", "ant", "cause", "detail"}),
// "note" for each player's note on a move (sim/PlayerNote.h), and whatever kinds later
// versions add. Readers skip the kinds they do not know.
//
// TGameMeta is the live twin of that file: the engine records into it on the game thread
// while the window reads the counts per hill on its own, under the object's lock, as it
// reads the log. Whoever saves a log writes its sidecar beside it (SaveToFile on
// PathFor(log)), and whoever starts a new log removes the old sidecar first (RemoveFor).
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sim/CallFailure.h"
#include "sim/Player.h"
#include "sim/PlayerNote.h"

namespace zv {

// The names of the sidecar's fields and kinds, shared by the writer and the readers.
namespace meta_keys {
inline constexpr const char* kFormat = "format";
inline constexpr const char* kPlayers = "players";
inline constexpr const char* kFile = "file";
inline constexpr const char* kName = "name";
inline constexpr const char* kSize = "size";
inline constexpr const char* kAnts = "ants";
inline constexpr const char* kTurns = "turns";
inline constexpr const char* kMap = "map";
inline constexpr const char* kKind = "kind";
inline constexpr const char* kFault = "fault";
inline constexpr const char* kTurn = "turn";
inline constexpr const char* kHill = "hill";
inline constexpr const char* kAnt = "ant";
inline constexpr const char* kCause = "cause";
inline constexpr const char* kDetail = "detail";
}  // namespace meta_keys

// The format number of the first line.
inline constexpr int kGameMetaFormat = 1;
// The map of a game whose food the fractal initializer placed.
inline constexpr const char* kFractalMap = "fractal";

// The cause whose FailureCauseKey is Key; none for a key this version does not know.
std::optional<TFailureCause> FailureCauseFromKey(const std::string& Key);

// One player of the game as the first line names it.
struct TMetaPlayer {
  std::string File;  // the library's file, as it was given
  std::string Name;  // the text its GetName returned
  bool operator==(const TMetaPlayer&) const = default;
};

// The game a sidecar belongs to: its first line.
struct TMetaGame {
  std::vector<TMetaPlayer> Players;
  int32_t Size = 0;
  int32_t Ants = 0;
  int32_t Turns = 0;
  std::string Map = kFractalMap;
  bool operator==(const TMetaGame&) const = default;
};

// One failed player call.
struct TFaultRecord {
  int32_t Turn = 0;  // the turn being played, counted from 1
  int32_t Hill = 0;  // the seat of the ant's player, from 0
  int32_t Ant = 0;   // the ant's index in the log
  TFailureCause Cause = TFailureCause::Fault;
  std::string Detail;  // the signal's name or the message
  bool operator==(const TFaultRecord&) const = default;
};

// One field of a line of another kind: an integer, a text or a truth value.
struct TMetaField {
  std::string Key;
  std::variant<int64_t, std::string, bool> Value;
};

// What one seat's player has done wrong so far, and what it used.
struct TSeatFailures {
  std::array<int32_t, kFailureCauseCount> Counts{};  // failed calls, by cause
  bool Disqualified = false;  // a call failed because the player was out of the game
  int64_t CpuMs = 0;
  int64_t PeakKb = 0;
  std::optional<TFaultRecord> First;  // its first failed call
  int32_t Count(TFailureCause Cause) const { return Counts[static_cast<size_t>(Cause)]; }
  // Every failed call, whatever its cause.
  int64_t Total() const;
};

class TGameMeta {
 public:
  TGameMeta() = default;
  TGameMeta(const TGameMeta&) = delete;
  TGameMeta& operator=(const TGameMeta&) = delete;

  // <LogPath>.meta.
  static std::string PathFor(const std::string& LogPath);
  // Removes <LogPath>.meta if it exists, so a new log never meets an old sidecar. Raises
  // EInOutError when it exists and cannot be removed.
  static void RemoveFor(const std::string& LogPath);

  // Sets the first line; the seats of the counts are those of Game.Players.
  void SetGame(TMetaGame Game);
  TMetaGame Game() const;

  // Records a failed call and counts it for its hill (a hill not yet known is added).
  void AddFault(const TFaultRecord& Fault);
  // Records a player's note on a move, a line of kind "note" of its turn.
  void AddNote(const TNote& Note);
  // Records the notes of one turn at once (the engine gathers a turn's notes), after
  // the lines added so far; Notes is left empty.
  void AddNotes(std::vector<TNote>&& Notes);
  // Adds a line {"kind": Kind, fields...} of a kind this module does not interpret; Turn,
  // when given, is the turn it belongs to (see DropTurn).
  void AddLine(const std::string& Kind, std::vector<TMetaField> Fields,
               std::optional<int32_t> Turn = std::nullopt);
  // What the player of Hill has used so far.
  void SetUsage(int32_t Hill, const TPlayerUsage& Usage);
  // Forgets every line of turn Turn and its counts: a turn abandoned by a stop is not
  // part of the game.
  void DropTurn(int32_t Turn);

  // Copies, safe from any thread while the game records.
  std::vector<TSeatFailures> Seats() const;
  // The failed calls of each seat (Total), in seat order.
  std::vector<int64_t> FailureTotals() const;
  // The failed calls of each seat at turn Turn: in the turns 1 .. Turn, so those the
  // world after Turn complete turns has seen.
  std::vector<int64_t> FailureTotalsAt(int32_t Turn) const;
  std::vector<TFaultRecord> Faults() const;
  // The notes added since Cursor (a count of lines kept by the caller, 0 at first), and
  // Cursor moved past them: a reader on another thread follows the notes as the game
  // adds them. After DropTurn removed lines a Cursor past the end starts again from 0.
  std::vector<TNote> NotesSince(size_t& Cursor) const;

  // The sidecar's text: the first line, then the other lines in the order they were
  // added (a turn's notes, handed over at once, after the lines added before them), each
  // ended by LF. Texts that are not valid UTF-8 have their bad bytes
  // replaced by U+FFFD.
  std::string ToText() const;
  // Writes ToText to FileName. Raises Exception "Не удалось записать файл \"%s\". %s".
  void SaveToFile(const std::string& FileName) const;

 private:
  struct TOtherLine {
    std::string Kind;
    std::vector<TMetaField> Fields;
    std::optional<int32_t> Turn;
  };
  TSeatFailures& Seat_(int32_t Hill);
  void Count_(const TFaultRecord& Fault);

  mutable std::mutex Mutex_;
  TMetaGame Game_;
  std::vector<std::variant<TFaultRecord, TOtherLine>> Lines_;
  // Notes, kept apart from the lines in batches (one per turn from the engine): Position
  // is the count of lines added before the batch, so the file keeps the order of adding.
  struct TNoteBatch {
    size_t Position;
    std::vector<TNote> Notes;
  };
  std::vector<TNoteBatch> NoteBatches_;
  size_t NoteCount_ = 0;
  std::vector<TSeatFailures> Seats_;
  std::vector<std::vector<int32_t>> FaultTurns_;  // per seat, the turn of each failure, sorted
};

}  // namespace zv
