// The schedule: every group in every seat rotation, ids in order, rounds on their own
// seeds, and a balanced subset where the groups are too many.
#include "tournament/Schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace zv {
namespace {

TScheduleOptions Options(int32_t Players, int32_t PerGame, int32_t Rounds = 1) {
  TScheduleOptions o;
  o.Players = Players;
  o.PerGame = PerGame;
  o.Rounds = Rounds;
  o.Sizes = {21};
  o.Maps = {TMapChoice{}};
  return o;
}

TEST(ScheduleTest, EveryGroupInEveryRotationSoSeatsAreBalanced) {
  const struct {
    int32_t Players, PerGame;
    size_t Games;  // C(n, k) * k
  } Cases[] = {{2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {4, 2, 12}, {5, 3, 30}, {6, 4, 60}, {7, 4, 140}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(testing::Message() << c.Players << " players, " << c.PerGame << " a game");
    const auto Games = MakeSchedule(Options(c.Players, c.PerGame));
    ASSERT_EQ(Games.size(), c.Games);
    std::map<int32_t, std::map<size_t, int>> Seats;
    std::set<std::vector<int32_t>> Distinct;
    for (const TScheduledGame& g : Games) {
      ASSERT_EQ(g.Seats.size(), static_cast<size_t>(c.PerGame));
      EXPECT_EQ(std::set<int32_t>(g.Seats.begin(), g.Seats.end()).size(), g.Seats.size());
      EXPECT_TRUE(Distinct.insert(g.Seats).second) << "a game twice";
      for (size_t s = 0; s < g.Seats.size(); ++s) ++Seats[g.Seats[s]][s];
    }
    // Each player sits in each seat as often as any other player in any seat.
    const int Expected = Seats[0][0];
    for (int32_t p = 0; p < c.Players; ++p)
      for (size_t s = 0; s < static_cast<size_t>(c.PerGame); ++s) EXPECT_EQ(Seats[p][s], Expected);
  }
}

TEST(ScheduleTest, IdsInOrderSizesMapsAndRounds) {
  TScheduleOptions o = Options(3, 2, 2);
  o.Sizes = {11, 21};
  o.Maps = {TMapChoice{}, TMapChoice{true, 5}};
  const auto Games = MakeSchedule(o);
  ASSERT_EQ(Games.size(), 2u * 2 * 2 * 3 * 2);
  EXPECT_EQ(Games[0].Id, "0001");
  EXPECT_EQ(Games[9].Id, "0010");
  EXPECT_EQ(Games.back().Id, "0048");
  // Round, then size, then map, then group, then rotation.
  EXPECT_EQ(Games[0].Seats, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Games[1].Seats, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(Games[2].Seats, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(Games[0].Size, 11);
  EXPECT_EQ(Games[6].Map.Text(), "random:5");
  EXPECT_EQ(Games[12].Size, 21);
  EXPECT_EQ(Games[24].Round, 2);
  EXPECT_EQ(Games[24].Map.Text(), "fractal");
  EXPECT_EQ(Games[30].Map.Text(), "random:6");  // round 2 plays the next seed
  // More than 9999 games widen every id alike.
  const auto Many = MakeSchedule(Options(11, 4, 5));  // 330 groups * 4 * 5 = 6600
  EXPECT_EQ(Many.back().Id, "6600");
  const auto More = MakeSchedule(Options(12, 4, 5));  // 495 * 4 * 5 = 9900
  EXPECT_EQ(More.back().Id, "9900");
  const auto Most = MakeSchedule(Options(12, 3, 20));  // 220 * 3 * 20 = 13200
  EXPECT_EQ(Most.front().Id, "00001");
  EXPECT_EQ(Most.back().Id, "13200");
}

TEST(ScheduleTest, TooManyGroupsGiveABalancedSubset) {
  for (const auto& [Players, PerGame] : {std::pair{20, 4}, {64, 4}, {64, 3}, {40, 2}, {33, 2}}) {
    SCOPED_TRACE(testing::Message() << Players << " players, " << PerGame << " a game");
    std::vector<std::vector<int32_t>> Met;
    for (int Round = 0; Round < 2; ++Round) {
      const auto Groups = RoundGroups(Players, PerGame, Met);
      ASSERT_EQ(Groups.size(), kMaxGroupsPerRound);
      EXPECT_EQ(std::set<std::vector<int32_t>>(Groups.begin(), Groups.end()).size(), Groups.size());
      std::vector<int> Games(static_cast<size_t>(Players), 0);
      for (const auto& g : Groups)
        for (const int32_t p : g) ++Games[static_cast<size_t>(p)];
      const auto [Fewest, Most] = std::minmax_element(Games.begin(), Games.end());
      EXPECT_LE(*Most - *Fewest, 3);
    }
    // Over both rounds every pair met about equally often.
    int Lowest = 1 << 30, Highest = 0;
    for (int32_t a = 0; a < Players; ++a) {
      for (int32_t b = 0; b < Players; ++b) {
        if (a == b) continue;
        Lowest = std::min(Lowest, Met[static_cast<size_t>(a)][static_cast<size_t>(b)]);
        Highest = std::max(Highest, Met[static_cast<size_t>(a)][static_cast<size_t>(b)]);
      }
    }
    EXPECT_LE(Highest - Lowest, 2) << Lowest << " to " << Highest;
  }
  // Not more than the limit: every group, each once.
  std::vector<std::vector<int32_t>> Met;
  EXPECT_EQ(RoundGroups(12, 4, Met).size(), 495u);
}

}  // namespace
}  // namespace zv
