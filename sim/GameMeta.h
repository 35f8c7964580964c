// The sidecar of a game's log, <log>.meta (sim/MetaFormat.h describes the file).
//
// TGameMeta is the live twin of that file: the engine records into it on the game thread
// while the window reads the counts per hill on its own, under the object's lock, as it
// reads the log. Whoever saves a log writes its sidecar beside it (SaveToFile on
// PathFor(log)), and whoever starts a new log removes the old sidecar first (RemoveFor).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/CallFailure.h"
#include "sim/MetaFormat.h"
#include "sim/Player.h"
#include "sim/PlayerNote.h"
#include "sim/SeatFailures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv {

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

// One field of a line of another kind: an integer, a text or a truth value.
struct TMetaField {
  std::string Key;
  std::variant<int64_t, std::string, bool> Value;
};

// Where the sidecar's text goes as it is made (GameMeta.cpp).
class TMetaSink;

class TGameMeta {
 public:
  TGameMeta() = default;
  TGameMeta(const TGameMeta&) = delete;
  TGameMeta& operator=(const TGameMeta&) = delete;

  // <LogPath>.meta, the sidecar's plain name.
  static std::string PathFor(const std::string& LogPath);
  // Where a game saved as LogPath keeps its sidecar: compressed beside the log,
  // <LogPath>.meta.gz, and for a compressed log <name>.gz, <name>.meta.gz (as a
  // tournament keeps its games).
  static std::string SavedPathFor(const std::string& LogPath);
  // Every name the sidecar of a log that is read may have, in the order readers look:
  // PathFor(LogPath), the same with ".gz", and for a compressed log <name>.gz the same two
  // of <name> (a tournament compresses a finished game's log and its sidecar each on its
  // own).
  static std::vector<std::string> PathsFor(const std::string& LogPath);
  // The first of PathsFor(LogPath) that exists; empty when none exists.
  static std::string FoundFor(const std::string& LogPath);
  // Removes every one of PathsFor(LogPath) that exists, so a new log never meets an old
  // sidecar. Raises EInOutError when one exists and cannot be removed.
  static void RemoveFor(const std::string& LogPath);

  // Sets the first line; the seats of the counts are those of Game.Players.
  void SetGame(TMetaGame Game);
  TMetaGame Game() const;

  // Records a failed call and counts it for its hill (a hill not yet known is added).
  void AddFault(const TFaultRecord& Fault);
  // Records a player's note on a move, a line of kind "note" of its turn.
  void AddNote(const TNote& Note);
  // Records several notes at once, after the lines added so far (and after the notes
  // taken and not yet closed, which this closes); Notes is left empty, its capacity kept.
  void AddNotes(std::vector<TNote>&& Notes);
  // The engine's way, after every move: checks the player's Record as CheckNote does
  // (sim/PlayerNote.h) for ant Ant of hill Hill standing at (X, Y) on a map of side
  // MapSize, and takes what it says as that ant's note in turn Turn, to be recorded by
  // the next CloseNotes. False when it says nothing, or, with Error set to the reason,
  // for a bad record.
  bool TakeNote(const TAntNote& Record, int32_t Turn, int32_t Hill, int32_t Ant, int32_t X,
                int32_t Y, int32_t MapSize, std::string& Error);
  // Records the notes taken since the last close, after the lines added so far, as the
  // engine does at the end of each turn; readers see them from then on.
  //
  // The notes are added on one thread, the game's (AddNote, AddNotes, TakeNote,
  // CloseNotes, DropTurn); taking one takes no lock.
  void CloseNotes();
  // Adds a line {"kind": Kind, fields...} of a kind this module does not interpret; Turn,
  // when given, is the turn it belongs to (see DropTurn).
  void AddLine(const std::string& Kind, std::vector<TMetaField> Fields,
               std::optional<int32_t> Turn = std::nullopt);
  // Records the error that stopped the game in turn Turn (counted from 1), a line of kind
  // "stop"; kept by DropTurn, since the stop is what abandoned that turn.
  void AddStop(int32_t Turn, const std::string& Error);
  // What the player of Hill has used so far.
  void SetUsage(int32_t Hill, const TPlayerUsage& Usage);
  // Forgets every line of turn Turn and its counts, and its notes, closed or only taken:
  // a turn abandoned by a stop is not part of the game.
  void DropTurn(int32_t Turn);

