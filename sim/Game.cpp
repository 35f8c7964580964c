#include "sim/Game.h"

#include <cxxabi.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstring>
#include <system_error>

#include "base/Assert.h"
#include "base/Format.h"
#include "base/SystemError.h"
#include "base/Utf8.h"
#include "base/ZuviranException.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "log/Tokenizer.h"
#include "sim/FoodInitializers.h"
#include "sim/MapChoice.h"
#include "sim/PlayerFailure.h"
#include "sim/PlayerNote.h"
#include "sim/RandomFoodInitializer.h"

namespace zv {

namespace {

struct TStep {
  int32_t Dx, Dy;
};

// Action codes 0..3 move and 4..7 bite towards these neighbours.
constexpr TStep kDirections[4] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};

// The most of a failed call's detail (a player's message) that is kept, in bytes; a cut
// never splits a character.
constexpr size_t kMaxDetailBytes = 400;

const char* const kThreadEnded = "модуль игрока завершил поток игры (pthread_exit)";

constexpr TCellView OutsideCell() {
  TCellView Cell{};
  Cell.Outside = 1;
  return Cell;
}

}  // namespace

TGame::TGame(TLog* Log, TGameMeta* Meta)
    : Log_(Log),
      OwnMeta_(Meta ? nullptr : std::make_unique<TGameMeta>()),
      Meta_(Meta ? Meta : OwnMeta_.get()) {
  ZV_ASSERT(Log != nullptr);
}

TGame::~TGame() = default;

void TGame::SetOptions(const TGameOptions& Options) {
  SetMapSize(Options.MapSize);
  SetDuration(Options.Duration);
  SetAntsPerHill(Options.AntsPerHill);
  FoodInitializer_ = Options.FoodInitializer;
}

void TGame::SetMapSize(int32_t Value) {
  ZV_ASSERT(Value > 1);
  MapSize_ = Value;
}

void TGame::SetDuration(int32_t Value) {
  ZV_ASSERT(Value > 0);
  Duration_ = Value;
}

void TGame::SetAntsPerHill(int32_t Value) {
  ZV_ASSERT(Value >= 0);
  AntsPerHill_ = Value;
}

void TGame::AddPlayer(std::unique_ptr<TPlayer> Player) {
  ZV_ASSERT(Player != nullptr);
  const std::lock_guard<std::mutex> Lock(PlayersMutex_);
  Players_.push_back(std::move(Player));
}

TPlayer& TGame::GetPlayer(int32_t i) const {
  return *ListAt(Players_, i);
}

void TGame::FreePlayers() {
  // Asking a host what it used costs a look at its process: once, at the end.
  RecordUsage();
  std::vector<std::unique_ptr<TPlayer>> Freed;
  {
    const std::lock_guard<std::mutex> Lock(PlayersMutex_);
    Freed.swap(Players_);
  }
  // Unloading runs outside the lock, so a stop asked for meanwhile never waits for it.
  Freed.clear();
}

void TGame::Interrupt() {
  Interrupted_.store(true, std::memory_order_relaxed);
  const std::lock_guard<std::mutex> Lock(PlayersMutex_);
  for (const auto& Player : Players_) Player->Interrupt();
}

int32_t TGame::CompleteEventCount() const {
  return Abandoned_ ? TurnStartEvents_ : Log_->EventCount();
}

void TGame::RecordStop(const std::string& Error) {
  if (Meta_ && State_) Meta_->AddStop(CurrentTurn() + 1, Error);
}

void TGame::SaveLog(const std::string& LogPath) const {
  // Never, not even after a failure half-way, a new log beside an old sidecar. A sidecar
  // that cannot be removed must not cost the log: writing the new one below fails as
  // well and says why.
  try {
    TGameMeta::RemoveFor(LogPath);
  } catch (const EInOutError&) {
  }
  // After an abandoned turn, only the lines of the complete turns.
  Log_->SaveToFile(LogPath, Abandoned_ ? TurnStartEvents_ : -1);
  Meta_->SaveToFile(TGameMeta::SavedPathFor(LogPath));
}

int32_t TGame::CurrentTurn() const {
  return State_ ? State_->Timer().Turn() : 0;
}

