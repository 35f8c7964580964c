#include "web/ReplayData.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "base/Format.h"
#include "base/ZuviranException.h"
#include "draw/WorldRenderer.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "log/TurnIndex.h"
#include "sim/GameState.h"
#include "sim/WorldMirror.h"

// The uncompressed form: "ZVR1", a byte with the number of sections, each section's length
// as four bytes (little endian), then the sections in this order. Counts and cells are
// unsigned LEB128 varints, signed numbers zigzag varints. Cells are numbered y * Size + x.
// Lists of cells are ascending, each given as its distance from the one before (the first
// from cell 0).
//   Init     the picture at turn 0: Size * Size cell bytes; the ants (count, then each
//            one's cell); the smell marks (count, then cell and mark turn each); the
//            hills' food (count, then each).
//   Per turn t = 1 .. Turns, each section holding its part of every turn in order:
//   Births   the ants born in the turn: count, then the hill index of each; each newborn
//            stands on its hill's cell and takes the next ant index.
//   Steps    one byte per ant (newborns included): its step (0 none, 1 up, 2 down, 3 left,
//            4 right, 5 elsewhere: its new cell follows in Jumps).
//   Smells   one byte per ant: the smell marks it left in the turn (1: on the cell it came
//            from, 2: on the cell it went to).
//   Codes    the new bytes of the cells the ants touched (for each ant in order its old
//            cell and then, when it moved, its new cell; each cell once), each XOR a guess
//            (below) that the page makes alike.
//   Jumps    the new cells of the steps marked 5.
//   Changes  the other cells whose byte changed: count, then cell and byte each.
//   Marks    the other cells marked with smell in the turn: count, then the cells.
//   Debug    the cells whose fresh drawing at the end of the turn (what the debug mode
//            draws) differs from the kept picture: count, then cell and value each (0: no
//            longer differs; 255: not drawn at all, the rebuild having stopped at a cell
//            before it that cannot be drawn; else the fresh byte plus 1).
//   Scores   the hills whose food changed: count, then hill index and food.
// The guesses make the bytes of Codes mostly zero, so that they compress well: each ant's
// last seen look (the byte of a cell that showed it) and each cell's last food are kept,
// and a touched cell is guessed to show, of the ants standing in it at the end of the
// turn, the one the view would show if their looks were still true (GuessAnt), or its last
// food when none stands there; each byte shown then corrects what is kept (Learn).

namespace zv {

namespace {

constexpr uint8_t kAntBits = 0x38;
constexpr uint8_t kCarriedBit = 0x40;
constexpr uint8_t kStunnedBit = 0x80;
// A debug value: the rebuild did not reach the cell (no cell byte plus 1 comes near it).
constexpr uint8_t kUndrawn = 0xFF;

enum TSection : int {
  kInit,
  kBirths,
  kSteps,
  kSmells,
  kCodes,
  kJumps,
  kChanges,
  kMarks,
  kDebug,
  kScores,
  kSectionCount
};

// Grids are indexed by cell numbers, which are never negative.
template <typename TValue>
TValue& At(std::vector<TValue>& Grid, int32_t Cell) {
  return Grid[static_cast<size_t>(Cell)];
}

class TBytes {
 public:
  void Byte(uint32_t Value) { Bytes_ += static_cast<char>(Value & 0xFFu); }
  void Varint(uint32_t Value) {
    while (Value >= 0x80) {
      Byte((Value & 0x7Fu) | 0x80u);
      Value >>= 7;
    }
    Byte(Value);
  }
  void Signed(int32_t Value) {
    const auto u = static_cast<uint32_t>(Value);
    Varint((u << 1) ^ (Value < 0 ? 0xFFFFFFFFu : 0u));
  }
  // A list of ascending cells, each with an optional byte after it.
  template <typename TEach>
  void Cells(const std::vector<int32_t>& List, TEach&& Each) {
    Varint(static_cast<uint32_t>(List.size()));
    int32_t Previous = 0;
    for (const int32_t c : List) {
      Varint(static_cast<uint32_t>(c - Previous));
      Previous = c;
      Each(c);
    }
  }
  const std::string& Text() const { return Bytes_; }

