#include "sim/Game.h"

#include <cxxabi.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "log/Assert.h"
#include "log/Format.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "log/Tokenizer.h"
#include "log/ZuviranException.h"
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

void TGame::SaveLog(const std::string& LogPath) const {
  // Never, not even after a failure half-way, a new log beside an old sidecar. A sidecar
  // that cannot be removed must not cost the log: writing the new one below fails as
  // well and says why.
  try {
    TGameMeta::RemoveFor(LogPath);
  } catch (const EInOutError&) {
  }
  Log_->SaveToFile(LogPath);
  if (Abandoned_) {
    // The log only grows, so the abandoned turn's lines are cut from the end of the file
    // it wrote, which leaves exactly the lines of the complete turns.
    uintmax_t Tail = 0;
    for (int32_t i = TurnStartEvents_; i < Log_->EventCount(); ++i)
      Tail += Log_->GetEvent(i)->ToText().size() + 2;
    std::error_code Error;
    const uintmax_t Size = std::filesystem::file_size(LogPath, Error);
    if (!Error) std::filesystem::resize_file(LogPath, Size - std::min(Size, Tail), Error);
    if (Error) {
      throw Exception(
          Format("Не удалось записать лог файл \"%s\" на диск. %s", LogPath, Error.message()));
    }
  }
  Meta_->SaveToFile(TGameMeta::PathFor(LogPath));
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
  try {
    if (Stopped()) throw ECallAbandoned();
    for (int32_t i = 0; i < State_->HillCount(); ++i) HillTurn(State_->GetHill(i));
  } catch (const ECallAbandoned&) {
    Abandoned_ = true;
    TurnNotes_.clear();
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

void TGame::HillTurn(TAntsHill& Hill) {
  if (Hill.CanCreateAnt()) {
    State_->AddAnt(Hill.CreateAnt(State_->AntCount()));
    Log_->Add(std::make_unique<TAddAntEvent>(Hill.Position(), Hill.Index()));
  }
  // Taken after the birth: a newborn acts in the turn of its birth.
  const int32_t n = Hill.AntCount();
  for (int32_t j = 0; j < n; ++j) AntStep(*Hill.GetAnt(j));
}

namespace {

// Whether Cell holds an ant of hill Own other than Viewer, and an ant of any other hill.
void FindAnts(const TMapCell& Cell, const TAnt& Viewer, int32_t Own, uint8_t& OwnAnt,
              uint8_t& EnemyAnt) {
  OwnAnt = EnemyAnt = 0;
  if (Own >= 0 && Own < TMapCell::kCountedHills) {
    const int32_t Same = Cell.HillAntCount(Own);
    EnemyAnt = Cell.AntCount() > Same ? 1 : 0;
    if (Same != 1) {
      OwnAnt = Same > 1 ? 1 : 0;
      return;
    }
    // A single ant of the viewer's hill may be the viewer itself.
    for (const TAnt* Other : Cell.Ants()) {
      if (Other->HillIndex() == Own) {
        OwnAnt = Other != &Viewer ? 1 : 0;
        return;
      }
    }
    return;
  }
  for (const TAnt* Other : Cell.Ants()) {
    if (Other->HillIndex() != Own)
      EnemyAnt = 1;
    else if (Other != &Viewer)
      OwnAnt = 1;
  }
}

}  // namespace

void BuildAntView(const TGameState& State, const TAnt& Ant, TAntView& View) {
  static constexpr TCellView kOutside = OutsideCell();
  const int32_t Turn = State.Timer().Turn();
  const int32_t Own = Ant.HillIndex();
  // The hills next to the ant, found in one pass over the hills rather than one per cell.
  uint8_t OwnHill[9] = {}, EnemyHill[9] = {};
  for (const auto& HillOwner : State.Hills()) {
    const TAntsHill& Hill = *HillOwner;
    const int64_t dx = int64_t{Hill.Position().X} - Ant.X();
    const int64_t dy = int64_t{Hill.Position().Y} - Ant.Y();
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1) continue;
    const auto Element = static_cast<size_t>((dx + 1) * 3 + (dy + 1));
    (Hill.Index() == Own ? OwnHill : EnemyHill)[Element] = 1;
  }
  size_t Element = 0;
  for (int32_t dx = -1; dx <= 1; ++dx) {
    for (int32_t dy = -1; dy <= 1; ++dy, ++Element) {
      TCellView& Out = View.Cells[Element];
      const int32_t x = CheckedAdd(Ant.X(), dx), y = CheckedAdd(Ant.Y(), dy);
      if (!State.IsInside(x, y)) {
        Out = kOutside;
        continue;
      }
      const TMapCell& Cell = State.GetCellXY(x, y);
      FindAnts(Cell, Ant, Own, Out.OwnAnt, Out.EnemyAnt);
      Out.SmellValue = Cell.Smell().Value();
      Out.SmellIntensity = Cell.Smell().Intensity(Turn);
      Out.OwnHill = OwnHill[Element];
      Out.EnemyHill = EnemyHill[Element];
      Out.Food = Cell.Food() > 0 ? 1 : 0;
      Out.Outside = 0;
    }
  }
}

void TGame::RecordUsage() {
  for (int32_t i = 0; i < PlayerCount(); ++i)
    Meta_->SetUsage(i, Players_[static_cast<size_t>(i)]->Usage());
}

void TGame::RecordFailure(TAnt& Ant, TFailureCause Cause, const std::string& Detail) {
  // Only this ant pays: it is punished as if bitten, and the game goes on. The log
  // records the dropped food as a put; the stun is the engine's alone.
  State_->BiteAnt(Ant);
  Log_->Add(std::make_unique<TPutEvent>(Ant.Index()));
  // A player's message may be as long as it likes; every failed call keeps a line.
  std::string Kept = Detail;
  if (Kept.size() > kMaxDetailBytes) {
    size_t End = 0;
    while (End < Kept.size()) {
      const size_t Next = End + TTokenizer::CharacterAt(Kept, End).size();
      if (Next > kMaxDetailBytes) break;
      End = Next;
    }
    Kept = Kept.substr(0, End) + "...";
  }
  Meta_->AddFault({CurrentTurn() + 1, Ant.HillIndex(), Ant.Index(), Cause, std::move(Kept)});
}

ZV_CATCHES_FORCED_UNWIND
void TGame::TakeNote(TAnt& Ant, TPlayer& Player, const TAntView& View, const TAntAction& Action) {
  TAntNote Record{};
  std::string Error;
  try {
    Player.GetNote(View, Ant.HasFood(), *reinterpret_cast<const TAntMemory*>(Ant.GetMemory()),
                   Action, Record);
  } catch (const ECallAbandoned&) {
    throw;
  } catch (const ECallFatal& Fatal) {
    throw EPlayerFatal(Ant.HillIndex(), State_->GetHill(Ant.HillIndex()).Name(), CurrentTurn() + 1,
                       Ant.Index(), Fatal.what());
  } catch (const ECallFailed& Failure) {
    Error = Failure.Detail();
  } catch (const abi::__forced_unwind&) {
    UnwindError_ = FailureText(Ant, kThreadEnded);
    throw;
  } catch (const std::exception& Failure) {
    Error = Failure.what();
  } catch (...) {
    Error = "Необработанное исключение";
  }
  if (Error.empty()) {
    // The meta keeps the note as it checks it, until FlushNotes closes the turn's notes.
    if (Meta_->TakeNote(Record, CurrentTurn() + 1, Ant.HillIndex(), Ant.Index(), Ant.X(),
                        Ant.Y(), MapSize_, Error) ||
        Error.empty())
      return;  // kept, or the player said nothing
  }
  // The note is lost and counted; the ant keeps its move.
  Meta_->AddFault({CurrentTurn() + 1, Ant.HillIndex(), Ant.Index(), TFailureCause::Note,
                   std::string(CutUtf8(Error, kMaxDetailBytes))});
}

void TGame::FlushNotes() {
  // TakeNote has handed each note to the meta as it came (TurnNotes_ stays empty): the
  // turn's notes are recorded now, after its failed calls.
  Meta_->CloseNotes();
}

std::string TGame::FailureText(const TAnt& Ant, const std::string& Reason) const {
  return PlayerFailureText(Ant.HillIndex(), State_->GetHill(Ant.HillIndex()).Name(),
                           CurrentTurn() + 1, Ant.Index(), Reason);
}

ZV_CATCHES_FORCED_UNWIND
void TGame::AntStep(TAnt& Ant) {
  if (!Ant.IsActive()) return;
  // A stop ends the turn before the next call, also for a player that cannot be
  // interrupted inside one.
  if (Interrupted_.load(std::memory_order_relaxed)) [[unlikely]]
    throw ECallAbandoned();
  TAntAction Action{};
  TAntView View;
  TPlayer* Player = nullptr;
  try {
    BuildAntView(*State_, Ant, View);
    Player = &GetPlayer(Ant.HillIndex());
    if (BreakTurn_ != 0) [[unlikely]] {
      if (BreakTurn_ == CurrentTurn() + 1 && (BreakAnt_ < 0 || BreakAnt_ == Ant.Index())) {
        BreakTurn_ = 0;
        // Step into the player's GetAction from here (gdb: "step" twice).
        std::raise(SIGTRAP);
      }
    }
    Player->GetAction(View, Ant.HasFood(), reinterpret_cast<TAntMemory*>(Ant.GetMemory()), Action);
  } catch (const ECallAbandoned&) {
    throw;
  } catch (const ECallFatal& Fatal) {
    throw EPlayerFatal(Ant.HillIndex(), State_->GetHill(Ant.HillIndex()).Name(), CurrentTurn() + 1,
                       Ant.Index(), Fatal.what());
  } catch (const ECallFailed& Failure) {
    RecordFailure(Ant, Failure.Cause(), Failure.Detail());
    return;
  } catch (const abi::__forced_unwind&) {
    // The player ended the game thread (pthread_exit); the unwinding cannot be stopped,
    // so whoever runs the thread reports it from UnwindError and saves the log.
    UnwindError_ = FailureText(Ant, kThreadEnded);
    throw;
  } catch (const std::exception& Error) {
    // Building the call failed, or an error that is not a player call's own.
    RecordFailure(Ant, TFailureCause::Exception, Error.what());
    return;
  } catch (...) {
    RecordFailure(Ant, TFailureCause::Exception, "Необработанное исключение");
    return;
  }
  if (Player->HasNotes()) TakeNote(Ant, *Player, View, Action);
  const int32_t Index = Ant.Index();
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
    State_->PutFood(Index);
    Log_->Add(std::make_unique<TPutEvent>(Index));
  } else {
    throw EPlayerFailure(Ant.HillIndex(), State_->GetHill(Ant.HillIndex()).Name(),
                         CurrentTurn() + 1, Index, Format("Неизвестное действие %d", Code));
  }
}

}  // namespace zv