TPoint TGame::HillPosition(int32_t i) const {
  const int32_t Last = CheckedSub(MapSize_, 1);
  switch (i) {
    case 0:
      return {0, 0};
    case 1:
      return {Last, Last};
    case 2:
      return {Last, 0};
    case 3:
      return {0, Last};
    default:
      throw EZuviranException("Слишком много игроков.");
  }
}

void TGame::AddFood(const TPoint& p, int32_t Amount) {
  State_->AddFood(p, Amount);
  Log_->Add(std::make_unique<TAddFoodEvent>(p, Amount));
}

void TGame::Start() {
  TMetaGame Game;
  for (int32_t i = 0; i < PlayerCount(); ++i)
    Game.Players.push_back({GetPlayer(i).FileName(), GetPlayer(i).Name()});
  Game.Size = MapSize_;
  Game.Ants = AntsPerHill_;
  Game.Turns = Duration_;
  if (FoodInitializer_ == nullptr)
    Game.Map = "none";
  else if (const auto* Random = dynamic_cast<TRandomFoodInitializer*>(FoodInitializer_))
    Game.Map = TMapChoice{true, Random->Seed()}.Text();
  else if (dynamic_cast<TFractalFoodInitializer*>(FoodInitializer_) == nullptr)
    Game.Map = "other";
  Meta_->SetGame(std::move(Game));

  State_ = std::make_unique<TGameState>(MapSize_);
  Log_->Add(std::make_unique<TInitMapEvent>(MapSize_));
  if (FoodInitializer_) {
    FoodInitializer_->SetOnAddFood([this](const TPoint& p, int32_t Amount) { AddFood(p, Amount); });
    FoodInitializer_->Initialize();
  }
  for (int32_t i = 0; i < PlayerCount(); ++i) {
    const TPoint p = HillPosition(i);
    const std::string Name = GetPlayer(i).DisplayName();
    State_->AddHill(std::make_unique<TAntsHill>(i, Name, p, &State_->Timer(), AntsPerHill_));
    Log_->Add(std::make_unique<TAddHillEvent>(p, Name));
  }
}

void TGame::DoTurn() {
  ZV_ASSERT(State_ != nullptr);
  if (Abandoned_) throw Exception("Игра прервана.");
  State_->CheckNotFinished();
  TurnStartEvents_ = Log_->EventCount();
  AheadHills_ = 0;
  BornAhead_ = 0;
  NextHandOver_ = 0;
  try {
    if (Stopped()) throw ECallAbandoned();
    for (int32_t i = 0; i < State_->HillCount(); ++i) HillTurn(State_->GetHill(i));
  } catch (const ECallAbandoned&) {
    Abandoned_ = true;
    Meta_->DropTurn(CurrentTurn() + 1);
    return;
  } catch (...) {
    // A turn that an error ends keeps its events in the log, and its notes.
    FlushNotes();
    throw;
  }
  FlushNotes();
  State_->NextTurn();
  Log_->Add(std::make_unique<TEndTurnEvent>());
  if (IsOver()) {
    State_->Finish();
    Log_->Add(std::make_unique<TEndGameEvent>());
  }
}

bool TGame::PlaysInBatches(const TPlayer& Player) const {
  return Player.PlaysTurns() && BreakTurn_ == 0 && WatchTurn_ != CurrentTurn() + 1;
}

void TGame::HillTurn(TAntsHill& Hill) {
  const uint32_t Bit = 1u << Hill.Index();
  const bool Ahead = (AheadHills_ & Bit) != 0;
  if (Ahead) {
    if ((BornAhead_ & Bit) != 0)
      Log_->Add(std::make_unique<TAddAntEvent>(Hill.Position(), Hill.Index()));
  } else if (Hill.CanCreateAnt()) {
    State_->AddAnt(Hill.CreateAnt(State_->AntCount()));
    Log_->Add(std::make_unique<TAddAntEvent>(Hill.Position(), Hill.Index()));
  }
  // Taken after the birth: a newborn acts in the turn of its birth.
  const int32_t n = Hill.AntCount();
  TPlayer& Player = *ListAt(Players_, Hill.Index());
  if (!PlaysInBatches(Player)) {
    for (int32_t j = 0; j < n; ++j) AntStep(*Hill.GetAnt(j));
    return;
  }
  PlayTurn(Hill, Player, n, Ahead);
}

