/*
 * Replays logged games and decides for each player whether the play comes out the same again.
 * RerunGame replays one game and compares the logs; CheckReproducible gets its reruns through a
 * callback and goes through the players in index order. Verdicts are shared, since a difference
 * may be blamed on another player, and that decides which games later players can be judged by.
 */
#include "tournament/Reproducibility.h"

#include <algorithm>
#include <exception>

#include "base/SystemError.h"
#include "log/Log.h"
#include "meta/MetaHeader.h"
#include "verify/LogDiff.h"
#include "verify/Rerun.h"

namespace zv {

TRerunOutcome RerunGame(const std::string& LogPath, const std::string& SidecarOf,
                        const std::vector<std::string>& Files, const TPlayerOptions& Options) {
  TRerunOutcome Outcome;
  // A std::exception from loading, replaying or comparing ends up in Reason while Played is still
  // false, so CheckReproducible passes over the game instead of blaming a player.
  try {
    TLog Source;
    Source.LoadFromFile(LogPath);
    std::string Warning;
    const std::optional<TMetaHeader> Header = ReadMetaHeader(SidecarOf, Warning);
    TRerunSettings Settings = SettingsOf(Source, Header ? &*Header : nullptr);
    if (Settings.Hills != static_cast<int32_t>(Files.size())) {
      Outcome.Reason = "в логе другое число муравейников";
      return Outcome;
    }
    const TRerun Rerun = Replay(Settings, Source, Files, Options);
    // A log cut off by a stopped game: what the rerun plays beyond it is no difference.
    const int32_t Limit = Settings.Ended ? -1 : Source.EventCount();
    const std::optional<TLogDifference> Difference = FirstDifference(Source, *Rerun.Log, Limit);
    Outcome.Played = true;
    if (Difference) Outcome.DifferingSeat = Difference->Hill;
  } catch (const std::exception& e) {
    Outcome.Reason = ErrorText(e);
  }
  return Outcome;
}

std::vector<std::optional<bool>> CheckReproducible(
    int32_t Players, const std::vector<const TScheduledGame*>& Games,
    const std::function<TRerunOutcome(const TScheduledGame&)>& Rerun) {
  std::vector<std::optional<bool>> Result(static_cast<size_t>(Players));
  std::map<std::string, TRerunOutcome> Done;
  // Reruns a game at most once, failed reruns included, by keeping its outcome under Game.Id; two
  // different games must not share an Id. References into a std::map stay valid when more outcomes
  // are added.
  const auto Outcome = [&](const TScheduledGame& Game) -> const TRerunOutcome& {
    auto Found = Done.find(Game.Id);
    if (Found == Done.end()) Found = Done.emplace(Game.Id, Rerun(Game)).first;
    return Found->second;
  };
  for (int32_t p = 0; p < Players; ++p) {
    for (const TScheduledGame* Game : Games) {
      if (Result[static_cast<size_t>(p)]) break;
      const auto& Seats = Game->Seats;
      if (std::find(Seats.begin(), Seats.end(), p) == Seats.end()) continue;
      // A game with a player known not to reproduce tells nothing of the others.
      const bool Spoilt = std::any_of(Seats.begin(), Seats.end(), [&](int32_t q) {
        // An unset verdict does not equal false, so only a player already found not to reproduce
        // spoils a game.
        return q != p && Result[static_cast<size_t>(q)] == false;
      });
      if (Spoilt) continue;
      const TRerunOutcome& o = Outcome(*Game);
      if (!o.Played) continue;
      if (!o.DifferingSeat) {
        // Only p is settled here; the other seats get their own turn and can reuse the kept
        // outcome.
        Result[static_cast<size_t>(p)] = true;
        break;
      }
      const int32_t Seat = *o.DifferingSeat;
      if (Seat < 0 || Seat >= static_cast<int32_t>(Seats.size())) {
        // A difference that names no hill: the game as a whole does not reproduce.
        Result[static_cast<size_t>(p)] = false;
        break;
      }
      // The blame may fall on someone other than p: with Seats {4, 1}, DifferingSeat 0 and p 1,
      // player 4 becomes false, even if it was true before, and p stays unset and tries the next
      // game.
      Result[static_cast<size_t>(Seats[static_cast<size_t>(Seat)])] = false;
    }
  }
  // A player for whom no game gave an answer is still unset here, which is distinct from false.
  return Result;
}

}  // namespace zv
