// Ratings with their uncertainty: the Weng-Lin Bayesian rating with the Plackett-Luce
// model, as the openskill libraries compute it for teams of one player, with their
// defaults. A rating is a belief about a player's skill (mean Mu, deviation Sigma); its
// ordinal Mu - 3 Sigma is the skill the player has almost surely, and ranks the players.
#pragma once

#include <vector>

namespace zv {

struct TRatingModel {
  double Mu = 25.0;
  double Sigma = 25.0 / 3.0;
  double Beta = 25.0 / 6.0;
  double Tau = 25.0 / 300.0;
  double Kappa = 0.0001;
};

struct TRating {
  double Mu = TRatingModel{}.Mu;
  double Sigma = TRatingModel{}.Sigma;
  double Ordinal() const { return Mu - 3.0 * Sigma; }
};

// Rates one game of Ratings.size() players (2 or more): Ranks[i] is the place of player
// i (lower is better; equal ranks share a place). Every Sigma first grows by Tau (the
// drift of skill between games), then the game's update applies. Ratings[i] are not
// owned and are updated in place; Ranks must be as long as Ratings.
void RateGame(const std::vector<TRating*>& Ratings, const std::vector<int>& Ranks,
              const TRatingModel& Model = {});

// The standard normal distribution function, Phi.
double NormalCdf(double X);

// The likelihood that A's skill is above B's, given their beliefs:
// Phi((Mu_A - Mu_B) / sqrt(Sigma_A^2 + Sigma_B^2)). 0.5 for equal beliefs.
double OutrankLikelihood(const TRating& A, const TRating& B);

}  // namespace zv
