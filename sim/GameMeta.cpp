/*
 * Keeps a game's sidecar in memory while the game is played and turns it into text or a file on
 * demand. Faults and other lines go into Lines_; notes are kept apart in a compact form, taken one
 * by one through Keep_ and shown to readers only when CloseNotes moves NoteCount_ up to
 * TakenCount_. Batches remember how many lines came before them, and Write_ uses that to weave
 * notes and lines back into the order of adding. Mutex_ guards what readers see, while the adding
 * thread fills note slots past NoteCount_ without it. DropTurn rewrites the notes in place and
 * makes the failure counts again.
 */
#include "sim/GameMeta.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "base/Assert.h"
#include "base/Format.h"
#include "base/SystemError.h"
#include "base/Utf8.h"
#include "base/ZuviranException.h"
#include "log/GzipFile.h"
#include "log/Tokenizer.h"
#include "sim/MetaFormat.h"
#include "sim/MetaJson.h"
#include "sim/NoteLineWriter.h"

namespace zv {

namespace {

namespace keys = meta_keys;
using namespace meta_json;

}  // namespace

// The sidecar's text as it is made: gathered in Text and, when there is a file, written
// out a piece at a time, so a game of millions of notes never needs all of it at once.
class TMetaSink {
 public:
  // Into File, or through Gzip (which writes into File) when given.
  explicit TMetaSink(std::FILE* File = nullptr, TGzipWriter* Gzip = nullptr)
      : File_(File), Gzip_(Gzip) {}
  std::string Text;
  // Writes what has gathered to the file once it is a piece (or anything, with All).
  // Raises EInOutError when the compressed stream cannot be written.
  void Flush(bool All = false) {
    // Without a file nothing is ever written or cleared, so the whole text stays in Text; ToText
    // relies on this.
    if (File_ == nullptr || (!All && Text.size() < kPieceBytes)) return;
    if (Gzip_ != nullptr) {
      Gzip_->Write(Text);
    } else if (!Failed_ && std::fwrite(Text.data(), 1, Text.size(), File_) != Text.size()) {
      // A failed plain write is remembered, not raised, and no further write is tried. errno is
      // copied at once, before another call can change it.
      Failed_ = true;
      Error_ = errno;
    }
    // Cleared after a failure too, so the rest of a large game does not pile up in memory.
    Text.clear();
  }
  bool Failed() const { return Failed_; }
  int Error() const { return Error_; }

 private:
  static constexpr size_t kPieceBytes = size_t{1} << 20;
  std::FILE* File_;
  TGzipWriter* Gzip_;
  bool Failed_ = false;
  int Error_ = 0;
};

std::string TGameMeta::PathFor(const std::string& LogPath) {
  return LogPath + ".meta";
}

std::string TGameMeta::SavedPathFor(const std::string& LogPath) {
  // The plain name is taken first, so saving as "a.log" or as "a.log.gz" gives the same
  // "a.log.meta.gz".
  return PathFor(PlainName(LogPath)) + ".gz";
}

std::vector<std::string> TGameMeta::PathsFor(const std::string& LogPath) {
  // For "a.log.gz" the result is "a.log.gz.meta", "a.log.gz.meta.gz", "a.log.meta",
  // "a.log.meta.gz", in that order; for "a.log" only the two names built on it.
  std::vector<std::string> Logs = {LogPath};
  if (IsGzipName(LogPath)) Logs.push_back(PlainName(LogPath));
  std::vector<std::string> Paths;
  for (const std::string& Log : Logs) {
    Paths.push_back(PathFor(Log));
    Paths.push_back(PathFor(Log) + ".gz");
  }
  return Paths;
}

std::string TGameMeta::FoundFor(const std::string& LogPath) {
  // With an error code given, exists does not throw for a path that cannot be examined; it returns
  // false and the search goes on.
  std::error_code Ignored;
  for (const std::string& Path : PathsFor(LogPath))
    if (std::filesystem::exists(Path, Ignored)) return Path;
  return {};
}

void TGameMeta::RemoveFor(const std::string& LogPath) {
  for (const std::string& Path : PathsFor(LogPath)) {
    std::error_code Error;
    // Removing a file that is not there sets no error, so only a real failure raises. Names
    // handled before the failing one are already gone by then.
    std::filesystem::remove(Path, Error);
    if (Error) {
      throw EInOutError(
          Format("Не удалось удалить старый файл \"%s\": %s", Path, SystemErrorText(Error)));
    }
  }
}

void TGameMeta::SetGame(TMetaGame Game) {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  Game_ = std::move(Game);
  // Seats only grow here: counts of a hill recorded before the game was set are kept.
  if (Seats_.size() < Game_.Players.size()) Seats_.resize(Game_.Players.size());
}

TMetaGame TGameMeta::Game() const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  return Game_;
}

