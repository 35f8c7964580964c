#include "match/MatchStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zv {
namespace {

// Figures worked out by hand from the counts, the prior of 0.001 added to each:
// N = sum(n_k + 0.001); m = sum((n_k + 0.001) k / 4) / N; sigma^2 = sum((n_k + 0.001)
// (k / 4 - m)^2) / N; Elo = 400 log10(m / (1 - m)); the interval maps m -+ 1.96
// sqrt(sigma^2 / N) through the same curve; LOS = Phi((m - 0.5) / sqrt(sigma^2 / N)).
TEST(MatchStatisticsTest, FiguresOfGivenCountsAreTheHandComputedOnes) {
  struct Case {
    std::array<int64_t, 5> Pairs;
    double Score, Variance, Elo, EloLow, EloHigh, Los;
  };
  const Case kCases[] = {
      // Symmetric: N = 100.005, m = 0.5, sigma^2 = 7.500625 / 100.005 = 0.0750025.
      {{10, 20, 40, 20, 10}, 0.5, 0.0750025, 0.0, -37.4417, 37.4417, 0.5},
      // N = 50.005, m = 35.0025 / 50.005 = 0.6999800, sigma^2 = 0.0475117.
      {{0, 5, 10, 25, 10}, 0.6999800, 0.0475117, 147.1742, 99.6234, 200.6170, 1.0},
      // N = 20.005, m = 11.75250 / 20.005 = 0.5874781, sigma^2 = 0.0954780: the interval
      // takes in 0, so LOS stays under 0.9.
      {{2, 3, 5, 6, 4}, 0.5874781, 0.0954780, 61.4179, -33.4047, 166.5609, 0.89729},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.Pairs));
    const TMatchFigures f = MatchFigures(TPairCounts{c.Pairs});
    EXPECT_NEAR(f.Score, c.Score, 1e-6);
    EXPECT_NEAR(f.Variance, c.Variance, 1e-6);
    EXPECT_NEAR(f.Elo, c.Elo, 1e-3);
    EXPECT_NEAR(f.EloLow, c.EloLow, 1e-3);
    EXPECT_NEAR(f.EloHigh, c.EloHigh, 1e-3);
    EXPECT_NEAR(f.Los, c.Los, 1e-4);
  }
}

// LLR = N (s1 - s0) (2 m - s0 - s1) / (2 sigma^2); bounds 0 and 10 Elo: s0 = 0.5,
// s1 = 1 / (1 + 10^(-1/40)) = 0.5143872. For the counts 0 5 10 25 10 above:
// 50.005 * 0.0143872 * (1.3999600 - 1.0143872) / 0.0950235 = 2.919205.
TEST(MatchStatisticsTest, RatioAndBoundsAreTheHandComputedOnes) {
  const TSprt Sprt{0, 10, 0.05, 0.05};
  EXPECT_NEAR(Sprt.LowerBound(), std::log(0.05 / 0.95), 1e-12);
  EXPECT_NEAR(Sprt.UpperBound(), std::log(0.95 / 0.05), 1e-12);
  EXPECT_NEAR(EloScore(10), 0.5143872, 1e-7);
  const TPairCounts Counts{{0, 5, 10, 25, 10}};
  EXPECT_NEAR(SprtLlr(Counts, Sprt), 2.919205, 1e-5);
  EXPECT_EQ(SprtDecide(Counts, Sprt), TSprtDecision::None);  // just under ln 19 = 2.944
  EXPECT_EQ(SprtDecide(TPairCounts{{0, 5, 10, 26, 10}}, Sprt), TSprtDecision::H1);
  EXPECT_EQ(SprtDecide(TPairCounts{{10, 25, 10, 5, 0}}, Sprt), TSprtDecision::H0);
  // However clear, too few pairs decide nothing.
  EXPECT_EQ(SprtDecide(TPairCounts{{0, 0, 0, 0, kSprtMinPairs - 1}}, Sprt), TSprtDecision::None);
  EXPECT_EQ(SprtDecide(TPairCounts{{0, 0, 0, 0, kSprtMinPairs}}, Sprt), TSprtDecision::H1);
}

TEST(MatchStatisticsTest, PairsAllOfOneScoreHaveFiniteFigures) {
  for (size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    TPairCounts Counts;
    Counts.Pairs[k] = 30;
    const TMatchFigures f = MatchFigures(Counts);
    EXPECT_TRUE(std::isfinite(f.Elo) && std::isfinite(f.EloLow) && std::isfinite(f.EloHigh));
    EXPECT_LE(f.EloLow, f.Elo);
    EXPECT_GE(f.EloHigh, f.Elo);
    EXPECT_TRUE(std::isfinite(SprtLlr(Counts, TSprt{0, 10})));
    // All won: the upper end is the most the counts can show, the estimate itself.
    if (k == 4) {
      EXPECT_NEAR(f.EloHigh, f.Elo, 1e-9);
    }
  }
}

// Plays the test on simulated pair outcomes drawn from Chances (no games), up to
// MaxPairs pairs; returns the decision and the pairs it took.
std::pair<TSprtDecision, int> Simulate(const std::array<double, 5>& Chances, const TSprt& Test,
                                       int MaxPairs, std::mt19937_64& Random) {
  std::discrete_distribution<size_t> Pair(Chances.begin(), Chances.end());
  TPairCounts Counts;
  for (int n = 1; n <= MaxPairs; ++n) {
    ++Counts.Pairs[Pair(Random)];
    const TSprtDecision d = SprtDecide(Counts, Test);
    if (d != TSprtDecision::None) return {d, n};
  }
  return {TSprtDecision::None, MaxPairs};
}

TEST(MatchStatisticsTest, EqualPlayersAcceptH1NoMoreOftenThanAlphaAllows) {
  const TSprt Sprt{0, 10, 0.05, 0.05};
  std::mt19937_64 Random(20270104);
  int H1 = 0;
  const int Runs = 2000;
  for (int r = 0; r < Runs; ++r)
    if (Simulate({0.05, 0.2, 0.5, 0.2, 0.05}, Sprt, 200, Random).first == TSprtDecision::H1) ++H1;
  EXPECT_LE(static_cast<double>(H1) / Runs, Sprt.Alpha + 0.01) << H1 << " of " << Runs;
}

TEST(MatchStatisticsTest, APlayerWinningEveryPairAcceptsH1Soon) {
  std::mt19937_64 Random(1);
  const auto [Decision, Pairs] = Simulate({0, 0, 0, 0, 1}, TSprt{0, 10}, 200, Random);
  EXPECT_EQ(Decision, TSprtDecision::H1);
  EXPECT_LE(Pairs, 30);
}

}  // namespace
}  // namespace zv
