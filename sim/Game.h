// TGame plays one game: it builds the world from the options and the players (map, food,
// one hill per player in its corner), then plays it turn by turn: hills give birth,
// every active ant asks its player what to do, and the engine carries the answer out on
// its game state. Every change is also appended to the game's log as an event; the
// user interface never looks at the engine's state, it replays the log.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Point.h"
#include "sim/GameMeta.h"
#include "sim/GameState.h"
#include "sim/Player.h"

namespace zv {

// One player call as the player got it and answered it, kept for a repro of that call.
struct TWatchedCall {
  bool Made = false;  // the call was made
  int32_t Hill = -1;  // the seat of the ant's player, from 0
  TAntView View{};
  bool HasFood = false;
  TAntMemory Memory{};                         // the ant's memory as the call got it
  TAntMemory MemoryAfter{};                    // and as the call left it
  TAntAction Action{};                         // the answer (when the call did not fail)
  std::string Failure;                         // why the call failed, or empty
  TFailureCause Cause = TFailureCause::Fault;  // when it failed
  bool HasNote = false;                        // the player was asked for a note on the move
  TAntNote Note{};                             // its record, as the player filled it
};

class TFoodInitializer;
class TLog;

// The parameters of one game. Plain data; FoodInitializer is not owned.
struct TGameOptions {
  int32_t Duration = 0;
  int32_t MapSize = 0;
  int32_t AntsPerHill = 0;
  TFoodInitializer* FoodInitializer = nullptr;

  TGameOptions(int32_t MapSize_, int32_t AntsPerHill_, int32_t Duration_,
               TFoodInitializer* FoodInitializer_)
      : Duration(Duration_),
        MapSize(MapSize_),
        AntsPerHill(AntsPerHill_),
        FoodInitializer(FoodInitializer_) {}
};

// The neighbourhood that Ant's player is shown this turn: for dx and then dy from -1 to
// +1, the cell (X + dx, Y + dy), or the constant outside record off the map.
void BuildAntView(const TGameState& State, const TAnt& Ant, TAntView& View);

class TGame {
 public:
  // Log receives every event and must outlive the game; it is not owned. Meta, when
  // given, receives the game's sidecar (its players, options and every failed call) and
  // must outlive the game as well; without it the game keeps its own.
  explicit TGame(TLog* Log, TGameMeta* Meta = nullptr);
  ~TGame();
  TGame(const TGame&) = delete;
  TGame& operator=(const TGame&) = delete;

  // SetMapSize, SetDuration and SetAntsPerHill in this order, then the food initializer,
  // which must live until Start has run.
  void SetOptions(const TGameOptions& Options);
  void SetMapSize(int32_t Value);      // asserts Value > 1
  void SetDuration(int32_t Value);     // asserts Value > 0
  void SetAntsPerHill(int32_t Value);  // asserts Value >= 0
  int32_t MapSize() const { return MapSize_; }
  int32_t Duration() const { return Duration_; }
  int32_t AntsPerHill() const { return AntsPerHill_; }

  // Appends Player (asserted present); player i plays hill i. The game owns its players
  // from now on and releases them in FreePlayers, or at the latest when it is destroyed.
  void AddPlayer(std::unique_ptr<TPlayer> Player);
  int32_t PlayerCount() const { return static_cast<int32_t>(Players_.size()); }
  // Raises EListError outside 0 .. PlayerCount() - 1.
  TPlayer& GetPlayer(int32_t i) const;
  // Records what each player used (TPlayer::Usage) in Meta(), then destroys every player
  // (each unloads its library) and empties the list. Safe against an Interrupt on
  // another thread.
  void FreePlayers();

  // Builds the world: the state, the map event, the food, one hill per player. A fifth
  // player raises "Слишком много игроков." after the first four hills are logged.
  void Start();
  // Plays one turn: per hill a possible birth and the steps of its ants, then the
  // end-of-turn event, and after the last turn the end-of-game event.
  //
  // A failed player call (ECallFailed, or any other error of the call) punishes its ant
  // and is recorded in Meta() for its seat. Raises EPlayerFailure, in the wording of
  // PlayerFailureText, with the reason "Неизвестное действие %d" for an answer outside
  // 0..9 (the turn's earlier events stay logged); raises EPlayerFatal with the reason of
  // an ECallFatal (a failure this process cannot contain). Raises "Игра уже закончена!" once the
  // game is over, and "Игра прервана." after a turn was abandoned.
  //
  // After Interrupt the turn in progress is abandoned: the call cut off and the calls
  // not yet made punish nobody, the turn's failures are dropped from Meta(), and
  // DoTurn returns with Abandoned() true; its events stay in the log, but SaveLog writes
  // the log only up to the last complete turn.
  void DoTurn();
  // The turn about to be played; 0 before Start.
  int32_t CurrentTurn() const;
  bool IsOver() const { return CurrentTurn() >= Duration_; }