 private:
  std::string Bytes_;
};

class TEncoder final : public IGameListener, private IMirrorObserver {
 public:
  TEncoder() : Mirror_(this) {}

  void InitMap(int32_t Size) override {
    // The page shows one map: a second one later in the log is not followed.
    if (!Started_) Mirror_.InitMap(Size);
  }
  void AddHill(const TPoint& Position, const std::string& Name) override {
    Mirror_.AddHill(Position, Name);
  }
  void AddFood(const TPoint& Position, int32_t Amount) override {
    Mirror_.AddFood(Position, Amount);
    const TGameState* State = Mirror_.State();
    if (State && State->IsInside(Position) && State->GetCell(Position).Food() < 0)
      NegativeFood_.push_back(CellOf(Position));
  }
  void AddAnt(int32_t HillIndex) override {
    const TGameState* State = Mirror_.State();
    if (!State) return;
    const int32_t Before = State->AntCount();
    Mirror_.AddAnt(HillIndex);
    if (State->AntCount() == Before) return;
    Births_.push_back(HillIndex);
    Previous_.push_back(CellOf(State->GetAnt(Before).Position()));
    Look_.push_back(NewbornLook(HillIndex));
    SmellAt_.push_back(0);
    SmellCell_.push_back(0);
  }
  void Move(int32_t AntIndex, int32_t Dx, int32_t Dy) override { Mirror_.Move(AntIndex, Dx, Dy); }
  void Bite(int32_t AntIndex, int32_t Dx, int32_t Dy) override { Mirror_.Bite(AntIndex, Dx, Dy); }
  void Get(int32_t AntIndex) override { Mirror_.Get(AntIndex); }
  void Put(int32_t AntIndex) override { Mirror_.Put(AntIndex); }
  void Smell(int32_t AntIndex, int32_t SmellValue) override {
    const TGameState* State = Mirror_.State();
    if (!State) return;
    Mirror_.Smell(AntIndex, SmellValue);
    if (AntIndex < 0 || AntIndex >= State->AntCount()) return;
    const TPoint P = State->GetAnt(AntIndex).Position();
    if (State->GetCell(P).Smell().MarkTurn() != State->Timer().Turn()) return;
    const int32_t c = CellOf(P);
    // An ant marks once a turn; a second mark of its own goes to the list of other marks.
    if (At(SmellAt_, AntIndex) == Record_ && At(SmellCell_, AntIndex) != c)
      ExtraMarks_.push_back(At(SmellCell_, AntIndex));
    At(SmellAt_, AntIndex) = Record_;
    At(SmellCell_, AntIndex) = c;
  }
  void EndTurn() override { Mirror_.EndTurn(); }
  void EndGame() override { Mirror_.EndGame(); }

  const TGameState* State() const { return Mirror_.State(); }
  int32_t Turns() const { return Record_ - 1; }
  bool Started() const { return Started_; }

  // Writes turn 0 when the log has no complete turn.
  void Finish() {
    if (!Started_ && Mirror_.State()) WriteInit();
  }

  std::string Bytes() const {
    std::string Out = "ZVR1";
    Out += static_cast<char>(kSectionCount);
    for (const TBytes& Section : Sections_) {
      const auto n = static_cast<uint32_t>(Section.Text().size());
      for (int i = 0; i < 4; ++i) Out += static_cast<char>((n >> (8 * i)) & 0xFFu);
    }
    for (const TBytes& Section : Sections_) Out += Section.Text();
    return Out;
  }

 private:
  int32_t CellOf(TPoint P) const { return P.Y * Size_ + P.X; }