namespace {

// A cell's record as two 64-bit words, SmellValue and SmellIntensity in Low, the flag
// bytes in High. The view is made this way because the compiler keeps two words in
// registers, where a record filled field by field is put together in memory from byte
// stores and read back whole, which the processor cannot forward from the small stores:
// that wait cost more than all the rest of a cell.
struct TPackedCell {
  uint64_t Low, High;
};

constexpr uint64_t kOwnAntBit = uint64_t{1} << 0, kEnemyAntBit = uint64_t{1} << 8,
                   kOwnHillBit = uint64_t{1} << 16, kEnemyHillBit = uint64_t{1} << 24,
                   kFoodBit = uint64_t{1} << 32;
constexpr TPackedCell kOutside = std::bit_cast<TPackedCell>(OutsideCell());

// The words above are the record's fields, on this machine.
constexpr bool PacksAs(TCellView Cell, TPackedCell Packed) {
  const auto Made = std::bit_cast<TPackedCell>(Cell);
  return Made.Low == Packed.Low && Made.High == Packed.High;
}
static_assert(PacksAs({-2, 3, 0, 0, 0, 0, 0, 0, {}}, {0x3'FFFF'FFFE, 0}) &&
              PacksAs({0, 0, 1, 0, 0, 0, 0, 0, {}}, {0, kOwnAntBit}) &&
              PacksAs({0, 0, 0, 1, 0, 0, 0, 0, {}}, {0, kEnemyAntBit}) &&
              PacksAs({0, 0, 0, 0, 1, 0, 0, 0, {}}, {0, kOwnHillBit}) &&
              PacksAs({0, 0, 0, 0, 0, 1, 0, 0, {}}, {0, kEnemyHillBit}) &&
              PacksAs({0, 0, 0, 0, 0, 0, 1, 0, {}}, {0, kFoodBit}));

inline void Store(TCellView& Out, TPackedCell Cell) {
  std::memcpy(&Out, &Cell, sizeof Cell);
}

// Whether the one ant of hill Own in Cell is someone other than Viewer.
bool LoneOwnAntIsOther(const TMapCell& Cell, const TAnt& Viewer, int32_t Own) {
  for (const TAnt* Other : Cell.Ants())
    if (Other->HillIndex() == Own) return Other != &Viewer;
  return false;
}

// Cell as Viewer, of hill Own, sees it at Turn; HillBits are the cell's hill flags.
inline TPackedCell SeeCell(const TMapCell& Cell, const TAnt& Viewer, int32_t Own, int32_t Turn,
                           uint64_t HillBits) {
  uint64_t High = HillBits | (Cell.Food() > 0 ? kFoodBit : 0);
  if (Own >= 0 && Own < TMapCell::kCountedHills) [[likely]] {
    const int32_t Same = Cell.HillAntCount(Own);
    if (Cell.AntCount() > Same) High |= kEnemyAntBit;
    // A single ant of the viewer's hill may be the viewer itself.
    if (Same > 1 || (Same == 1 && LoneOwnAntIsOther(Cell, Viewer, Own))) High |= kOwnAntBit;
  } else {
    for (const TAnt* Other : Cell.Ants()) {
      if (Other->HillIndex() != Own)
        High |= kEnemyAntBit;
      else if (Other != &Viewer)
        High |= kOwnAntBit;
    }
  }
  const auto Value = static_cast<uint32_t>(Cell.Smell().Value());
  const auto Intensity = static_cast<uint32_t>(Cell.Smell().IntensityFromTurn(Turn));
  return {Value | uint64_t{Intensity} << 32, High};
}

// BuildAntView's body. Forced inline into the engine's step, which makes one view a step:
// the call and its saved registers cost a tenth of the view.
inline __attribute__((always_inline)) void FillView(const TGameState& State, const TAnt& Ant,
                                                    TAntView& View) {
  const int32_t X = Ant.X(), Y = Ant.Y();
  // A neighbour's coordinate beyond int32 is an overflow, as in all the game's arithmetic.
  // Refused once here, so that the nine cells below need no checked sums.
  if (X == INT32_MIN || X == INT32_MAX || Y == INT32_MIN || Y == INT32_MAX) RaiseOverflow();
  const int32_t Turn = State.Timer().Turn();
  const int32_t Own = Ant.HillIndex();
  const int32_t Size = State.Size();
  // The hills next to the ant, found in one pass over the hills rather than one per cell.
  uint64_t HillBits[9] = {};
  for (const auto& Hill : State.Hills()) {
    const int64_t Right = int64_t{Hill->Position().X} - X + 1;
    const int64_t Down = int64_t{Hill->Position().Y} - Y + 1;
    if (Right < 0 || Right > 2 || Down < 0 || Down > 2) continue;
    HillBits[Right * 3 + Down] |= Hill->Index() == Own ? kOwnHillBit : kEnemyHillBit;
  }
  // Whether the columns dy = -1, 0, +1 lie on the map is the same in all three rows, so it
  // is tested once; a row then tests only its x and reads its three cells side by side.
  const bool InColumn[3] = {Y > 0 && Y <= Size, Y >= 0 && Y < Size, Y >= -1 && Y < Size - 1};
  // Unrolled, so that every cell's element is a constant and the ant's values stay in
  // registers: the loops cost a third of the view otherwise.
#pragma GCC unroll 3
  for (int32_t Row = 0; Row < 3; ++Row) {
    const int32_t x = X + Row - 1;
    const bool InRow = x >= 0 && x < Size;
    const TMapCell* Line = InRow ? State.CellsAtX(x) : nullptr;
#pragma GCC unroll 3
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t Element = Row * 3 + k;
      Store(View.Cells[Element], InRow && InColumn[k]
                                     ? SeeCell(Line[Y + k - 1], Ant, Own, Turn, HillBits[Element])
                                     : kOutside);
    }
  }
}

}  // namespace