// Mutex_ must be held by the caller. A negative hill falls to seat 0, and a hill past the end adds
// the seats up to it: hill 3 with two seats makes four. The reference lasts only until Seats_
// grows again.
TSeatFailures& TGameMeta::Seat_(int32_t Hill) {
  const auto Index = static_cast<size_t>(std::max(Hill, 0));
  if (Seats_.size() <= Index) Seats_.resize(Index + 1);
  return Seats_[Index];
}

// Called with Mutex_ held, both for a new fault and when DropTurn counts the remaining ones again.
void TGameMeta::Count_(const TFaultRecord& Fault) {
  Seat_(Fault.Hill).Add(Fault);
  // The refusals to a disqualified player are not its failures (TSeatFailures::Total).
  if (!CountsAsFailure(Fault.Cause)) return;
  const auto Index = static_cast<size_t>(std::max(Fault.Hill, 0));
  if (FaultTurns_.size() <= Index) FaultTurns_.resize(Index + 1);
  std::vector<int32_t>& Turns = FaultTurns_[Index];
  // The turns come in order as a game records them; a file out of order still works.
  Turns.insert(std::upper_bound(Turns.begin(), Turns.end(), Fault.Turn), Fault.Turn);
}

void TGameMeta::AddFault(const TFaultRecord& Fault) {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  Count_(Fault);
  Lines_.emplace_back(Fault);
}

void TGameMeta::TChunkFree::operator()(TKeptNote* Chunk) const {
  // Pairs with both ways a chunk is obtained, posix_memalign and malloc; the default delete[]
  // would not.
  std::free(Chunk);
}

void TGameMeta::NextChunk_() {
  // After DropTurn the chunk that follows may be there already.
  const size_t Chunk = TakenCount_ / kChunkNotes;
  if (Chunk == NoteChunks_.size()) {
    void* Memory = nullptr;
#ifdef __linux__
    // Aligned to its own size, so one huge page can cover the chunk. The advice below is a hint,
    // and its result is not needed.
    if (posix_memalign(&Memory, kChunkBytes, kChunkBytes) != 0) throw std::bad_alloc();
    // A game of millions of notes otherwise spends much of their cost in page faults.
    madvise(Memory, kChunkBytes, MADV_HUGEPAGE);
#else
    Memory = std::malloc(kChunkBytes);
    if (Memory == nullptr) throw std::bad_alloc();
#endif
    std::unique_ptr<TKeptNote[], TChunkFree> Owned(static_cast<TKeptNote*>(Memory));
    // Only the push needs the lock, since it may move the array of chunk pointers that readers
    // index. The memory is obtained before it, so readers do not wait for that.
    const std::lock_guard<std::mutex> Lock(Mutex_);
    NoteChunks_.push_back(std::move(Owned));
  }
  // After DropTurn this may point into the middle of a chunk.
  NextKept_ = &KeptAt_(TakenCount_);
  ChunkEnd_ = NoteChunks_[Chunk].get() + kChunkNotes;
}