  void MarkDirty(int32_t c) {
    if (At(DirtyAt_, c) == Record_) return;
    At(DirtyAt_, c) = Record_;
    Dirty_.push_back(c);
  }

  // Raised where the view's drawing raises, so that the mirror's operation stops there as
  // the view's does (a move off a cell the view cannot draw leaves the new cell undrawn).
  struct TDrawingStops {};

  void CellChanged(TPoint P) override {
    if (Redraw(P)) throw TDrawingStops{};
  }
  // Draws cell P again; true when the view's drawing of it raises.
  bool Redraw(TPoint P) {
    const int32_t c = CellOf(P);
    const TMapCell& Cell = Mirror_.State()->GetCell(P);
    At(Final_, c) = CellCode(Cell);
    MarkDirty(c);
    return DrawingFails(Cell);
  }
  void LabelsChanged() override {}
  void LayoutChanged() override {
    const TGameState& State = *Mirror_.State();
    if (State.Size() != Size_) {
      Size_ = State.Size();
      const auto n = static_cast<size_t>(Size_) * static_cast<size_t>(Size_);
      for (auto* Grid : {&Final_, &Shown_, &Debug_}) Grid->assign(n, 0);
      for (auto* Stamps : {&DirtyAt_, &TouchedAt_}) Stamps->assign(n, 0);
      Head_.assign(n, -1);
      Tail_.assign(n, -1);
      Dirty_.clear();
      NegativeFood_.clear();
    }
    // A rebuild draws every cell afresh, in rows, and stops at the first cell it cannot
    // draw: the cells after it stay blank.
    const int32_t Stop = FirstFailingCell();
    for (int32_t y = 0; y < Size_; ++y)
      for (int32_t x = 0; x < Size_; ++x) {
        Redraw({x, y});
        if (Stop >= 0 && CellOf({x, y}) > Stop) At(Final_, CellOf({x, y})) = 0;
      }
  }

  // Whether the view's drawing of the cell raises: a negative amount of food, or a shown
  // ant of a hill without a colour.
  static bool DrawingFails(const TMapCell& Cell) {
    if (Cell.Food() < 0) return true;
    const TAnt* Ant = TWorldRenderer::ShownAnt(Cell);
    return Ant && (Ant->HillIndex() < 0 ||
                   Ant->HillIndex() >= static_cast<int32_t>(TWorldRenderer::kHillColors.size()));
  }

  // The first cell, in the order a rebuild draws them, that the view cannot draw; -1 when
  // there is none. Only cells given negative food or holding ants can be such a cell.
  int32_t FirstFailingCell() const {
    const TGameState& State = *Mirror_.State();
    int32_t First = -1;
    const auto Consider = [&](int32_t c) {
      if ((First < 0 || c < First) && DrawingFails(State.GetCellXY(c % Size_, c / Size_)))
        First = c;
    };
    for (const int32_t c : NegativeFood_) Consider(c);
    for (int32_t k = 0; k < State.AntCount(); ++k) Consider(CellOf(State.GetAnt(k).Position()));
    return First;
  }
  void TurnEnding() override {
    if (!Started_) WriteInit();
    WriteTurn();
  }
  void TurnEnded() override {}
  void GameEnded() override {}

