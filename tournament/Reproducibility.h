// Whether each player of a tournament plays the same twice: one finished game of each
// played again with verify's rerun (the log's settings and food, the same players) and
// compared event by event with its log. The hill of the first differing event is the
// player that does not reproduce.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/PlayerOptions.h"
#include "tournament/Schedule.h"

namespace zv {

// The outcome of one game's rerun: the seat of the first difference, none when the
// rerun reproduced the log, or a reason when it could not be played.
struct TRerunOutcome {
  bool Played = false;
  std::optional<int32_t> DifferingSeat;
  std::string Reason;  // why it could not be played (Played false)
};

// Plays the game of the log at LogPath (plain or compressed; its sidecar is the one of
// the log named SidecarOf, "<SidecarOf>.meta") again with Files (seat i by Files[i]) and
// compares.
TRerunOutcome RerunGame(const std::string& LogPath, const std::string& SidecarOf,
                        const std::vector<std::string>& Files, const TPlayerOptions& Options);

// For each of Players players: true when a rerun of one of its finished games (in Games,
// by id order; LogOf gives a game's log) reproduced its moves, false when the first
// difference of a rerun was at its hill, none when no game could tell (not played, or
// every game of it met a player already found not to reproduce). Rerun plays a game.
std::vector<std::optional<bool>> CheckReproducible(
    int32_t Players, const std::vector<const TScheduledGame*>& Games,
    const std::function<TRerunOutcome(const TScheduledGame&)>& Rerun);

}  // namespace zv