void BuildAntView(const TGameState& State, const TAnt& Ant, TAntView& View) {
  FillView(State, Ant, View);
}

void TGame::TBox::Add(const TPoint& p) {
  if (Left > Right) {
    Left = Right = p.X;
    Top = Bottom = p.Y;
    return;
  }
  Left = std::min(Left, p.X);
  Right = std::max(Right, p.X);
  Top = std::min(Top, p.Y);
  Bottom = std::max(Bottom, p.Y);
}

bool TGame::TBox::ApartFrom(const TBox& Other) const {
  if (Left > Right || Other.Left > Other.Right) return true;
  // A changed cell lies within one of an ant of the one box, a seen cell within one of an
  // ant of the other: two apart is still too near.
  const auto Gap = [](int32_t FirstEnd, int32_t SecondStart) {
    return int64_t{SecondStart} - FirstEnd > 2;
  };
  return Gap(Right, Other.Left) || Gap(Other.Right, Left) || Gap(Bottom, Other.Top) ||
         Gap(Other.Bottom, Top);
}

int32_t TGame::FirstActive(const TAntsHill& Hill, int32_t From, int32_t n) {
  while (From < n && !Hill.GetAnt(From)->IsActive()) ++From;
  return From;
}

TGame::TBox TGame::ActiveBox(const TAntsHill& Hill, int32_t n, bool Birth) const {
  TBox Box;
  for (int32_t k = 0; k < n; ++k) {
    const TAnt& Ant = *Hill.GetAnt(k);
    if (Ant.IsActive()) Box.Add({Ant.X(), Ant.Y()});
  }
  if (Birth) Box.Add(Hill.Position());
  return Box;
}

void TGame::HandOverBatch(TAntsHill& Hill, TPlayer& Player, int32_t n, int32_t j, bool TurnStart) {
  // The batch: the active ants from j on with their views as they are now, and every
  // other ant of the hill, for the host to count the hill's ants in each cell.
  std::vector<const TAntView*>& Views = BatchViews_[static_cast<size_t>(Hill.Index())];
  Views.clear();
  const TAnt& First = *Hill.GetAnt(j);
  const int32_t X = First.X(), Y = First.Y();
  for (int32_t k = 0; k < n; ++k) {
    TAnt& Ant = *Hill.GetAnt(k);
    if (k >= j && Ant.IsActive()) {
      if (TAntView* View =
              Player.TurnAnt(Ant.HasFood(), reinterpret_cast<TAntMemory*>(Ant.GetMemory()),
                             Ant.X() - X, Ant.Y() - Y)) {
        FillView(*State_, Ant, *View);
        Views.push_back(View);
        continue;
      }
      // A full batch: the ants after it act later, and stand still until then.
    }
    Player.TurnOther(Ant.X() - X, Ant.Y() - Y);
  }
  Player.HandOverTurn(TurnStart);
}

