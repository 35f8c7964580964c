#include "verify/Rerun.h"

#include <algorithm>

#include "host/HostPool.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "log/SystemError.h"
#include "sim/Game.h"
#include "verify/MetaHeader.h"

namespace zv {

TLogFoodInitializer::TLogFoodInitializer(int32_t MapSize, const TLog& Log)
    : TFoodInitializer(MapSize) {
  for (int32_t i = 0; i < Log.EventCount(); ++i) {
    const TGameEvent* Event = Log.GetEvent(i);
    if (Event->IsEndTurn()) break;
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
  int32_t Ends = 0;
  bool AfterLastEnd = false;
  for (int32_t i = 0; i < Log.EventCount(); ++i) {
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
        if (Hill >= 0 && Hill < 64) {
          if (Born.size() <= static_cast<size_t>(Hill)) Born.resize(static_cast<size_t>(Hill) + 1);
          ++Born[static_cast<size_t>(Hill)];
        }
        break;
      }
      case TEventKind::EndTurn:
        ++Ends;
        break;
      case TEventKind::EndGame:
        Settings.Ended = true;
        break;
      default:
        break;
    }
    if (Settings.Ended) break;
    AfterLastEnd = !Event->IsEndTurn() && Ends > 0;
  }
  // A game stopped inside a turn is played up to that turn, to see it stop there again.
  Settings.Turns = Ends + (AfterLastEnd && !Settings.Ended ? 1 : 0);
  Settings.Ants = Born.empty() ? 0 : *std::max_element(Born.begin(), Born.end());
  if (Header) {
    if (Header->Size) Settings.Size = *Header->Size;
    if (Header->Ants) Settings.Ants = *Header->Ants;
    if (Header->Turns) Settings.Turns = *Header->Turns;
    for (const TMetaPlayer& Player : Header->Players) Settings.PlayerFiles.push_back(Player.File);
  }
  return Settings;
}

TRerun Replay(const TRerunSettings& Settings, const TLog& Source,
              const std::vector<std::string>& Players, const TPlayerOptions& Options) {
  TRerun Result;
  Result.Log = std::make_unique<TLog>();
  TLogFoodInitializer Food(Settings.Size, Source);
  TGame Game(Result.Log.get());
  Game.SetOptions(TGameOptions(Settings.Size, Settings.Ants, Settings.Turns, &Food));
  THostPool Pool(Options);
  for (size_t i = 0; i < Players.size(); ++i)
    Game.AddPlayer(Pool.Load(Players[i], static_cast<int32_t>(i)));
  try {
    Game.Start();
    while (!Game.IsOver()) Game.DoTurn();
  } catch (const std::exception& e) {
    Result.Error = ErrorText(e);
  }
  Game.FreePlayers();
  return Result;
}

}  // namespace zv
