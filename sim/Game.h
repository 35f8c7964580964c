// TGame plays one game: it builds the world from the options and the players (map, food,
// one hill per player in its corner), then plays it turn by turn: hills give birth,
// every active ant asks its player what to do, and the engine carries the answer out on
// its game state. Every change is also appended to the game's log as an event; the
// user interface never looks at the engine's state, it replays the log.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/GameState.h"
#include "sim/Player.h"
#include "log/Point.h"

namespace zv {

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
  // Log receives every event and must outlive the game; it is not owned.
  explicit TGame(TLog* Log);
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
  // Destroys every player (each unloads its library) and empties the list.
  void FreePlayers();

  // Builds the world: the state, the map event, the food, one hill per player. A fifth
  // player raises "Слишком много игроков." after the first four hills are logged.
  void Start();
  // Plays one turn: per hill a possible birth and the steps of its ants, then the
  // end-of-turn event, and after the last turn the end-of-game event. Raises
  // "Неизвестное действие %d" for an answer outside 0..9 (the turn's earlier events stay
  // logged) and "Игра уже закончена!" once the game is over.
  void DoTurn();
  // The turn about to be played; 0 before Start.
  int32_t CurrentTurn() const;
  bool IsOver() const { return CurrentTurn() >= Duration_; }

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
  void AntStep(TAnt& Ant);

  int32_t MapSize_ = 0;
  int32_t Duration_ = 0;
  int32_t AntsPerHill_ = 0;
  TLog* Log_;
  std::vector<std::unique_ptr<TPlayer>> Players_;
  std::unique_ptr<TGameState> State_;
  TFoodInitializer* FoodInitializer_ = nullptr;
};

}  // namespace zv
