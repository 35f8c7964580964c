// TFoodChart: each colony's food on its hill per turn, a line per colony in the colony's
// colour, up to the turn shown, with that turn marked; a click on the chart asks for the
// turn under the mouse.
#pragma once

#include <QChartView>

#include <cstdint>
#include <functional>
#include <vector>

class QLineSeries;
class QValueAxis;

namespace zv {

class TFoodChart : public QChartView {
 public:
  explicit TFoodChart(QWidget* Parent = nullptr);

  // Called with the turn clicked (0 .. the last turn of the axis).
  void SetOnSeek(std::function<void(int32_t)> Handler) { OnSeek_ = std::move(Handler); }

  // Shows Food (per turn from 0, the food of each hill in hill order) up to Turn, marks
  // Turn, and lets the axis run to LastTurn. Names are the colonies' names for the key.
  void Update(const std::vector<std::vector<int32_t>>& Food, int32_t Turn, int32_t LastTurn,
              const QStringList& Names);
  // Empties the chart (a new run).
  void Clear();

  // The points of hill Hill's line, and the marked turn (tests).
  int32_t PointCount(int32_t Hill) const;
  int32_t MarkedTurn() const { return Marked_; }
  // The turn under a point of the widget, clamped to the axis.
  int32_t TurnAt(QPoint Position) const;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  std::vector<QLineSeries*> Lines_;
  QLineSeries* Marker_;
  QValueAxis* Turns_;
  QValueAxis* Amount_;
  int32_t Shown_ = -1;  // the last turn whose points are in the lines
  int32_t Marked_ = -1;
  int32_t Top_ = 0;  // the largest food shown
  std::function<void(int32_t)> OnSeek_;
};

}  // namespace zv
