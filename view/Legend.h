// TLegend: the colonies beside the map, always readable whatever the map's labels cover:
// each colony's colour, name (with its seat when two names are alike), the food on its
// hill, its place now, its ants active and stunned, and its player's failed calls.
#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace zv {

class TGameState;

class TLegend : public QTreeWidget {
 public:
  enum TColumn { Colony, Food, Place, Active, Stunned, Failures, kColumns };

  explicit TLegend(QWidget* Parent = nullptr);

  // The failed calls of each hill's player, by hill index, as far as they are known; a
  // hill beyond the list shows a dash. Shown from the next Update on.
  void SetFailureCounts(std::vector<int64_t> Counts) { Failures_ = std::move(Counts); }
  const std::vector<int64_t>& FailureCounts() const { return Failures_; }
  // Where the counts come from while they change (a game being played): asked at every
  // Update; none (empty) keeps the counts last set.
  void SetFailureProvider(std::function<std::vector<int64_t>()> Provider) {
    Provider_ = std::move(Provider);
  }

  // One row per hill of State (none without a state), in hill order.
  void Update(const TGameState* State);

  // The name a hill is shown with: its name, and its seat ("Игрок 2") when another hill
  // of State has the same name.
  static QString ColonyName(const TGameState& State, int32_t Hill);

 private:
  std::vector<int64_t> Failures_;
  std::function<std::vector<int64_t>()> Provider_;
};

}  // namespace zv