  // Copies, safe from any thread while the game records.
  std::vector<TSeatFailures> Seats() const;
  // The failed calls of each seat (TSeatFailures::Total), in seat order.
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
  // Writes ToText to FileName, a piece at a time, compressed as gzip when FileName ends
  // with ".gz" (IsGzipName). Raises Exception "Не удалось записать файл \"%s\": %s".
  void SaveToFile(const std::string& FileName) const;

 private:
  struct TOtherLine {
    std::string Kind;
    std::vector<TMetaField> Fields;
    std::optional<int32_t> Turn;
  };
  // A note as kept: a game may keep millions of them, and new memory is dear, so a note
  // of the engine takes 12 bytes: its turn is that of its run in TurnRuns_, its text lies
  // once in TextPool_. A note whose fields do not fit (none on a map of up to 128 cells a
  // side) is kept whole in WideNotes_ instead.
  struct TKeptNote {
    uint32_t Text;  // its offset in TextPool_; for a wide note its index in WideNotes_
    uint16_t Ant;
    uint8_t X, Y;
    int8_t Dx, Dy;
    uint8_t TextSize;
    uint8_t Bits;  // the hill (kHillMask), the colour (from kColourShift), kMarkBit, kWideBit
  };
  static constexpr uint8_t kHillMask = 0x03;
  static constexpr int kColourShift = 2;  // three bits
  static constexpr uint8_t kMarkBit = 0x20;
  static constexpr uint8_t kWideBit = 0x40;
  // The notes from First on, up to the next run, are of turn Turn.
  struct TTurnRun {
    size_t First;
    int32_t Turn;
  };
  // Notes lie in chunks of two mebibytes (a huge page where the system gives them), so
  // that keeping more never moves the others and costs few page faults.
  static constexpr size_t kChunkBytes = size_t{2} << 20;
  static constexpr size_t kChunkNotes = kChunkBytes / sizeof(TKeptNote);
  struct TChunkFree {
    void operator()(TKeptNote* Chunk) const;
  };
  // A text recently put into TextPool_, to find it again without a search: its size and
  // its first and last eight bytes (which hold the whole of a text up to 16 bytes).
  struct TPooledText {
    uint64_t Head = 0;
    uint64_t Tail = 0;
    uint32_t Offset = 0;
    uint8_t Size = 0;    // 0: none
    bool Valid = false;  // found valid UTF-8 in a player's record
  };
  TSeatFailures& Seat_(int32_t Hill);
  void Count_(const TFaultRecord& Fault);
  // Where a text would lie among the texts pooled lately, and whether it lies there.
  struct TRecall {
    TPooledText* Slot = nullptr;
    uint64_t Head = 0;
    uint64_t Tail = 0;
    bool Found = false;
  };
  // Text starts a field of at least eight bytes.
  TRecall Recall_(std::string_view Text);
  // Keeps a note (not yet closed) of these fields; Recalled is Recall_(Text), Valid
  // whether Text was checked as a player's record's is. Whole makes the whole TNote for
  // a note whose fields do not fit.
  template <typename F>
  void Keep_(int32_t Turn, int32_t Hill, int32_t Ant, int32_t X, int32_t Y, bool Mark, int32_t Dx,
             int32_t Dy, int32_t Colour, std::string_view Text, const TRecall& Recalled, bool Valid,
             F&& Whole);
  // Writes into Kept the compact form of a note whose fields fit it, its text of Size
  // bytes at Text.
  static void Compact_(TKeptNote& Kept, uint32_t Text, size_t Size, int32_t Hill, int32_t Ant,
                       int32_t X, int32_t Y, bool Mark, int32_t Dx, int32_t Dy, int32_t Colour) {
    Kept.Text = Text;
    Kept.Ant = static_cast<uint16_t>(Ant);
    Kept.X = static_cast<uint8_t>(X);
    Kept.Y = static_cast<uint8_t>(Y);
    Kept.Dx = static_cast<int8_t>(Dx);
    Kept.Dy = static_cast<int8_t>(Dy);
    Kept.TextSize = static_cast<uint8_t>(Size);
    Kept.Bits = static_cast<uint8_t>(Hill | (Colour << kColourShift) | (Mark ? kMarkBit : 0));
  }
  // The slot among PooledTexts_ of a text of Size bytes and these ends.
  static size_t PooledSlot_(uint64_t Head, uint64_t Tail, size_t Size) {
    return (((Head ^ (Tail << 1)) + Size) * 0x9E3779B97F4A7C15ull) >> 58;
  }
  // TakeNote's whole way, for any record.
  bool TakeAnyNote_(const TAntNote& Record, int32_t Turn, int32_t Hill, int32_t Ant, int32_t X,
                    int32_t Y, int32_t MapSize, std::string& Error);
  // Points NextKept_ at note TakenCount_, in a new chunk when it is past the last.
  void NextChunk_();
  // NextKept_ and RunTurn_ made again after the notes were rewritten.
  void SeekTaken_();
  TKeptNote& KeptAt_(size_t Index) const {
    return NoteChunks_[Index / kChunkNotes][Index % kChunkNotes];
  }
  // The note at Index; Run is the run it lies in, or one before it (0 at first), and
  // is moved on to its own.
  TNote NoteAt_(size_t Index, size_t& Run) const;
  // The turn of the note at Index, Run as for NoteAt_.
  int32_t TurnAt_(size_t Index, size_t& Run) const;
  void Write_(TMetaSink& Sink) const;