void TGame::HandAhead(int32_t Current) {
  for (; NextHandOver_ < State_->HillCount(); ++NextHandOver_) {
    const int32_t h = NextHandOver_;
    TAntsHill& Hill = State_->GetHill(h);
    TPlayer& Player = *ListAt(Players_, h);
    if (!PlaysInBatches(Player)) return;
    const bool Birth = Hill.CanCreateAnt();
    const TBox Box = ActiveBox(Hill, Hill.AntCount(), Birth);
    // The hills from Current on are still to be taken: one host holds one batch at a
    // time, and what they do must not reach what this batch shows.
    for (int32_t p = Current; p < h; ++p) {
      if (ListAt(Players_, p)->TurnChannel() == Player.TurnChannel()) return;
      if (!Boxes_[p].ApartFrom(Box)) return;
    }
    Boxes_[h] = Box;
    AheadHills_ |= 1u << h;
    if (Birth) {
      // Its index is the one it gets in its turn: every hill before it is born already.
      ++Changes_;
      State_->AddAnt(Hill.CreateAnt(State_->AntCount()));
      BornAhead_ |= 1u << h;
    }
    const int32_t n = Hill.AntCount();
    if (const int32_t j = FirstActive(Hill, 0, n); j < n) HandOverBatch(Hill, Player, n, j, true);
  }
}

void TGame::PlayTurn(TAntsHill& Hill, TPlayer& Player, int32_t n, bool Ahead) {
  // No ant of the hill whose turn it is can be stunned during its turn, nor any of its
  // ants change another's memory or food: the ants that act are those active now.
  bool TurnStart = true;
  for (int32_t j = FirstActive(Hill, 0, n); j < n; j = FirstActive(Hill, j, n)) {
    if (Interrupted_.load(std::memory_order_relaxed)) [[unlikely]]
      throw ECallAbandoned();
    if (TurnStart) {
      if (!Ahead) {
        Boxes_[Hill.Index()] = ActiveBox(Hill, n, false);
        HandOverBatch(Hill, Player, n, j, true);
      }
      // While this host works, the next hills' hosts may start on theirs.
      NextHandOver_ = std::max(NextHandOver_, Hill.Index() + 1);
      HandAhead(Hill.Index());
    } else {
      HandOverBatch(Hill, Player, n, j, false);
    }
    TurnStart = false;
    // Until an ant of the turn changes something, each view is the one handed over (what
    // the hills before this one did this turn reaches no cell of this batch's).
    const std::vector<const TAntView*>& Views = BatchViews_[static_cast<size_t>(Hill.Index())];
    const uint64_t Unchanged = Changes_;
    size_t Taken = 0;
    int32_t k = j;
    for (; k < n; ++k) {
      TAnt& Ant = *Hill.GetAnt(k);
      if (!Ant.IsActive()) continue;
      const TAntView* Shown =
          Changes_ == Unchanged && Taken < Views.size() ? Views[Taken] : nullptr;
      ++Taken;
      if (!AntStep(Ant, &Player, Shown)) break;
    }
    j = k;
  }
}

void TGame::RecordUsage() {
  for (int32_t i = 0; i < PlayerCount(); ++i)
    Meta_->SetUsage(i, Players_[static_cast<size_t>(i)]->Usage());
}

void TGame::RecordFailure(TAnt& Ant, TFailureCause Cause, const std::string& Detail) {
  // Only this ant pays: it is punished as if bitten, and the game goes on. The log
  // records the dropped food as a put; the stun is the engine's alone.
  ++Changes_;
  State_->BiteAnt(Ant);
  Log_->Add(std::make_unique<TPutEvent>(Ant.Index()));
  // A player's message may be as long as it likes; every failed call keeps a line.
  std::string Kept = Detail;
  if (Kept.size() > kMaxDetailBytes) {
    size_t End = 0;
    while (End < Kept.size()) {
      const size_t Next = End + Utf8CharacterAt(Kept, End).size();
      if (Next > kMaxDetailBytes) break;
      End = Next;
    }
    Kept = Kept.substr(0, End) + "...";
  }
  Meta_->AddFault({CurrentTurn() + 1, Ant.HillIndex(), Ant.Index(), Cause, std::move(Kept)});
}