void TGameMeta::SeekTaken_() {
  // Two equal pointers mean no room, so if no chunk is left for the next note, Keep_ calls
  // NextChunk_ by itself.
  NextKept_ = ChunkEnd_ = nullptr;
  // DropTurn holds Mutex_ here, and NextChunk_ locks it when it adds a chunk. The test admits only
  // a count that falls in an existing chunk, so that branch is not reached and the thread does not
  // lock the mutex twice.
  if (TakenCount_ < NoteChunks_.size() * kChunkNotes) NextChunk_();
  // RunTurn_ is wider than a turn, so kNoRunTurn equals no turn and the first note after an empty
  // state opens a run.
  RunTurn_ = TurnRuns_.empty() ? kNoRunTurn : TurnRuns_.back().Turn;
}

// Runs on the adding thread alone, so it may read the vectors and the pool without the lock and
// takes it only to change them. The slot it fills lies past NoteCount_, where readers do not look
// until CloseNotes.
template <typename F>
void TGameMeta::Keep_(int32_t Turn, int32_t Hill, int32_t Ant, int32_t X, int32_t Y, bool Mark,
                      int32_t Dx, int32_t Dy, int32_t Colour, std::string_view Text,
                      const TRecall& Recalled, bool Valid, F&& Whole) {
  if (NextKept_ == ChunkEnd_) [[unlikely]]
    NextChunk_();
  if (Turn != RunTurn_) [[unlikely]] {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    // A run starts at the index this note is about to get. Three notes of turn 5 and then one of
    // turn 6 give {0, 5}, {3, 6}.
    TurnRuns_.push_back({TakenCount_, Turn});
    RunTurn_ = Turn;
  }
  // A wide note uses up a slot as well, so run starts and batch ends count all notes alike.
  TKeptNote& Place = *NextKept_++;
  ++TakenCount_;
  // Each field in its range, as unsigned numbers with no bits above it: one test.
  const auto U = [](int32_t Value) { return static_cast<uint32_t>(Value); };
  // Adding 128 moves the signed range to 0..255: -128 becomes 0 and 127 becomes 255, which leave
  // nothing after the shift, while 128 becomes 256 and leaves 1. A negative Ant, X, Y, Hill or
  // Colour turns into a huge unsigned number and fails as well.
  const uint32_t Outside = (U(Ant) >> 16) | (U(X) >> 8) | (U(Y) >> 8) | ((U(Dx) + 128) >> 8) |
                           ((U(Dy) + 128) >> 8) | (U(Hill) >> 2) | (U(Colour) >> 3);
  // The second test keeps the text's offset within 32 bits; a recalled text is already in the pool
  // and adds nothing.
  if (Outside != 0 || (!Recalled.Found && TextPool_.size() + Text.size() > UINT32_MAX))
      [[unlikely]] {
    // Besides Bits only Text is set in a wide slot, so a reader must test kWideBit before it uses
    // another field.
    Place.Bits = kWideBit;
    const std::lock_guard<std::mutex> Lock(Mutex_);
    Place.Text = static_cast<uint32_t>(WideNotes_.size());
    WideNotes_.push_back(Whole());
    return;
  }
  uint32_t Offset = 0;
  if (Text.empty()) {
    // No text to keep.
  } else if (Recalled.Found) {
    Offset = Recalled.Slot->Offset;
    // The flag is only ever raised: a text first pooled by AddNotes becomes valid once a checked
    // record brings the same one.
    if (Valid) Recalled.Slot->Valid = true;
  } else {
    Offset = static_cast<uint32_t>(TextPool_.size());
    {
      // Appending may move the pool while a reader copies from it, hence the lock. The slot is
      // then overwritten; the text it named before stays in the pool for the notes that use it,
      // and is appended again if it returns.
      const std::lock_guard<std::mutex> Lock(Mutex_);
      TextPool_.append(Text);
    }
    *Recalled.Slot = {Recalled.Head, Recalled.Tail, Offset, static_cast<uint8_t>(Text.size()),
                      Valid};
  }
  Compact_(Place, Offset, Text.size(), Hill, Ant, X, Y, Mark, Dx, Dy, Colour);
}