  // Safe to call from any thread, also before Start and after the players are freed:
  // stops the game. Every player is interrupted, so a call in progress ends at once (an
  // in-process player only between calls); the turn in progress is abandoned.
  void Interrupt();
  // Interrupt was called.
  bool Stopped() const { return Interrupted_.load(std::memory_order_relaxed); }
  // The flag Interrupt raises, for a signal handler on the game's own thread, which may
  // not call Interrupt (it takes a lock): true stored into it stops the game before its
  // next ant step and abandons the turn, as Interrupt does, but cuts no call off. The
  // flag is lock-free, so a handler may store into it.
  std::atomic<bool>& StopFlag() { return Interrupted_; }
  // A turn was abandoned by Interrupt; DoTurn must not be called again.
  bool Abandoned() const { return Abandoned_; }
  // The events of the game's complete turns (and its set-up): all of them, unless a
  // turn was abandoned.
  int32_t CompleteEventCount() const;

  // Writes the log to LogPath (compressed for a name ending with ".gz"), only up to the
  // last complete turn after an abandoned one (the file format stays exactly that of
  // TLog::SaveToFile), then the sidecar, compressed, to TGameMeta::SavedPathFor(LogPath).
  // Raises the log's own error, or the sidecar's.
  void SaveLog(const std::string& LogPath) const;
  // Records in the sidecar that Error stopped the game in the turn being played (a line
  // of kind "stop"), so that whoever shows its turns can say why they end early. Call it
  // once the game has stopped, before SaveLog; nothing without a sidecar.
  void RecordStop(const std::string& Error);

  // A breakpoint for a debugger: right before the player's GetAction for ant Ant (its
  // index in the log; -1: the first call) in turn Turn (the turn being played, from 1),
  // the game thread raises SIGTRAP once, so a debugger stops there and can step into
  // the player. Without a debugger the signal ends the process. Turn 0: none.
  void SetBreak(int32_t Turn, int32_t Ant) {
    BreakTurn_ = Turn;
    BreakAnt_ = Ant;
  }

  // Keeps in Into what the call for ant Ant (its index in the log) in turn Turn (from 1)
  // got and answered; that turn is played call by call, as for a breakpoint. Into must
  // outlive the game's turns; Turn 0: none.
  void WatchCall(int32_t Turn, int32_t Ant, TWatchedCall* Into) {
    WatchTurn_ = Turn;
    WatchAnt_ = Ant;
    Watched_ = Into;
  }

  // The sidecar's live twin: the game, the failed calls and the counts per seat.
  TGameMeta& Meta() const { return *Meta_; }

  // When a player ended the game thread inside a call (pthread_exit, a forced unwind
  // that nobody can stop), DoTurn lets the unwinding pass and this names the player, the
  // turn and the ant in the wording of PlayerFailureText; empty otherwise. Whoever runs
  // the thread catches abi::__forced_unwind, reports this, saves the log and rethrows.
  const std::string& UnwindError() const { return UnwindError_; }

  // The corner of player i on this map: 0 (0, 0), 1 (S-1, S-1), 2 (S-1, 0), 3 (0, S-1);
  // any other raises "Слишком много игроков.".
  TPoint HillPosition(int32_t i) const;
  // The food initializer's callback: the state's AddFood, then the add-food event.
  void AddFood(const TPoint& p, int32_t Amount);

  TLog& Log() const { return *Log_; }
  // The engine's world; none before Start.
  const TGameState* State() const { return State_.get(); }