  void WriteInit() {
    const TGameState& State = *Mirror_.State();
    Started_ = true;
    TBytes& Init = Sections_[kInit];
    for (const uint8_t Code : Final_) Init.Byte(Code);
    Shown_ = Final_;
    LastFood_.assign(Final_.size(), 0);
    for (size_t c = 0; c < Final_.size(); ++c)
      if (!(Final_[c] & kAntBits)) LastFood_[c] = Final_[c];
    Previous_.clear();
    Init.Varint(static_cast<uint32_t>(State.AntCount()));
    for (int32_t k = 0; k < State.AntCount(); ++k) {
      Previous_.push_back(CellOf(State.GetAnt(k).Position()));
      Init.Varint(static_cast<uint32_t>(Previous_.back()));
    }
    Look_.assign(Previous_.size(), 0);
    SmellAt_.assign(Previous_.size(), 0);
    SmellCell_.assign(Previous_.size(), 0);
    std::vector<int32_t> Smells;
    for (int32_t c = 0; c < Size_ * Size_; ++c)
      if (State.GetCellXY(c % Size_, c / Size_).Smell().MarkTurn() >= 0) Smells.push_back(c);
    Init.Cells(Smells, [&](int32_t c) {
      Init.Signed(State.GetCellXY(c % Size_, c / Size_).Smell().MarkTurn());
    });
    Init.Varint(static_cast<uint32_t>(State.HillCount()));
    Scores_.clear();
    for (int32_t h = 0; h < State.HillCount(); ++h) {
      Scores_.push_back(State.GetCell(State.GetHill(h).Position()).Food());
      Init.Signed(Scores_.back());
    }
    Births_.clear();
    ExtraMarks_.clear();
    Dirty_.clear();
  }

  // Writes the turn just ended into each section, in the order the later sections rely
  // on: the smell marks before the steps (they compare with the cells the ants came
  // from), the touched cells' bytes before the other changes (which leave out what they
  // showed).
  void WriteTurn() {
    WriteBirths();
    std::vector<int32_t> OtherMarks = WriteSmells();
    const std::vector<int32_t> Touched = WriteSteps();
    WriteCodes(Touched);
    WriteChanges();
    WriteMarks(std::move(OtherMarks));
    WriteDebug();
    WriteScores();
    Births_.clear();
    ExtraMarks_.clear();
    Dirty_.clear();
    ++Record_;
  }

  void WriteBirths() {
    TBytes& Births = Sections_[kBirths];
    Births.Varint(static_cast<uint32_t>(Births_.size()));
    for (const int32_t h : Births_) Births.Varint(static_cast<uint32_t>(h));
  }

  // Writes each ant's marks of the turn; returns the marked cells that are neither the
  // cell it came from nor the one it went to.
  std::vector<int32_t> WriteSmells() {
    const TGameState& State = *Mirror_.State();
    TBytes& Smells = Sections_[kSmells];
    std::vector<int32_t> OtherMarks = ExtraMarks_;
    for (int32_t k = 0; k < State.AntCount(); ++k) {
      uint32_t Marks = 0;
      if (At(SmellAt_, k) == Record_) {
        const int32_t c = At(SmellCell_, k);
        if (c == At(Previous_, k))
          Marks = 1;
        else if (c == CellOf(State.GetAnt(k).Position()))
          Marks = 2;
        else
          OtherMarks.push_back(c);
      }
      Smells.Byte(Marks);
    }
    return OtherMarks;
  }

  // Writes each ant's step (and the new cell of a jump) and moves Previous_ on; returns the
  // cells the ants touched, in the order Codes gives them.
  std::vector<int32_t> WriteSteps() {
    const TGameState& State = *Mirror_.State();
    TBytes& Steps = Sections_[kSteps];
    TBytes& Jumps = Sections_[kJumps];
    std::vector<int32_t> Touched;
    const auto Touch = [&](int32_t c) {
      if (At(TouchedAt_, c) == Record_) return;
      At(TouchedAt_, c) = Record_;
      Touched.push_back(c);
    };
    for (int32_t k = 0; k < State.AntCount(); ++k) {
      const int32_t From = At(Previous_, k);
      const int32_t To = CellOf(State.GetAnt(k).Position());
      int32_t Step = 5;
      const int32_t d = To - From;
      if (d == 0)
        Step = 0;
      else if (d == -Size_)
        Step = 1;
      else if (d == Size_)
        Step = 2;
      else if (d == -1 && From % Size_ != 0)
        Step = 3;
      else if (d == 1 && From % Size_ != Size_ - 1)
        Step = 4;
      Steps.Byte(static_cast<uint32_t>(Step));
      if (Step == 5) Jumps.Varint(static_cast<uint32_t>(To));
      Touch(From);
      if (To != From) Touch(To);
      At(Previous_, k) = To;
    }
    return Touched;
  }