void TGame::TakeNote(TAnt& Ant, TPlayer& Player, const TAntView& View, const TAntAction& Action,
                     bool HasFood, TPoint At) {
  const TAntNote* Record = nullptr;
  std::string Error;
  try {
    Record = &Player.GetNote(View, HasFood, *reinterpret_cast<const TAntMemory*>(Ant.GetMemory()),
                             Action);
    if (TWatchedCall* w = WatchTurn_ != 0 ? WatchedCallOf(Ant) : nullptr) {
      w->HasNote = true;
      w->Note = *Record;
    }
  } catch (...) {
    Error = CaughtFailure(Ant).Detail;
  }
  // Only a call that returned gives a record: a failed one is counted below even when it
  // gave no reason.
  if (Record != nullptr) {
    // The meta keeps the note as it checks it, until FlushNotes closes the turn's notes.
    if (Meta_->TakeNote(*Record, State_->Timer().Turn() + 1, Ant.HillIndex(), Ant.Index(), At.X,
                        At.Y, MapSize_, Error) ||
        Error.empty())
      return;  // kept, or the player said nothing
  }
  // The note is lost and counted; the ant keeps its move.
  Meta_->AddFault({CurrentTurn() + 1, Ant.HillIndex(), Ant.Index(), TFailureCause::Note,
                   std::string(CutUtf8(Error, kMaxDetailBytes))});
}

ZV_CATCHES_FORCED_UNWIND
TGame::TCallFailure TGame::CaughtFailure(const TAnt& Ant) {
  // The exception being handled, read by type in the one order both callers keep.
  try {
    throw;
  } catch (const ECallAbandoned&) {
    throw;
  } catch (const ECallFatal& Fatal) {
    throw EPlayerFatal(Ant.HillIndex(), State_->GetHill(Ant.HillIndex()).Name(), CurrentTurn() + 1,
                       Ant.Index(), Fatal.what());
  } catch (const ECallFailed& Failure) {
    return {Failure.Cause(), Failure.Detail(), true};
  } catch (const abi::__forced_unwind&) {
    // The player ended the game thread (pthread_exit); the unwinding cannot be stopped,
    // so whoever runs the thread reports it from UnwindError and saves the log.
    UnwindError_ = FailureText(Ant, kThreadEnded);
    throw;
  } catch (const std::exception& Error) {
    // Building the call failed, or an error that is not a player call's own.
    return {TFailureCause::Exception, Error.what(), false};
  } catch (...) {
    return {TFailureCause::Exception, "Необработанное исключение", false};
  }
}

void TGame::FlushNotes() {
  // TakeNote has handed each note to the meta as it came: the turn's notes are recorded
  // now, after its failed calls.
  Meta_->CloseNotes();
}

std::string TGame::FailureText(const TAnt& Ant, const std::string& Reason) const {
  return PlayerFailureText(Ant.HillIndex(), State_->GetHill(Ant.HillIndex()).Name(),
                           CurrentTurn() + 1, Ant.Index(), Reason);
}

TWatchedCall* TGame::WatchedCallOf(const TAnt& Ant) const {
  if (WatchTurn_ != CurrentTurn() + 1 || WatchAnt_ != Ant.Index()) return nullptr;
  return Watched_;
}

