/*
 * Updates the ratings of one game's players from their places, and turns two ratings into a
 * likelihood. RateGame copies every mean and variance before it writes any, so each update rests
 * on the values from before the game.
 */
#include "tournament/Rating.h"

#include <algorithm>
#include <cmath>

#include "base/Assert.h"

namespace zv {

void RateGame(const std::vector<TRating*>& Ratings, const std::vector<int>& Ranks,
              const TRatingModel& Model) {
  const size_t n = Ratings.size();
  ZV_ASSERT(n >= 2 && Ranks.size() == n);
  std::vector<double> Mu(n), Variance(n);
  for (size_t i = 0; i < n; ++i) {
    Mu[i] = Ratings[i]->Mu;
    Variance[i] = Ratings[i]->Sigma * Ratings[i]->Sigma + Model.Tau * Model.Tau;
  }
  double SumVariance = 0;
  for (size_t i = 0; i < n; ++i) SumVariance += Variance[i] + Model.Beta * Model.Beta;
  const double c = std::sqrt(SumVariance);
  // SumQ[q]: the strengths of all who placed no better than q; Ties[q]: how many share
  // q's place.
  std::vector<double> Strength(n), SumQ(n, 0.0), Ties(n, 0.0);
  for (size_t i = 0; i < n; ++i) Strength[i] = std::exp(Mu[i] / c);
  // Ranks {1, 2, 2} give SumQ[0] all three strengths, SumQ[1] and SumQ[2] the last two, and Ties
  // 1, 2, 2.
  for (size_t q = 0; q < n; ++q) {
    for (size_t i = 0; i < n; ++i) {
      if (Ranks[i] >= Ranks[q]) SumQ[q] += Strength[i];
      if (Ranks[i] == Ranks[q]) Ties[q] += 1.0;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    double Omega = 0, Delta = 0;
    for (size_t q = 0; q < n; ++q) {
      // Only places at least as good as i's count. For two equal players the winner's Omega is
      // 0.5; the loser's is -0.5 from the winner's place and 0 from its own, where p is 1.
      if (Ranks[q] > Ranks[i]) continue;
      const double p = Strength[i] / SumQ[q];
      Delta += p * (1.0 - p) / Ties[q];
      Omega += (q == i ? 1.0 - p : -p) / Ties[q];
    }
    Omega *= Variance[i] / c;
    const double Gamma = std::sqrt(Variance[i]) / c;
    Delta *= Gamma * Variance[i] / (c * c);
    Ratings[i]->Mu = Mu[i] + Omega;
    // Kappa keeps the factor positive, so that Sigma neither reaches zero nor becomes the root of
    // a negative number.
    Ratings[i]->Sigma = std::sqrt(Variance[i]) * std::sqrt(std::max(1.0 - Delta, Model.Kappa));
  }
}

double NormalCdf(double X) {
  return 0.5 * std::erfc(-X / std::sqrt(2.0));
}

double OutrankLikelihood(const TRating& A, const TRating& B) {
  const double Spread = std::sqrt(A.Sigma * A.Sigma + B.Sigma * B.Sigma);
  if (Spread <= 0) return A.Mu > B.Mu ? 1.0 : A.Mu < B.Mu ? 0.0 : 0.5;
  return NormalCdf((A.Mu - B.Mu) / Spread);
}

}  // namespace zv
