// The statistics of a match between two players played in pairs of games (the same map,
// the seats swapped): the pentanomial model, which counts each pair by its score (0, 0.5,
// 1, 1.5 or 2 games won by the new player) and so accounts for the pairing, the score
// share and its Elo difference with a 95 % interval, the likelihood of superiority, and
// a generalised sequential probability ratio test on the pair counts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "tournament/Rating.h"  // NormalCdf

namespace zv {

// The pairs counted by the new player's score in them: Pairs[k] holds the pairs it
// scored k / 2 in (k = 0 .. 4).
struct TPairCounts {
  std::array<int64_t, 5> Pairs{};
  int64_t Total() const;
};

// The prior added to each of the five counts before any figure is computed, so that a
// run of pairs all of one score still has a finite variance, interval and ratio: a
// thousandth of a pair per count, too little to move a figure of real games.
inline constexpr double kPairPrior = 0.001;

// The figures of a match, all from the counts raised by kPairPrior.
struct TMatchFigures {
  double Pairs = 0;                // the counted pairs, prior included
  double Score = 0.5;              // the new player's score share s, 0 to 1
  double Variance = 0;             // the variance of one pair's score, halved to 0 .. 1
  double Elo = 0;                  // 400 log10(s / (1 - s))
  double EloLow = 0, EloHigh = 0;  // the 95 % interval of Elo
  double Los = 0.5;                // the likelihood that the new player is the stronger
};

TMatchFigures MatchFigures(const TPairCounts& Counts);

// The score share of an Elo difference in the logistic scale: 1 / (1 + 10^(-Elo / 400)).
double EloScore(double Elo);
// The Elo difference of a score share s (0 < s < 1).
double ScoreElo(double Score);

// The sequential test of H0 "the new player is at most Elo0 stronger" against H1 "it is
// at least Elo1 stronger" (Elo0 < Elo1), with error rates Alpha and Beta (each in 0..1).
struct TSprt {
  double Elo0 = 0, Elo1 = 0, Alpha = 0.05, Beta = 0.05;
  double LowerBound() const;  // ln(Beta / (1 - Alpha)): H0 accepted below it
  double UpperBound() const;  // ln((1 - Beta) / Alpha): H1 accepted above it
};

enum class TSprtDecision { None, H0, H1 };

// The generalised log-likelihood ratio of the counts:
// N (s1 - s0) (2 m - s0 - s1) / (2 sigma^2), with m and sigma^2 the mean and variance of
// the halved pair scores and s0, s1 the score shares of Elo0 and Elo1.
double SprtLlr(const TPairCounts& Counts, const TSprt& Test);
// The fewest pairs the test decides on. The ratio rests on the variance of the pair
// scores, which a handful of pairs cannot show: a first pair won twice by one of two equal
// players would otherwise accept H1 at once, and in simulations of equal players about a
// quarter of all runs end so within their first pairs. From ten pairs on the error rates
// are those asked for.
inline constexpr int64_t kSprtMinPairs = 10;

// H1 once the ratio of Counts is at or above its upper bound, H0 at or below its lower
// one; no decision while fewer than kSprtMinPairs pairs are counted.
TSprtDecision SprtDecide(const TPairCounts& Counts, const TSprt& Test);

}  // namespace zv
