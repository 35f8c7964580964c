/*
 * Turns a recorded game back into the inputs of a new one and plays it. SettingsOf scans the log
 * once for map size, hills, births and length, then lets the header override what it states.
 * RerunProblem is where ranges and the player count are checked; Replay checks none of this
 * itself, so ask RerunProblem first. Replay feeds the set-up food, the settings and the loaded
 * players to a game that writes into a fresh log, leaving the source log unchanged.
 */
#include "verify/Rerun.h"

#include <algorithm>

#include "base/Format.h"
#include "base/SystemError.h"
#include "host/HostPool.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "log/TurnIndex.h"
#include "meta/MetaHeader.h"
#include "sim/Game.h"
#include "sim/GameRunner.h"

namespace zv {

TLogFoodInitializer::TLogFoodInitializer(int32_t MapSize, const TLog& Log)
    : TFoodInitializer(MapSize) {
  // The scan stops where the set-up ends, so food added during later turns is not placed in
  // advance.
  const int32_t SetUp = TTurnIndex(Log).EventsUpTo(0);
  for (int32_t i = 0; i < SetUp; ++i) {
    const TGameEvent* Event = Log.GetEvent(i);
    if (Event->Kind() != TEventKind::AddFood) continue;
    const auto* Food = static_cast<const TAddFoodEvent*>(Event);
    Placements_.push_back({Food->Position(), Food->Amount()});
  }
}

void TLogFoodInitializer::Initialize() {
  for (const TPlacement& p : Placements_) DoAddFood(p.Position.X, p.Position.Y, p.Amount);
}

TRerunSettings SettingsOf(const TLog& Log, const TMetaHeader* Header) {
  TRerunSettings Settings;
  std::vector<int32_t> Born;
  const TTurnIndex Index(Log);
  for (int32_t i = 0; i < Index.EventsToEnd(); ++i) {
    const TGameEvent* Event = Log.GetEvent(i);
    switch (Event->Kind()) {
      case TEventKind::InitMap:
        if (Settings.Size == 0) Settings.Size = static_cast<const TInitMapEvent*>(Event)->Size();
        break;
      case TEventKind::AddHill:
        ++Settings.Hills;
        break;
      case TEventKind::AddAnt: {
        const int32_t Hill = static_cast<const TAddAntEvent*>(Event)->HillIndex();
        // The index comes from the log: the bounds keep a negative or huge one from misaddressing
        // or inflating Born, and such an ant is not counted.
        if (Hill >= 0 && Hill < 64) {
          // New entries start at zero: if hill 2 comes first, Born becomes 0, 0, 0 before its
          // count rises.
          if (Born.size() <= static_cast<size_t>(Hill)) Born.resize(static_cast<size_t>(Hill) + 1);
          ++Born[static_cast<size_t>(Hill)];
        }
        break;
      }
      default:
        break;
    }
  }
  Settings.Ended = Index.HasGameEnd();
  // A game stopped inside a turn is played up to that turn, to see it stop there again.
  const int32_t Ends = Index.CompleteTurns();
  const bool AfterLastEnd = Ends > 0 && Index.EventsToEnd() > Index.EventsUpTo(Ends);
  // With 10 complete turns and events after them this gives 11, or 10 if the game end was logged.
  // With no complete turn it stays 0, which RerunProblem refuses.
  Settings.Turns = Ends + (AfterLastEnd && !Settings.Ended ? 1 : 0);
  // Births of 3, 5 and 4 give 5; an empty list has no largest element to dereference.
  Settings.Ants = Born.empty() ? 0 : *std::max_element(Born.begin(), Born.end());
  if (Header) {
    // Each value the header leaves unset keeps what the log showed. Hills and Ended come from the
    // log alone.
    if (Header->Size) Settings.Size = *Header->Size;
    if (Header->Ants) Settings.Ants = *Header->Ants;
    if (Header->Turns) Settings.Turns = *Header->Turns;
    for (const TMetaPlayer& Player : Header->Players) Settings.PlayerFiles.push_back(Player.File);
  }
  return Settings;
}

std::string RerunProblem(const TRerunSettings& Settings, const std::vector<std::string>& Players) {
  if (Settings.Size < 2 || Settings.Size > 256)
    return Format("Размер поля %d не годится для повтора: нужен от 2 до 256.", Settings.Size);
  if (Settings.Ants < 0 || Settings.Ants > 1000)
    return Format("Муравьёв в муравейнике %d: нужно от 0 до 1000.", Settings.Ants);
  if (Settings.Turns < 1 || Settings.Turns > 1000000)
    return "В логе нет ни одного хода: повторять нечего.";
  if (Players.empty()) return "Не заданы модули игроков, и в файле <лог>.meta их нет.";
  if (Players.size() > 4) return "Игроков не может быть более четырёх.";
  if (static_cast<int32_t>(Players.size()) != Settings.Hills)
    return Format("В логе муравейников: %d, а модулей игроков задано: %d.", Settings.Hills,
                  static_cast<int32_t>(Players.size()));
  return {};
}

TRerun Replay(const TRerunSettings& Settings, const TLog& Source,
              const std::vector<std::string>& Players, const TPlayerOptions& Options,
              const std::optional<TCallWatch>& Watch) {
  TRerun Result;
  Result.Log = std::make_unique<TLog>();
  // Food is declared before Game because the game's options hold its address: locals die in
  // reverse order, so it outlives the game.
  TLogFoodInitializer Food(Settings.Size, Source);
  TGame Game(Result.Log.get());
  Game.SetOptions(TGameOptions(Settings.Size, Settings.Ants, Settings.Turns, &Food));
  THostPool Pool(Options);
  for (size_t i = 0; i < Players.size(); ++i)
    Game.AddPlayer(Pool.Load(Players[i], static_cast<int32_t>(i)));
  if (Watch) Game.WatchCall(Watch->Turn, Watch->Ant, Watch->Into);
  // In memory only: a rerun writes no file.
  TGameRunOptions RunOptions;
  RunOptions.LastTurn = Watch ? Watch->Turn : 0;
  TGameRunner Runner(Game, RunOptions);
  Runner.Play();
  if (!Runner.Outcome().Error.empty()) Result.Error = Runner.Outcome().Error;
  // Pool is destroyed before Game, so the players are released here while the pool that loaded
  // them still exists.
  Game.FreePlayers();
  return Result;
}

}  // namespace zv
