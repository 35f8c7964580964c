// The Plackett-Luce rating against cases worked out by hand from the model's formulas
// (Weng and Lin 2011, Algorithm 4, as openskill computes it for teams of one):
//   s_i^2 = sigma_i^2 + tau^2                      (drift before the game)
//   c^2   = sum_i (s_i^2 + beta^2)
//   e_i   = exp(mu_i / c)
//   C_q   = sum of e_i over all i whose rank >= rank q      (q and all below it)
//   A_q   = how many share q's rank
//   over every q with rank q <= rank i, p = e_i / C_q:
//     Omega_i = sum (q == i ? 1 - p : -p) / A_q,  Delta_i = sum p (1 - p) / A_q
//   mu_i'    = mu_i + Omega_i s_i^2 / c
//   sigma_i' = s_i sqrt(max(1 - (s_i / c) Delta_i s_i^2 / c^2, kappa))
// With the defaults, s^2 = (25/3)^2 + (25/300)^2 = 69.451389 for a new player.
#include "tournament/Rating.h"

#include <gtest/gtest.h>

#include <vector>

namespace zv {
namespace {

std::vector<TRating> Rate(std::vector<TRating> Players, const std::vector<int>& Ranks) {
  std::vector<TRating*> Refs;
  for (TRating& r : Players) Refs.push_back(&r);
  RateGame(Refs, Ranks);
  return Players;
}

void ExpectRatings(const std::vector<TRating>& Got, const std::vector<TRating>& Expected) {
  ASSERT_EQ(Got.size(), Expected.size());
  for (size_t i = 0; i < Got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(Got[i].Mu, Expected[i].Mu, 1e-9);
    EXPECT_NEAR(Got[i].Sigma, Expected[i].Sigma, 1e-9);
  }
}

TEST(RatingTest, TwoNewPlayers) {
  // c^2 = 2 (69.451389 + 17.361111) = 173.625, c = 13.176684. Equal means, so the winner
  // has p = 1/2 over both: Omega = +1/2, Delta = 1/4; the loser -1/2 over the winner's
  // term and 0 over its own (p = 1): Omega = -1/2, Delta = 1/4.
  //   mu' = 25 +- 0.5 * 69.451389 / 13.176684 = 25 +- 2.635389493
  //   sigma' = 8.333750 * sqrt(1 - (8.333750 / 13.176684) * 0.25 * 69.451389 / 173.625)
  //          = 8.065901414
  ExpectRatings(Rate({{}, {}}, {1, 2}),
                {{27.635389493140497, 8.06590141354368}, {22.364610506859503, 8.06590141354368}});
  // The order of the list does not matter, only the ranks.
  ExpectRatings(Rate({{}, {}}, {2, 1}),
                {{22.364610506859503, 8.06590141354368}, {27.635389493140497, 8.06590141354368}});
}

TEST(RatingTest, FourPlayersWithASharedPlaceThenASecondGame) {
  // Places 1, 2, 2, 4 of four new players: c^2 = 4 * 86.8125 = 347.25, c = 18.634644,
  // s^2 / c = 3.727013, s / c = 0.447214, s^2 / c^2 = 0.2. C = 4e, 3e, 3e, e; A = 1, 2, 2, 1.
  //   first:  Omega = 1 - 1/4 = 3/4,                         Delta = 3/16
  //   second: Omega = -1/4 + (1 - 1/3)/2 - (1/3)/2 = -1/12,  Delta = 3/16 + 2 (2/9)/2
  //   fourth: Omega = -1/4 - 2 (1/3)/2 + 0 = -7/12,          Delta = 3/16 + 2/9
  //   mu' = 25 + 3.727013 * (3/4, -1/12, -1/12, -7/12) = 27.795253, 24.689416, 24.689416,
  //         22.825915
  //   sigma' = 8.333750 * sqrt(1 - 0.447214 * 0.2 * Delta) = 8.263572, 8.179618 (the
  //   others; Delta is the same 0.409722 for the second, third and fourth)
  const std::vector<TRating> First = Rate({{}, {}, {}, {}}, {1, 2, 2, 4});
  ExpectRatings(First, {{27.795252672501135, 8.263571791259416},
                        {24.689416369722096, 8.17961798837266},
                        {24.689416369722096, 8.17961798837266},
                        {22.825914588054673, 8.17961798837266}});
  // A second game from those ratings (the same formulas with unequal means; computed
  // with them in double precision): the shared winners now 2 and 3.
  ExpectRatings(Rate(First, {2, 1, 1, 3}), {{28.326992798867497, 8.093244546401975},
                                            {25.61815297917947, 8.113337465084637},
                                            {25.61815297917947, 8.113337465084637},
                                            {20.44744969930716, 8.028476428912969}});
}

TEST(RatingTest, OrdinalIsMuLessThreeSigmaAndSigmaNeverCollapses) {
  EXPECT_DOUBLE_EQ((TRating{25.0, 25.0 / 3.0}).Ordinal(), 0.0);
  // Many games between the same two: sigma shrinks, but stays positive (kappa).
  std::vector<TRating> Pair(2);
  for (int i = 0; i < 2000; ++i) Pair = Rate(Pair, {1, 2});
  EXPECT_GT(Pair[0].Sigma, 0.0);
  EXPECT_LT(Pair[0].Sigma, 8.0);
  EXPECT_GT(Pair[0].Ordinal(), Pair[1].Ordinal());
}

// Phi((Mu_A - Mu_B) / sqrt(Sigma_A^2 + Sigma_B^2)), by hand: 28 +- 3 over 25 +- 4 is
// Phi(3 / 5) = Phi(0.6) = 0.7257469; the other way round its complement; equal beliefs
// halve; 30 +- 1 over 20 +- 1 is Phi(7.07), all but certain.
TEST(RatingTest, OutrankLikelihoodIsThePhiOfTheMeansOverTheirSpread) {
  struct Case {
    TRating A, B;
    double Likelihood;
  };
  const Case kCases[] = {{{28, 3}, {25, 4}, 0.7257469},
                         {{25, 4}, {28, 3}, 0.2742531},
                         {{25, 3}, {25, 3}, 0.5},
                         {{30, 1}, {20, 1}, 1.0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Likelihood);
    EXPECT_NEAR(OutrankLikelihood(c.A, c.B), c.Likelihood, 1e-6);
  }
}

}  // namespace
}  // namespace zv