namespace {

// The first Count bytes of Word, as loaded from memory, the others cleared (Count <= 8).
uint64_t FirstBytes(uint64_t Word, size_t Count) {
  if (Count == 0) return 0;  // a shift by the whole width is undefined
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return Word & (~uint64_t{0} << (64 - 8 * Count));
#else
  // In this byte order the first bytes in memory are the low ones: a Count of 3 shifts by 40 and
  // leaves the mask 0xFFFFFF.
  return Word & (~uint64_t{0} >> (64 - 8 * Count));
#endif
}

}  // namespace

TGameMeta::TRecall TGameMeta::Recall_(std::string_view Text) {
  // Texts repeat: a text seen lately is found again by its size and its ends, which
  // for a text of up to 16 bytes are the whole of it. Text lies at the start of a field
  // of at least 16 bytes (a record's or a note's), so sixteen bytes can be read from its
  // start, the bytes past a shorter text masked away.
  TRecall Recall;
  const size_t Size = Text.size();
  std::memcpy(&Recall.Head, Text.data(), 8);
  Recall.Head = FirstBytes(Recall.Head, std::min<size_t>(Size, 8));
  if (Size <= 16) {
    std::memcpy(&Recall.Tail, Text.data() + 8, 8);
    Recall.Tail = FirstBytes(Recall.Tail, Size > 8 ? Size - 8 : 0);
  } else {
    // For 17 bytes the two words hold bytes 0-7 and 9-16. Byte 8 is in neither, which is why
    // longer texts are also compared in full below.
    std::memcpy(&Recall.Tail, Text.data() + Size - 8, 8);
  }
  Recall.Slot = &PooledTexts_[PooledSlot_(Recall.Head, Recall.Tail, Size)];
  const TPooledText& Pooled = *Recall.Slot;
  // An unused slot has size 0 and zero ends, just as an empty text does; the test of Size keeps
  // the two from matching. Slot is set even when nothing is found, because Keep_ stores a new text
  // there.
  Recall.Found =
      Size != 0 && Pooled.Size == Size && Pooled.Head == Recall.Head &&
      Pooled.Tail == Recall.Tail &&
      (Size <= 16 || std::memcmp(TextPool_.data() + Pooled.Offset, Text.data(), Size) == 0);
  return Recall;
}

static_assert(sizeof(TAntNote::Text) >= 16 && sizeof(TNote::TextBytes) >= 16);

// Looks the text up first, then either trusts the earlier check or runs CheckNoteRecord, and hands
// what is said to Keep_. Nothing is kept when it returns false.
bool TGameMeta::TakeAnyNote_(const TAntNote& Record, int32_t Turn, int32_t Hill, int32_t Ant,
                             int32_t X, int32_t Y, int32_t MapSize, std::string& Error) {
  TCheckedNote Checked;
  // A text kept lately was found valid then: the record needs no look at it again.
  const size_t Length = NoteTextLength(Record);
  const TRecall Recalled =
      Recall_({Record.Text, Length <= ZV_NOTE_TEXT_MAX ? Length : ZV_NOTE_TEXT_MAX});
  // Valid is required because a text pooled by AddNotes was not checked as a record's. The colour
  // is no part of the text, so it is tested each time, and a text over the limit was looked up
  // only by its beginning.
  if (Recalled.Found && Recalled.Slot->Valid && Length <= ZV_NOTE_TEXT_MAX &&
      Record.Colour < ZV_NOTE_COLOUR_COUNT) {
    Checked.Text = {Record.Text, Length};
    Checked.Mark = NoteMarkStays(Record, X, Y, MapSize);
  } else if (!CheckNoteRecord(Record, X, Y, MapSize, Checked, Error)) {
    return false;
  }
  if (!Checked.Said()) return false;
  // Without a mark the offsets are kept as 0, whatever the record holds.
  const int32_t Dx = Checked.Mark ? Record.Dx : 0, Dy = Checked.Mark ? Record.Dy : 0;
  // A text cut to fit is looked up again as it is kept.
  const TRecall Kept = Checked.Text.size() == Length ? Recalled : Recall_(Checked.Text);
  // The function at the end runs only for a wide note. It checks the record again to fill a whole
  // TNote, then adds the turn, hill and ant, which CheckNote is not given.
  Keep_(Turn, Hill, Ant, X, Y, Checked.Mark, Dx, Dy, Record.Colour, Checked.Text, Kept, true, [&] {
    TNote Note;
    CheckNote(Record, X, Y, MapSize, Note, Error);
    Note.Turn = Turn;
    Note.Hill = Hill;
    Note.Ant = Ant;
    return Note;
  });
  return true;
}