bool TGame::AntStep(TAnt& Ant, TPlayer* Turn, const TAntView* Shown) {
  if (!Ant.IsActive()) return true;
  // A stop ends the turn before the next call, also for a player that cannot be
  // interrupted inside one.
  if (Interrupted_.load(std::memory_order_relaxed)) [[unlikely]]
    throw ECallAbandoned();
  TAntAction Action{};
  TAntView View;
  TPlayer* Player = nullptr;
  try {
    if (Shown != nullptr)
      View = *Shown;
    else
      FillView(*State_, Ant, View);
    // GetPlayer's lookup, here where the compiler sees it: it is made at every step.
    Player = ListAt(Players_, Ant.HillIndex()).get();
    if (Turn != nullptr) {
      // The answer the player worked out from the batch, checked against this view.
      if (!Turn->TakeAnswer(View, Action)) return false;
    } else {
      if (BreakTurn_ != 0) [[unlikely]] {
        if (BreakTurn_ == CurrentTurn() + 1 && (BreakAnt_ < 0 || BreakAnt_ == Ant.Index())) {
          BreakTurn_ = 0;
          // Step into the player's GetAction from here (gdb: "step" twice).
          std::raise(SIGTRAP);
        }
      }
      if (WatchTurn_ != 0) [[unlikely]] {
        if (TWatchedCall* w = WatchedCallOf(Ant)) {
          w->Made = true;
          w->Hill = Ant.HillIndex();
          w->View = View;
          w->HasFood = Ant.HasFood();
          std::memcpy(&w->Memory, Ant.GetMemory(), sizeof w->Memory);
        }
      }
      Player->GetAction(View, Ant.HasFood(), reinterpret_cast<TAntMemory*>(Ant.GetMemory()),
                        Action);
      if (WatchTurn_ != 0) [[unlikely]] {
        if (TWatchedCall* w = WatchedCallOf(Ant)) {
          w->Action = Action;
          std::memcpy(&w->MemoryAfter, Ant.GetMemory(), sizeof w->MemoryAfter);
        }
      }
    }
  } catch (...) {
    const TCallFailure Failure = CaughtFailure(Ant);
    if (TWatchedCall* w = Failure.OfTheCall && WatchTurn_ != 0 ? WatchedCallOf(Ant) : nullptr) {
      w->Failure = Failure.Detail;
      w->Cause = Failure.Cause;
      std::memcpy(&w->MemoryAfter, Ant.GetMemory(), sizeof w->MemoryAfter);
    }
    RecordFailure(Ant, Failure.Cause, Failure.Detail);
    return true;
  }
  // A host works out the note after it gave the move: taken once the move is made, it
  // has had that long. (Its only outcomes, a note or a failed one, come out alike; a call in
  // this process may fail so that the game ends, and is asked first, as a code that ends
  // the game is.)
  const bool Notes = Player->HasNotes();
  const bool NoteAfter = Notes && Turn != nullptr && Action.Action <= ZV_PUT;
  const bool HadFood = Ant.HasFood();
  const TPoint Was{Ant.X(), Ant.Y()};
  if (Notes && !NoteAfter) TakeNote(Ant, *Player, View, Action, HadFood, Was);
  const int32_t Index = Ant.Index();
  // The commonest answer, a put with nothing to put, changes nothing anybody sees.
  if (Action.PutSmell != 0 || Action.Action != 9 || Ant.HasFood()) ++Changes_;
  if (Action.PutSmell != 0) {
    State_->SetSmell(Index, Action.SmellValue);
    Log_->Add(std::make_unique<TSmellEvent>(Index, Action.SmellValue));
  }
  const uint8_t Code = Action.Action;
  if (Code <= 3) {
    const TStep d = kDirections[Code];
    State_->MoveAnt(Index, d.Dx, d.Dy);
    Log_->Add(std::make_unique<TMoveEvent>(d.Dx, d.Dy, Index));
  } else if (Code <= 7) {
    const TStep d = kDirections[Code - 4];
    State_->BiteAt(Index, d.Dx, d.Dy);
    Log_->Add(std::make_unique<TBiteEvent>(d.Dx, d.Dy, Index));
  } else if (Code == 8) {
    State_->GetFood(Index);
    Log_->Add(std::make_unique<TGetEvent>(Index));
  } else if (Code == 9) {
    State_->PutFood(Ant);
    Log_->Add(std::make_unique<TPutEvent>(Index));
  } else {
    throw EPlayerFailure(Ant.HillIndex(), State_->GetHill(Ant.HillIndex()).Name(),
                         CurrentTurn() + 1, Index, Format("Неизвестное действие %d", Code));
  }
  if (NoteAfter) TakeNote(Ant, *Player, View, Action, HadFood, Was);
  return true;
}

}  // namespace zv
