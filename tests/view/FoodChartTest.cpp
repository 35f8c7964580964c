// The food chart's axes: labelled at whole steps, few enough to fit, whatever the game's
// length and the food on its hills.
#include "view/FoodChart.h"

#include <QChart>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace zv {
namespace {

QValueAxis& AxisOf(const TFoodChart& Chart, Qt::Orientation Orientation) {
  return *static_cast<QValueAxis*>(Chart.chart()->axes(Orientation).at(0));
}

TEST(FoodChartTest, AxesAreLabelledAtWholeStepsThatFit) {
  const struct {
    int32_t LastTurn, Food;
    double TurnStep, FoodStep;  // the labels' steps
  } Cases[] = {
      {0, 0, 1, 1},  // before the first turn: 0 and 1 on each axis, never "0 0 0 0 1"
      {3, 3, 1, 2},  {400, 17, 100, 10}, {2000, 90, 500, 50}, {10000, 1000, 2500, 500},
      {10, 2, 5, 1},  // not 2.5: labels "2" and "7" would lie
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.LastTurn << " turns, food " << Case.Food);
    TFoodChart Chart;
    Chart.Update({{0, 0}, {Case.Food, 0}}, 1, Case.LastTurn, {"a", "b"});
    for (const auto& [Orientation, Step, Most] :
         {std::tuple{Qt::Horizontal, Case.TurnStep, 5}, {Qt::Vertical, Case.FoodStep, 4}}) {
      const QValueAxis& Axis = AxisOf(Chart, Orientation);
      EXPECT_EQ(Axis.tickType(), QValueAxis::TicksDynamic);
      EXPECT_EQ(Axis.tickAnchor(), 0);
      EXPECT_EQ(Axis.tickInterval(), Step);
      const int Labels = static_cast<int>(std::floor(Axis.max() / Axis.tickInterval())) + 1;
      EXPECT_GE(Labels, 2);
      EXPECT_LE(Labels, Most);
    }
    Chart.Clear();
    EXPECT_EQ(AxisOf(Chart, Qt::Horizontal).tickInterval(), 1);
    EXPECT_EQ(AxisOf(Chart, Qt::Vertical).tickInterval(), 1);
  }
}

}  // namespace
}  // namespace zv