  mutable std::mutex Mutex_;
  TMetaGame Game_;
  std::vector<std::variant<TFaultRecord, TOtherLine>> Lines_;
  // Notes, kept apart from the lines in batches (one per turn from the engine): Position
  // is the count of lines added before the batch, End the count of notes up to its last,
  // so the file keeps the order of adding.
  struct TNoteBatch {
    size_t Position;
    size_t End;
  };
  std::vector<TNoteBatch> NoteBatches_;
  // The game thread keeps notes past NoteCount_ without the lock, and changes the
  // vectors and the pool below only under it.
  std::vector<std::unique_ptr<TKeptNote[], TChunkFree>> NoteChunks_;
  size_t NoteCount_ = 0;   // the notes closed
  size_t TakenCount_ = 0;  // and those taken since
  std::vector<TTurnRun> TurnRuns_;
  // Where the next note taken goes, up to the end of its chunk (both null before the
  // first), and the turn of the last run, or kNoRunTurn: the engine's note is kept
  // without a look at the vectors.
  TKeptNote* NextKept_ = nullptr;
  TKeptNote* ChunkEnd_ = nullptr;
  static constexpr int64_t kNoRunTurn = INT64_MIN;
  int64_t RunTurn_ = kNoRunTurn;
  std::vector<TNote> WideNotes_;
  std::string TextPool_;
  std::array<TPooledText, 64> PooledTexts_{};
  std::vector<TSeatFailures> Seats_;
  std::vector<std::vector<int32_t>> FaultTurns_;  // per seat, the turn of each failure, sorted
};

inline bool TGameMeta::TakeNote(const TAntNote& Record, int32_t Turn, int32_t Hill, int32_t Ant,
                                int32_t X, int32_t Y, int32_t MapSize, std::string& Error) {
#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The engine's common note, here where the engine's call sees it: a text of under 16
  // bytes kept lately, and found valid then, in a colour of the kit's, with fields that
  // fit the compact form, in the turn of the last run and with room in the chunk.
  // Anything else takes the whole way, which gives the same note.
  const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Record.Text));
  const auto Zeros =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, _mm_setzero_si128())));
  const uint32_t Size = static_cast<uint32_t>(__builtin_ctz(Zeros | 0x10000));
  // The text's bytes, those from its end on cleared: Recall_'s two words.
  const __m128i Text = _mm_and_si128(
      Bytes, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(Size)),
                            _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
  const auto Head = static_cast<uint64_t>(_mm_cvtsi128_si64(Text));
  const auto Tail = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(Text, Text)));
  const TPooledText& Pooled = PooledTexts_[PooledSlot_(Head, Tail, Size)];
  const bool Mark = NoteMarkStays(Record, X, Y, MapSize);
  const int32_t Dx = Mark ? Record.Dx : 0, Dy = Mark ? Record.Dy : 0;
  const auto U = [](int32_t Value) { return static_cast<uint32_t>(Value); };
  const uint32_t Outside =
      (U(Ant) >> 16) | ((U(X) | U(Y)) >> 8) | ((U(Dx + 128) | U(Dy + 128)) >> 8) | (U(Hill) >> 2);
  if (Size - 1 < 15 && Outside == 0 && Record.Colour < ZV_NOTE_COLOUR_COUNT && Pooled.Valid &&
      Pooled.Size == Size && Pooled.Head == Head && Pooled.Tail == Tail && NextKept_ != ChunkEnd_ &&
      Turn == RunTurn_) [[likely]] {
    ++TakenCount_;
    Compact_(*NextKept_++, Pooled.Offset, Size, Hill, Ant, X, Y, Mark, Dx, Dy, Record.Colour);
    return true;
  }
#endif
  return TakeAnyNote_(Record, Turn, Hill, Ant, X, Y, MapSize, Error);
}

}  // namespace zv