  // Writes the touched cells' bytes against their guesses, learning from each.
  void WriteCodes(const std::vector<int32_t>& Touched) {
    const TGameState& State = *Mirror_.State();
    // The ants of each touched cell at the end of the turn, in index order.
    Next_.resize(static_cast<size_t>(State.AntCount()));
    for (int32_t k = 0; k < State.AntCount(); ++k) {
      const int32_t c = At(Previous_, k);
      if (At(TouchedAt_, c) != Record_) continue;
      At(Next_, k) = -1;
      if (At(Head_, c) < 0)
        At(Head_, c) = k;
      else
        At(Next_, At(Tail_, c)) = k;
      At(Tail_, c) = k;
    }
    TBytes& Codes = Sections_[kCodes];
    for (const int32_t c : Touched) {
      const int32_t Ant = GuessAnt(c);
      const uint8_t Guess = Ant >= 0 ? At(Look_, Ant) : At(LastFood_, c);
      Codes.Byte(At(Final_, c) ^ Guess);
      At(Shown_, c) = At(Final_, c);
      Learn(c, Ant, At(Final_, c));
    }
    for (const int32_t c : Touched) At(Head_, c) = At(Tail_, c) = -1;
  }

  void WriteChanges() {
    std::sort(Dirty_.begin(), Dirty_.end());
    std::vector<int32_t> Changed;
    for (const int32_t c : Dirty_)
      if (At(Final_, c) != At(Shown_, c)) Changed.push_back(c);
    TBytes& Changes = Sections_[kChanges];
    Changes.Cells(Changed, [&](int32_t c) {
      Changes.Byte(At(Final_, c));
      At(Shown_, c) = At(Final_, c);
      if (!(At(Final_, c) & kAntBits)) At(LastFood_, c) = At(Final_, c);
    });
  }

  void WriteMarks(std::vector<int32_t> OtherMarks) {
    std::sort(OtherMarks.begin(), OtherMarks.end());
    OtherMarks.erase(std::unique(OtherMarks.begin(), OtherMarks.end()), OtherMarks.end());
    Sections_[kMarks].Cells(OtherMarks, [](int32_t) {});
  }

  void WriteDebug() {
    const TGameState& State = *Mirror_.State();
    // Only cells that were drawn again, that hold ants (whose stuns wear off without a
    // redraw) or that differed before can differ from their fresh drawing.
    // A rebuild that stops at a cell it cannot draw leaves the cells after it blank, without
    // their smell tint (kUndrawn).
    std::vector<int32_t> Check = Dirty_;
    for (const int32_t c : Previous_) Check.push_back(c);
    for (const int32_t c : Differing_) Check.push_back(c);
    const int32_t Stop = FirstFailingCell();
    if (Stop >= 0 || Stop_ >= 0) {
      const int32_t From = Stop < 0 ? Stop_ : (Stop_ < 0 ? Stop : std::min(Stop, Stop_));
      for (int32_t c = From; c < Size_ * Size_; ++c) Check.push_back(c);
    }
    Stop_ = Stop;
    std::sort(Check.begin(), Check.end());
    Check.erase(std::unique(Check.begin(), Check.end()), Check.end());
    std::vector<int32_t> DebugChanges;
    Differing_.clear();
    for (const int32_t c : Check) {
      const uint8_t Fresh = CellCode(State.GetCellXY(c % Size_, c / Size_));
      uint8_t Value = Fresh != At(Final_, c) ? static_cast<uint8_t>(Fresh + 1) : 0;
      if (Stop >= 0 && c > Stop) Value = kUndrawn;
      if (Value != At(Debug_, c)) DebugChanges.push_back(c);
      At(Debug_, c) = Value;
      if (Value) Differing_.push_back(c);
    }
    TBytes& Debug = Sections_[kDebug];
    Debug.Cells(DebugChanges, [&](int32_t c) { Debug.Byte(At(Debug_, c)); });
  }

