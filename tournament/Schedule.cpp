/*
 * Turns the tournament's options into its numbered list of games. MakeSchedule asks RoundGroups
 * once per round who plays whom and spreads those groups over sizes, maps and seat rotations;
 * RoundGroups takes the full list from AllGroups or, when that is too long, builds groups one
 * player at a time. The Met table is the state carried from round to round. Nothing is random, and
 * stored games are matched to the schedule by id, so a change to the loop order or the tie-breaks
 * gives the ids of an existing folder to other games.
 */
#include "tournament/Schedule.h"

#include <algorithm>
#include <set>

#include "base/Assert.h"

namespace zv {

namespace {

// Every PerGame-subset of 0 .. Players - 1, in lexicographic order, or none when there
// are more than Limit of them.
bool AllGroups(int32_t Players, int32_t PerGame, size_t Limit,
               std::vector<std::vector<int32_t>>& Groups) {
  std::vector<int32_t> Group(static_cast<size_t>(PerGame));
  for (int32_t i = 0; i < PerGame; ++i) Group[static_cast<size_t>(i)] = i;
  for (;;) {
    if (Groups.size() == Limit) return false;
    Groups.push_back(Group);
    // Finds the rightmost place that can still grow: place i holds at most Players - PerGame + i.
    // With 5 players in threes, {0, 3, 4} is full at places 2 and 1, so place 0 becomes 1 and the
    // rest follow it: {1, 2, 3}.
    int32_t i = PerGame - 1;
    while (i >= 0 && Group[static_cast<size_t>(i)] == Players - PerGame + i) --i;
    if (i < 0) return true;
    ++Group[static_cast<size_t>(i)];
    for (int32_t j = i + 1; j < PerGame; ++j)
      Group[static_cast<size_t>(j)] = Group[static_cast<size_t>(j - 1)] + 1;
  }
}

}  // namespace

std::vector<std::vector<int32_t>> RoundGroups(int32_t Players, int32_t PerGame,
                                              std::vector<std::vector<int32_t>>& Met) {
  ZV_ASSERT(PerGame >= 2 && PerGame <= Players);
  const size_t n = static_cast<size_t>(Players);
  if (Met.size() != n) Met.assign(n, std::vector<int32_t>(n, 0));
  std::vector<std::vector<int32_t>> Groups;
  const bool Complete = AllGroups(Players, PerGame, kMaxGroupsPerRound + 1, Groups);
  if (!Complete) {
    Groups.clear();
    // Counts opponents met, not games: a game of 4 adds 3 to each player, here and in the update
    // below, which is enough to compare players.
    std::vector<int64_t> Games(n, 0);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) Games[i] += Met[i][j];
    std::set<std::vector<int32_t>> Chosen;
    for (size_t g = 0; Groups.size() < kMaxGroupsPerRound; ++g) {
      // Starting the ties at a point that moves with every group spreads the games
      // evenly; a group that was already chosen in this round is built again from the
      // next starting point.
      std::vector<int32_t> Group;
      for (size_t Attempt = 0; Attempt < n; ++Attempt) {
        const size_t Start = (g + Attempt) % n;
        Group.clear();
        std::vector<bool> In(n, false);
        while (Group.size() < static_cast<size_t>(PerGame)) {
          size_t Best = n;
          int64_t BestMet = 0, BestGames = 0;
          for (size_t k = 0; k < n; ++k) {
            const size_t p = (Start + k) % n;
            if (In[p]) continue;
            // The last attempt skips this check, so a group is always completed, even if it
            // repeats one.
            if (Group.size() + 1 == static_cast<size_t>(PerGame) && Attempt + 1 < n) {
              std::vector<int32_t> Whole = Group;
              Whole.push_back(static_cast<int32_t>(p));
              std::sort(Whole.begin(), Whole.end());
              if (Chosen.count(Whole)) continue;
            }
            int64_t Meetings = 0;
            for (const int32_t q : Group) Meetings += Met[p][static_cast<size_t>(q)];
            // Fewest meetings with the group so far wins, then fewest games, then the first from
            // Start. For the first member all meetings are 0, so games decide.
            if (Best == n || Meetings < BestMet || (Meetings == BestMet && Games[p] < BestGames)) {
              Best = p;
              BestMet = Meetings;
              BestGames = Games[p];
            }
          }
          if (Best == n) break;  // every last member repeats a group: start elsewhere
          In[Best] = true;
          Group.push_back(static_cast<int32_t>(Best));
        }
        std::sort(Group.begin(), Group.end());
        if (Group.size() == static_cast<size_t>(PerGame) && !Chosen.count(Group)) break;
      }
      Chosen.insert(Group);
      Groups.push_back(Group);
      for (const int32_t a : Group) {
        for (const int32_t b : Group) {
          if (a == b) continue;
          ++Met[static_cast<size_t>(a)][static_cast<size_t>(b)];
          ++Games[static_cast<size_t>(a)];
        }
      }
    }
    return Groups;
  }
  for (const auto& Group : Groups)
    for (const int32_t a : Group)
      for (const int32_t b : Group)
        if (a != b) ++Met[static_cast<size_t>(a)][static_cast<size_t>(b)];
  return Groups;
}

std::vector<TScheduledGame> MakeSchedule(const TScheduleOptions& Options) {
  std::vector<TScheduledGame> Games;
  std::vector<std::vector<int32_t>> Met;
  const size_t K = static_cast<size_t>(Options.PerGame);
  for (int32_t Round = 1; Round <= Options.Rounds; ++Round) {
    const auto Groups = RoundGroups(Options.Players, Options.PerGame, Met);
    for (const int32_t Size : Options.Sizes) {
      for (TMapChoice Map : Options.Maps) {
        // Map is a copy, so each round counts from the option's own seed: 7 is played as 7, 8, 9.
        if (Map.Random) Map.Seed += static_cast<uint64_t>(Round - 1);
        for (const auto& Group : Groups) {
          for (size_t r = 0; r < K; ++r) {
            TScheduledGame Game;
            Game.Round = Round;
            Game.Size = Size;
            Game.Map = Map;
            // Rotation 1 of {2, 5, 7} seats 5, 7, 2.
            for (size_t s = 0; s < K; ++s) Game.Seats.push_back(Group[(s + r) % K]);
            Games.push_back(std::move(Game));
          }
        }
      }
    }
  }
  // Equal widths make ids sort as text in schedule order, which the store's ORDER BY id needs;
  // 12000 games get 5 digits, from 00001.
  const size_t Width = std::max<size_t>(4, std::to_string(Games.size()).size());
  for (size_t i = 0; i < Games.size(); ++i) {
    const std::string Number = std::to_string(i + 1);
    Games[i].Id = std::string(Width - Number.size(), '0') + Number;
  }
  return Games;
}

}  // namespace zv