void TGameMeta::CloseNotes() {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  // No new notes, no batch, so each batch holds at least one note.
  if (TakenCount_ == NoteCount_) return;
  // From here readers may reach the new slots; they read the count under the same lock, so they
  // also see what was written to the slots before it.
  NoteCount_ = TakenCount_;
  // Batches with no line between them are written one after the other: one batch.
  if (!NoteBatches_.empty() && NoteBatches_.back().Position == Lines_.size()) {
    NoteBatches_.back().End = NoteCount_;
  } else {
    NoteBatches_.push_back({Lines_.size(), NoteCount_});
  }
}

// Run only moves forward, so callers go through the indexes in rising order. With runs {0, 5}, {3,
// 6}, index 2 gives turn 5 and index 3 moves Run on and gives 6.
int32_t TGameMeta::TurnAt_(size_t Index, size_t& Run) const {
  while (Run + 1 < TurnRuns_.size() && TurnRuns_[Run + 1].First <= Index) ++Run;
  return TurnRuns_[Run].Turn;
}

TNote TGameMeta::NoteAt_(size_t Index, size_t& Run) const {
  const TKeptNote& Kept = KeptAt_(Index);
  // A wide note carries its own turn, so Run is left behind here; the next compact note catches it
  // up.
  if (Kept.Bits & kWideBit) return WideNotes_[Kept.Text];
  TNote Note;
  Note.Turn = TurnAt_(Index, Run);
  Note.Hill = Kept.Bits & kHillMask;
  Note.Ant = Kept.Ant;
  Note.X = Kept.X;
  Note.Y = Kept.Y;
  Note.Mark = (Kept.Bits & kMarkBit) != 0;
  Note.Dx = Kept.Dx;
  Note.Dy = Kept.Dy;
  // The mask drops the mark's bit, which lies just above the colour. Bits 0x2D is a mark, colour 3
  // and hill 1: 0x20 + 0x0C + 0x01.
  Note.Colour = (Kept.Bits >> kColourShift) & 7;
  std::memcpy(Note.TextBytes, TextPool_.data() + Kept.Text, Kept.TextSize);
  Note.TextSize = Kept.TextSize;
  return Note;
}

void TGameMeta::AddNote(const TNote& Note) {
  std::vector<TNote> One{Note};
  AddNotes(std::move(One));
}

void TGameMeta::AddNotes(std::vector<TNote>&& Notes) {
  if (Notes.empty()) return;
  // These texts are passed as not checked, so TakeNote will not skip its own check because of
  // them.
  for (const TNote& Note : Notes) {
    Keep_(Note.Turn, Note.Hill, Note.Ant, Note.X, Note.Y, Note.Mark, Note.Dx, Note.Dy, Note.Colour,
          Note.Text(), Recall_(Note.Text()), false, [&] { return Note; });
  }
  CloseNotes();
  Notes.clear();
}