  void WriteScores() {
    const TGameState& State = *Mirror_.State();
    std::vector<std::pair<int32_t, int32_t>> ScoreChanges;
    for (int32_t h = 0; h < State.HillCount(); ++h) {
      const int32_t Food = State.GetCell(State.GetHill(h).Position()).Food();
      if (h >= static_cast<int32_t>(Scores_.size())) Scores_.push_back(0);
      if (Scores_[static_cast<size_t>(h)] != Food) ScoreChanges.emplace_back(h, Food);
      Scores_[static_cast<size_t>(h)] = Food;
    }
    TBytes& Scores = Sections_[kScores];
    Scores.Varint(static_cast<uint32_t>(ScoreChanges.size()));
    for (const auto& [h, Food] : ScoreChanges) {
      Scores.Varint(static_cast<uint32_t>(h));
      Scores.Signed(Food);
    }
  }

  // The guess for touched cell c: the ant the view would show among those standing there
  // (the first whose look carries food, else the first whose look is not stunned, else
  // the last), -1 for none.
  int32_t GuessAnt(int32_t c) {
    int32_t Candidate = -1;
    for (int32_t k = At(Head_, c); k >= 0; k = At(Next_, k)) {
      if (At(Look_, k) & kCarriedBit) return k;
      if (Candidate < 0 || (At(Look_, Candidate) & kStunnedBit)) Candidate = k;
    }
    return Candidate;
  }

  // What the byte Code shown at c teaches: the look of the ant shown (the guessed one when
  // its hill matches, else the first of that hill or of no known look), or the cell's food.
  void Learn(int32_t c, int32_t Guessed, uint8_t Code) {
    const uint8_t Hill = Code & kAntBits;
    if (!Hill) {
      At(LastFood_, c) = Code;
      return;
    }
    if (Guessed >= 0 && (At(Look_, Guessed) & kAntBits) == Hill) {
      At(Look_, Guessed) = Code;
      return;
    }
    for (int32_t k = At(Head_, c); k >= 0; k = At(Next_, k)) {
      const uint8_t Known = At(Look_, k) & kAntBits;
      if (Known == Hill || Known == 0) {
        At(Look_, k) = Code;
        return;
      }
    }
  }

  static uint8_t NewbornLook(int32_t Hill) {
    return Hill >= 0 && Hill < static_cast<int32_t>(TWorldRenderer::kHillColors.size())
               ? static_cast<uint8_t>((Hill + 1) << 3)
               : 0;
  }