 private:
  void HillTurn(TAntsHill& Hill);
  // Whether the hill's turn is played in batches.
  bool PlaysInBatches(const TPlayer& Player) const;
  // The steps of the hill's first n ants for a player that plays turns: batch after
  // batch, each from the first ant not yet answered. Ahead: the first batch is out
  // already (HandAhead).
  void PlayTurn(TAntsHill& Hill, TPlayer& Player, int32_t n, bool Ahead);
  // Hands over the batch of the hill's active ants from j on (of its first n).
  void HandOverBatch(TAntsHill& Hill, TPlayer& Player, int32_t n, int32_t j, bool TurnStart);
  // The cells of the active ants among the hill's first n, and of a birth at the hill.
  struct TBox {
    int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;  // inclusive; empty when Left > Right
    void Add(const TPoint& p);
    // Whether nothing an ant in one box does changes a cell an ant in the other sees:
    // an ant changes its own cell and a neighbour, and sees the cells around it.
    bool ApartFrom(const TBox& Other) const;
  };
  TBox ActiveBox(const TAntsHill& Hill, int32_t n, bool Birth) const;
  // The first active ant of the hill from From on, among its first n; n when none.
  static int32_t FirstActive(const TAntsHill& Hill, int32_t From, int32_t n);
  // While the hill Current plays, hands the first batches of the hills after it over to
  // their hosts, in order, as long as nothing the hills whose turns are still to be taken
  // do can change what such a batch shows: their hosts work on them meanwhile. A hill
  // handed over so is born into the state at once, its birth logged at its turn.
  void HandAhead(int32_t Current);
  // One ant's step. With Turn, the answer comes from the batch handed over to Turn: false
  // when it stopped before this ant, which then has not stepped. Shown: the ant's view as
  // it is now, when the engine knows it already.
  bool AntStep(TAnt& Ant, TPlayer* Turn = nullptr, const TAntView* Shown = nullptr);
  // The watched call of Ant's step, if this is it (WatchCall); null otherwise.
  TWatchedCall* WatchedCallOf(const TAnt& Ant) const;
  // The note on Ant's move Action, seen View, made with HasFood from the cell At.
  void TakeNote(TAnt& Ant, TPlayer& Player, const TAntView& View, const TAntAction& Action,
                bool HasFood, TPoint At);
  // What a failed player call leaves for its ant.
  struct TCallFailure {
    TFailureCause Cause;
    std::string Detail;
    bool OfTheCall;  // the call's own failure (ECallFailed), not an error around it
  };
  // The one reading of what a player call for Ant raised; call it only inside a handler
  // (catch (...)) around the call. ECallAbandoned passes, ECallFatal becomes EPlayerFatal,
  // a forced unwind passes once UnwindError names the player; anything else is the
  // failure returned.
  TCallFailure CaughtFailure(const TAnt& Ant);
  // Hands the notes of the turn to Meta().
  void FlushNotes();
  void RecordFailure(TAnt& Ant, TFailureCause Cause, const std::string& Detail);
  void RecordUsage();
  std::string FailureText(const TAnt& Ant, const std::string& Reason) const;

  int32_t MapSize_ = 0;
  int32_t Duration_ = 0;
  int32_t AntsPerHill_ = 0;
  TLog* Log_;
  std::vector<std::unique_ptr<TPlayer>> Players_;
  mutable std::mutex PlayersMutex_;  // Players_ against Interrupt from another thread
  std::unique_ptr<TGameMeta> OwnMeta_;
  TGameMeta* Meta_;
  std::atomic<bool> Interrupted_{false};
  bool Abandoned_ = false;
  std::string UnwindError_;
  int32_t TurnStartEvents_ = -1;  // the log's event count when the current turn began
  // Handing ahead within the current turn: the hills whose first batch is out, those born
  // already whose birth the log has not yet, the first hill not yet handed over, and
  // the boxes of the hills handed over.
  uint32_t AheadHills_ = 0;
  // Counts the engine's changes of the world that an ant's view may show (not exactly:
  // every move, bite, pick-up, mark, put of food, failed call and birth).
  uint64_t Changes_ = 0;
  // The views of each hill's last batch, as handed over (TPlayer::TurnAnt).
  std::vector<const TAntView*> BatchViews_[kMaxHills];
  uint32_t BornAhead_ = 0;
  int32_t NextHandOver_ = 0;
  TBox Boxes_[kMaxHills];
  int32_t BreakTurn_ = 0;
  int32_t BreakAnt_ = -1;
  int32_t WatchTurn_ = 0;
  int32_t WatchAnt_ = -1;
  TWatchedCall* Watched_ = nullptr;
  std::unique_ptr<TGameState> State_;
  TFoodInitializer* FoodInitializer_ = nullptr;
};

}  // namespace zv