void TGameMeta::AddLine(const std::string& Kind, std::vector<TMetaField> Fields,
                        std::optional<int32_t> Turn) {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  Lines_.emplace_back(TOtherLine{Kind, std::move(Fields), Turn});
}

void TGameMeta::AddStop(int32_t Turn, const std::string& Error) {
  // The turn is written as a field but not given to AddLine as the line's turn, which is how
  // DropTurn comes to pass this line by.
  AddLine(meta_keys::kStop, {{meta_keys::kTurn, int64_t{Turn}}, {meta_keys::kError, Error}});
}

void TGameMeta::SetUsage(int32_t Hill, const TPlayerUsage& Usage) {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  TSeatFailures& Seat = Seat_(Hill);
  // The figures replace the earlier ones; they are totals so far, not additions.
  Seat.CpuMs = Usage.CpuMs;
  Seat.PeakKb = Usage.PeakKb;
}

// Holds the lock throughout, since closed notes move too. The text pool, the wide notes and the
// chunks are not shrunk, so offsets and indexes in the notes that stay remain good.
void TGameMeta::DropTurn(int32_t Turn) {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  const auto OfTurn = [Turn](const auto& Line) {
    if (const auto* Fault = std::get_if<TFaultRecord>(&Line)) return Fault->Turn == Turn;
    // A line without a turn compares unequal to any number and stays.
    return std::get<TOtherLine>(Line).Turn == Turn;
  };
  // The batches keep their places among the lines that stay.
  std::vector<size_t> KeptBefore(Lines_.size() + 1, 0);
  // KeptBefore[i] is how many of the first i lines stay, so it must be made before the lines are
  // erased. With the second of three lines dropped it is 0, 1, 1, 2, and a batch at position 2
  // moves to 1. The extra last entry serves batches after the last line.
  for (size_t i = 0; i < Lines_.size(); ++i)
    KeptBefore[i + 1] = KeptBefore[i] + (OfTurn(Lines_[i]) ? 0 : 1);
  std::erase_if(Lines_, OfTurn);
  size_t Read = 0, Kept = 0, Before = 0, Run = 0;
  std::vector<TNoteBatch> Batches;
  std::vector<TTurnRun> Runs;
  // Moves the notes that stay down over the dropped ones. Kept never passes Read, so no note is
  // overwritten before it has been read.
  const auto KeepUpTo = [&](size_t End) {
    for (; Read < End; ++Read) {
      while (Run + 1 < TurnRuns_.size() && TurnRuns_[Run + 1].First <= Read) ++Run;
      const int32_t Of = TurnRuns_[Run].Turn;
      if (Of == Turn) continue;
      // Neighbouring runs that come to have the same turn are joined: turns 5, 6, 5 without 6
      // leave one run of 5.
      if (Runs.empty() || Runs.back().Turn != Of) Runs.push_back({Kept, Of});
      KeptAt_(Kept++) = KeptAt_(Read);
    }
  };
  for (TNoteBatch& Batch : NoteBatches_) {
    KeepUpTo(Batch.End);
    // A batch that lost all its notes is left out.
    if (Kept > Before) Batches.push_back({KeptBefore[Batch.Position], Kept});
    Before = Kept;
  }
  // Set between the two walks: what the next one keeps was taken but not closed, and must stay
  // past this count.
  NoteCount_ = Kept;
  KeepUpTo(TakenCount_);  // taken, not closed
  TakenCount_ = Kept;
  NoteBatches_ = std::move(Batches);
  TurnRuns_ = std::move(Runs);
  // Needs the new TakenCount_ and TurnRuns_, so it comes after both.
  SeekTaken_();
  // Rare (a stop), so the counts are simply made again from what is left.
  FaultTurns_.clear();
  for (TSeatFailures& Seat : Seats_) {
    // Usage comes from SetUsage and not from any line, so it could not be counted again and is
    // carried over.
    const int64_t CpuMs = Seat.CpuMs, PeakKb = Seat.PeakKb;
    Seat = TSeatFailures{};
    Seat.CpuMs = CpuMs;
    Seat.PeakKb = PeakKb;
  }
  for (const auto& Line : Lines_) {
    if (const auto* Fault = std::get_if<TFaultRecord>(&Line)) Count_(*Fault);
  }
}