  TWorldMirror Mirror_;
  bool Started_ = false;
  int32_t Size_ = 0;
  // The record being gathered: 1 for the first turn.
  int32_t Record_ = 1;
  // Cell bytes: the picture as the view keeps it (drawn at each cell's last redraw), the
  // picture as the page has it so far, and the debug values the page has.
  std::vector<uint8_t> Final_, Shown_, Debug_;
  // Per cell, the record in which it was last drawn again, marked with smell, given in
  // Codes, and flagged by an ant's step.
  std::vector<int32_t> DirtyAt_, TouchedAt_;
  std::vector<int32_t> Dirty_, Differing_;
  // The guesses' memory: each ant's last seen look, each cell's last food, and per ant the
  // record and cell of its last smell mark.
  std::vector<uint8_t> Look_, LastFood_;
  std::vector<int32_t> SmellAt_, SmellCell_, ExtraMarks_;
  // The ants of each touched cell: first, last, and each ant's next.
  std::vector<int32_t> Head_, Tail_, Next_;
  // The cells given negative food, and the first cell the last debug rebuild could not draw.
  std::vector<int32_t> NegativeFood_;
  int32_t Stop_ = -1;
  // Each ant's cell as the page has it.
  std::vector<int32_t> Previous_;
  std::vector<int32_t> Births_;
  std::vector<int32_t> Scores_;
  std::array<TBytes, kSectionCount> Sections_;
};

}  // namespace

uint8_t CellCode(const TMapCell& Cell) {
  // The view stops drawing a cell at the first colour it cannot make: a negative amount of
  // food leaves the cell blank, an ant of a hill without a colour leaves only the food.
  const int32_t Food = Cell.Food();
  if (Food < 0) return 0;
  if (const TAnt* Ant = TWorldRenderer::ShownAnt(Cell)) {
    const int32_t Hill = Ant->HillIndex();
    if (Hill >= 0 && Hill < static_cast<int32_t>(TWorldRenderer::kHillColors.size())) {
      uint32_t Code = static_cast<uint32_t>(Hill + 1) << 3;
      if (Ant->HasFood()) Code |= 0x40u;
      if (!Ant->IsActive()) Code |= 0x80u;
      return static_cast<uint8_t>(Code);
    }
  }
  return static_cast<uint8_t>(std::min(Food, 5));
}

TReplayData EncodeReplay(const TLog& Log, const std::function<void(const TGameState&)>& AtEnd) {
  // The complete turns only, as render and the window show them.
  const TTurnIndex Index(Log);
  TEncoder Encoder;
  const int32_t Count = Index.EventsUpTo(Index.CompleteTurns());
  for (int32_t i = 0; i < Count; ++i) Log.GetEvent(i)->Apply(Encoder);
  Encoder.Finish();
  const TGameState* State = Encoder.State();
  if (!State) throw Exception("В логе нет карты: рисовать нечего.");

  TReplayData Data;
  Data.Size = State->Size();
  Data.Turns = Encoder.Turns();
  Data.Finished = Index.HasGameEnd();
  Data.HillCount = State->HillCount();
  for (const auto& Hill : State->Hills()) {
    if (Hill->Index() >= kMaxHills) break;
    Data.Hills.push_back({Hill->Name(), Hill->Position()});
  }
  const auto Scores = State->CalcScores();
  int32_t PreviousFood = -1, GroupStart = 0, Ranked = 0;
  for (int32_t i = 0; i < Scores->HillCount(); ++i) {
    const TAntsHill* Hill = Scores->GetHill(i);
    if (Hill->Index() >= kMaxHills) continue;
    if (Ranked++ == 0 || Scores->GetFood(i) != PreviousFood) {
      GroupStart = Ranked - 1;
      PreviousFood = Scores->GetFood(i);
    }
    Data.Standings.push_back({GroupStart + 1, Hill->Index(), Hill->Name(), Scores->GetFood(i)});
  }
  Data.SmellStrength = TAnt::kSmellStrength;
  const std::string Raw = Encoder.Bytes();
  Data.RawSize = Raw.size();
  Data.Compressed = GzipCompress(Raw, 9);
  if (AtEnd) AtEnd(*State);
  return Data;
}

std::string GzipCompress(const std::string& Bytes, int Level) {
  z_stream Stream{};
  // 15 + 16: a gzip wrapper around the largest window.
  if (deflateInit2(&Stream, Level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw Exception("Не удалось сжать данные: zlib не запустился.");
  std::string Out(deflateBound(&Stream, static_cast<uLong>(Bytes.size())), '\0');
  Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Bytes.data()));
  Stream.avail_in = static_cast<uInt>(Bytes.size());
  Stream.next_out = reinterpret_cast<Bytef*>(Out.data());
  Stream.avail_out = static_cast<uInt>(Out.size());
  const int Result = deflate(&Stream, Z_FINISH);
  Out.resize(Stream.total_out);
  deflateEnd(&Stream);
  if (Result != Z_STREAM_END) throw Exception("Не удалось сжать данные.");
  return Out;
}

}  // namespace zv
