// The schedule of a tournament: which players meet in which seats, on which map. Games
// are deterministic, so no game is repeated: each round plays, for every size and map,
// every group of K players in each of its K cyclic seat rotations, so that every player
// of a group sits in every seat equally often. Where a round would hold more than
// kMaxGroupsPerRound groups, it plays a balanced subset of them instead, in which every
// pair of players meets about equally often.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/MapChoice.h"

namespace zv {

inline constexpr size_t kMaxGroupsPerRound = 500;

struct TScheduleOptions {
  int32_t Players = 0;  // 2 to 64
  int32_t PerGame = 0;  // 2 to 4, at most Players
  int32_t Rounds = 1;
  std::vector<int32_t> Sizes;
  std::vector<TMapChoice> Maps;
};

struct TScheduledGame {
  std::string Id;     // "0001", "0002", ...: at least 4 digits, all of one width
  int32_t Round = 0;  // from 1
  int32_t Size = 0;
  TMapChoice Map;              // the round's map: a seeded one's seed advances by round
  std::vector<int32_t> Seats;  // the player (index into the tournament's list) of each seat
};

// The groups of one round, each sorted: every group of PerGame out of Players when
// there are at most kMaxGroupsPerRound of them; otherwise kMaxGroupsPerRound groups
// chosen greedily so that the pairs that have met least (counted in Met, a Players x
// Players table carried from round to round and updated here) meet next.
std::vector<std::vector<int32_t>> RoundGroups(int32_t Players, int32_t PerGame,
                                              std::vector<std::vector<int32_t>>& Met);

// The whole schedule in id order: round, then size, then map, then group, then rotation
// (rotation r seats group[(s + r) % K] in seat s). In round r a map random:S is played as
// random:(S + r - 1), so that rounds differ; the fractal map is the same in every round.
std::vector<TScheduledGame> MakeSchedule(const TScheduleOptions& Options);

}  // namespace zv