std::vector<TSeatFailures> TGameMeta::Seats() const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  return Seats_;
}

std::vector<int64_t> TGameMeta::FailureTotals() const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  std::vector<int64_t> Totals;
  for (const TSeatFailures& Seat : Seats_) Totals.push_back(Seat.Total());
  return Totals;
}

std::vector<int64_t> TGameMeta::FailureTotalsAt(int32_t Turn) const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  std::vector<int64_t> Totals(Seats_.size(), 0);
  for (size_t i = 0; i < FaultTurns_.size() && i < Totals.size(); ++i) {
    const std::vector<int32_t>& Turns = FaultTurns_[i];
    // The number of failures in turns up to and including Turn: for turns 2, 2, 5 it is 2 at turn
    // 4 and 3 at turn 5. Seats past the end of FaultTurns_ keep 0.
    Totals[i] = std::upper_bound(Turns.begin(), Turns.end(), Turn) - Turns.begin();
  }
  return Totals;
}

std::vector<TFaultRecord> TGameMeta::Faults() const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  std::vector<TFaultRecord> Result;
  for (const auto& Line : Lines_) {
    if (const auto* Fault = std::get_if<TFaultRecord>(&Line)) Result.push_back(*Fault);
  }
  return Result;
}

std::vector<TNote> TGameMeta::NotesSince(size_t& Cursor) const {
  const std::lock_guard<std::mutex> Lock(Mutex_);
  if (Cursor > NoteCount_) Cursor = 0;
  std::vector<TNote> Result;
  Result.reserve(NoteCount_ - Cursor);
  size_t Run = 0;
  if (Cursor < NoteCount_) {
    // The last run that starts at or before Cursor: with runs starting at 0, 3 and 9, a Cursor of
    // 4 finds the third as the first later one and steps back to the second. The first run starts
    // at 0, so the step back never goes below it.
    Run = static_cast<size_t>(
              std::upper_bound(TurnRuns_.begin(), TurnRuns_.end(), Cursor,
                               [](size_t Index, const TTurnRun& Of) { return Index < Of.First; }) -
              TurnRuns_.begin()) -
          1;
  }
  for (size_t i = Cursor; i < NoteCount_; ++i) Result.push_back(NoteAt_(i, Run));
  Cursor = NoteCount_;
  return Result;
}

std::string TGameMeta::ToText() const {
  TMetaSink Sink;
  {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    Write_(Sink);
  }
  // Text is a member, so without the move it would be copied.
  return std::move(Sink.Text);
}

