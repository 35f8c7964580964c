#include "match/MatchStatistics.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// The halved score of a pair counted in Pairs[k].
constexpr double PairScore(size_t k) {
  return static_cast<double>(k) / 4.0;
}

struct TMoments {
  double N = 0, Mean = 0.5, Variance = 0;
};

TMoments Moments(const TPairCounts& Counts) {
  TMoments m;
  double Sum = 0;
  for (size_t k = 0; k < Counts.Pairs.size(); ++k) {
    const double n = static_cast<double>(Counts.Pairs[k]) + kPairPrior;
    m.N += n;
    Sum += n * PairScore(k);
  }
  m.Mean = Sum / m.N;
  double Squares = 0;
  for (size_t k = 0; k < Counts.Pairs.size(); ++k) {
    const double d = PairScore(k) - m.Mean;
    Squares += (static_cast<double>(Counts.Pairs[k]) + kPairPrior) * d * d;
  }
  m.Variance = Squares / m.N;
  return m;
}

// The two-sided 95 % quantile of the standard normal distribution.
constexpr double kZ95 = 1.959963984540054;

}  // namespace

int64_t TPairCounts::Total() const {
  int64_t n = 0;
  for (const int64_t c : Pairs) n += c;
  return n;
}

double EloScore(double Elo) {
  return 1.0 / (1.0 + std::pow(10.0, -Elo / 400.0));
}

double ScoreElo(double Score) {
  return 400.0 * std::log10(Score / (1.0 - Score));
}

TMatchFigures MatchFigures(const TPairCounts& Counts) {
  const TMoments m = Moments(Counts);
  TMatchFigures f;
  f.Pairs = m.N;
  f.Score = m.Mean;
  f.Variance = m.Variance;
  f.Elo = ScoreElo(m.Mean);
  // The interval of the mean pair score, mapped through the Elo curve. Its ends stay
  // within the scores the counts can have at all (every real pair lost, or every one won,
  // beside the prior), so that a run of won pairs still has a finite upper end.
  const double Error = std::sqrt(m.Variance / m.N);
  const double Edge = kPairPrior * 2.5 / m.N;
  f.EloLow = ScoreElo(std::clamp(m.Mean - kZ95 * Error, Edge, 1.0 - Edge));
  f.EloHigh = ScoreElo(std::clamp(m.Mean + kZ95 * Error, Edge, 1.0 - Edge));
  f.Los = Error > 0 ? NormalCdf((m.Mean - 0.5) / Error) : 0.5;
  return f;
}

double TSprt::LowerBound() const {
  return std::log(Beta / (1.0 - Alpha));
}

double TSprt::UpperBound() const {
  return std::log((1.0 - Beta) / Alpha);
}

double SprtLlr(const TPairCounts& Counts, const TSprt& Test) {
  const TMoments m = Moments(Counts);
  const double s0 = EloScore(Test.Elo0), s1 = EloScore(Test.Elo1);
  return m.N * (s1 - s0) * (2.0 * m.Mean - s0 - s1) / (2.0 * m.Variance);
}

TSprtDecision SprtDecide(const TPairCounts& Counts, const TSprt& Test) {
  if (Counts.Total() < kSprtMinPairs) return TSprtDecision::None;
  const double Llr = SprtLlr(Counts, Test);
  if (Llr >= Test.UpperBound()) return TSprtDecision::H1;
  if (Llr <= Test.LowerBound()) return TSprtDecision::H0;
  return TSprtDecision::None;
}

}  // namespace zv