// Needs Mutex_ held by the caller. Notes taken but not closed are in no batch and so are not
// written.
void TGameMeta::Write_(TMetaSink& Sink) const {
  std::string& Out = Sink.Text;
  Out += '{';
  AppendField(Out, keys::kFormat, kGameMetaFormat);
  AppendKey(Out, keys::kPlayers);
  Out += '[';
  for (size_t i = 0; i < Game_.Players.size(); ++i) {
    if (i > 0) Out += ", ";
    Out += '{';
    AppendField(Out, keys::kFile, Game_.Players[i].File);
    AppendField(Out, keys::kName, Game_.Players[i].Name);
    Out += '}';
  }
  Out += ']';
  AppendField(Out, keys::kSize, Game_.Size);
  AppendField(Out, keys::kAnts, Game_.Ants);
  AppendField(Out, keys::kTurns, Game_.Turns);
  AppendField(Out, keys::kMap, Game_.Map);
  Out += "}\n";
  TNoteLineWriter Notes;
  const auto WriteKept = [&](size_t Index, size_t& Run) {
    const TKeptNote& Kept = KeptAt_(Index);
    if (Kept.Bits & kWideBit) [[unlikely]] {
      Notes.Write(Out, WideNotes_[Kept.Text]);
    } else {
      Notes.Write(Out, TurnAt_(Index, Run), Kept.Bits & kHillMask, Kept.Ant, Kept.X, Kept.Y,
                  (Kept.Bits & kMarkBit) != 0, Kept.Dx, Kept.Dy, (Kept.Bits >> kColourShift) & 7,
                  Notes.PooledTextJson(TextPool_, Kept.Text, Kept.TextSize));
    }
    // Flushing after each line keeps the gathered text near one piece when there is a file.
    Sink.Flush();
  };
  // These live across the calls of WriteNotes, so each call goes on where the last one stopped.
  size_t Batch = 0, Next = 0, Run = 0;
  const auto WriteNotes = [&](size_t Position) {
    for (; Batch < NoteBatches_.size() && NoteBatches_[Batch].Position <= Position; ++Batch) {
      for (; Next < NoteBatches_[Batch].End; ++Next) WriteKept(Next, Run);
    }
  };
  for (size_t i = 0; i < Lines_.size(); ++i) {
    WriteNotes(i);
    const auto& Line = Lines_[i];
    Out += '{';
    if (const auto* Fault = std::get_if<TFaultRecord>(&Line)) {
      AppendField(Out, keys::kKind, keys::kFault);
      AppendField(Out, keys::kTurn, Fault->Turn);
      AppendField(Out, keys::kHill, Fault->Hill);
      AppendField(Out, keys::kAnt, Fault->Ant);
      AppendField(Out, keys::kCause, FailureCauseKey(Fault->Cause));
      AppendField(Out, keys::kDetail, Fault->Detail);
    } else {
      const TOtherLine& Other = std::get<TOtherLine>(Line);
      AppendField(Out, keys::kKind, Other.Kind);
      for (const TMetaField& Field : Other.Fields) {
        if (const auto* Number = std::get_if<int64_t>(&Field.Value)) {
          AppendField(Out, Field.Key.c_str(), *Number);
        } else if (const auto* Text = std::get_if<std::string>(&Field.Value)) {
          AppendField(Out, Field.Key.c_str(), *Text);
        } else {
          AppendKey(Out, Field.Key.c_str());
          Out += std::get<bool>(Field.Value) ? "true" : "false";
        }
      }
    }
    Out += "}\n";
    Sink.Flush();
  }
  WriteNotes(Lines_.size());
}

void TGameMeta::SaveToFile(const std::string& FileName) const {
  std::FILE* File = std::fopen(FileName.c_str(), "wb");
  bool Written = File != nullptr;
  int Error = errno;
  if (Written) {
    std::optional<TGzipWriter> Gzip;
    try {
      if (IsGzipName(FileName)) Gzip.emplace(File, FileName, kSidecarLevel);
      TMetaSink Sink(File, Gzip ? &*Gzip : nullptr);
      {
        // Held for the whole writing, so the file shows one moment of the game; calls that need
        // the lock wait until it is done.
        const std::lock_guard<std::mutex> Lock(Mutex_);
        Write_(Sink);
      }
      // The last piece is usually too small to go out by itself, and it must reach the compressor
      // before Finish ends the stream.
      Sink.Flush(true);
      if (Gzip && !Sink.Failed()) Gzip->Finish();
      Written = !Sink.Failed();
      Error = Sink.Error();
    } catch (const EInOutError&) {
      Written = false;
      Error = errno;
    }
    // Closing writes out what the C library still buffers, so it can fail too. Its error is taken
    // only when nothing failed before, which keeps the first cause in the message.
    if (std::fclose(File) != 0 && Written) {
      Written = false;
      Error = errno;
    }
  }
  if (!Written) {
    throw Exception(
        Format("Не удалось записать файл \"%s\": %s", FileName, SystemErrorText(Error)));
  }
}

}  // namespace zv
