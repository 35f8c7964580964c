#include "view/FoodChart.h"

#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "draw/WorldRenderer.h"

namespace zv {

namespace {

// The step between the labels of an axis from 0 to Max: 1, 2, 2.5 (from 25 on) or 5 times
// a power of ten, the smallest that needs at most Steps steps, so that every label is a
// whole number and no two say the same.
double TickStep(double Max, int Steps) {
  // For Max 100 and 4 steps, 1, 2 and 5 reach at most 20, 2.5 is skipped as not whole, 10 and 20
  // reach 40 and 80, and 25 reaches 100, so the step is 25; Max 101 gives 50.
  for (double Power = 1;; Power *= 10) {
    for (const double Step : {Power, 2 * Power, 2.5 * Power, 5 * Power})
      if (Step == std::floor(Step) && Steps * Step >= Max) return Step;
  }
}

// The turns' axis has room for five labels; the food's, up the short side, for four.
constexpr int kTurnSteps = 4;
constexpr int kAmountSteps = 3;

// Axis runs from 0 to Max (at least 1), labelled at whole steps, at most Steps of them.
void SetAxisTop(QValueAxis& Axis, int32_t Max, int Steps) {
  const double Top = std::max(1, Max);
  Axis.setRange(0, Top);
  Axis.setTickInterval(TickStep(Top, Steps));
}

void SetUpAxis(QValueAxis& Axis, int Steps) {
  Axis.setLabelFormat("%d");
  // The tick interval and anchor count only with dynamic ticks; fixed ticks would just divide the
  // range evenly.
  Axis.setTickType(QValueAxis::TicksDynamic);
  Axis.setTickAnchor(0);
  SetAxisTop(Axis, 1, Steps);
}

}  // namespace

TFoodChart::TFoodChart(QWidget* Parent) : QChartView(Parent) {
  setObjectName("foodChart");
  setFocusPolicy(Qt::NoFocus);
  setRenderHint(QPainter::Antialiasing, false);
  auto* Chart = new QChart;
  Chart->setTitle("Еда в муравейниках");
  Chart->legend()->setAlignment(Qt::AlignBottom);
  Chart->setMargins(QMargins(2, 2, 2, 2));
  Turns_ = new QValueAxis;
  SetUpAxis(*Turns_, kTurnSteps);
  Amount_ = new QValueAxis;
  SetUpAxis(*Amount_, kAmountSteps);
  Chart->addAxis(Turns_, Qt::AlignBottom);
  Chart->addAxis(Amount_, Qt::AlignLeft);
  Marker_ = new QLineSeries;
  Marker_->setName("Ход");
  Marker_->setPen(QPen(Qt::black, 1, Qt::DashLine));
  // Added before any colony's line: TurnAt calls mapToValue without a series, which then uses the
  // chart's first. A series must be in the chart before its axes can be attached.
  Chart->addSeries(Marker_);
  Marker_->attachAxis(Turns_);
  Marker_->attachAxis(Amount_);
  setChart(Chart);
}

void TFoodChart::Clear() {
  for (QLineSeries* Line : Lines_) {
    // removeSeries gives ownership back to the caller, hence the delete.
    chart()->removeSeries(Line);
    delete Line;
  }
  Lines_.clear();
  Marker_->clear();
  Shown_ = Marked_ = -1;
  Top_ = 0;
  SetAxisTop(*Turns_, 1, kTurnSteps);
  SetAxisTop(*Amount_, 1, kAmountSteps);
}

int32_t TFoodChart::PointCount(int32_t Hill) const {
  return Hill >= 0 && Hill < static_cast<int32_t>(Lines_.size())
             ? static_cast<int32_t>(Lines_[static_cast<size_t>(Hill)]->count())
             : 0;
}

void TFoodChart::Update(const std::vector<std::vector<int32_t>>& Food, int32_t Turn,
                        int32_t LastTurn, const QStringList& Names) {
  const auto Hills = static_cast<int32_t>(Names.size());
  while (static_cast<int32_t>(Lines_.size()) < Hills) {
    const auto i = Lines_.size();
    auto* Line = new QLineSeries;
    const QColor Colour = i < TWorldRenderer::kHillColors.size()
                              ? QColor::fromRgb(TWorldRenderer::kHillColors[i])
                              : QColor(Qt::gray);
    Line->setPen(QPen(Colour, 2));
    chart()->addSeries(Line);
    Line->attachAxis(Turns_);
    Line->attachAxis(Amount_);
    Lines_.push_back(Line);
  }
  for (int32_t i = 0; i < Hills; ++i) Lines_[static_cast<size_t>(i)]->setName(Names[i]);

  Turn = std::min(Turn, static_cast<int32_t>(Food.size()) - 1);
  if (Turn < Shown_) {
    // Back in time: the points after the turn go.
    for (QLineSeries* Line : Lines_)
      if (Line->count() > Turn + 1) Line->removePoints(Turn + 1, Line->count() - (Turn + 1));
    Shown_ = Turn;
  }
  for (int32_t i = 0; i < Hills; ++i) {
    QLineSeries& Line = *Lines_[static_cast<size_t>(i)];
    // The toolkit redraws the whole line for every point appended: a jump of many turns
    // replaces the line at once instead, or a jump to the end of a long game would take
    // seconds.
    const bool Whole = Turn - Shown_ > 1;
    QList<QPointF> Points = Whole ? Line.points() : QList<QPointF>();
    for (int32_t t = Shown_ + 1; t <= Turn; ++t) {
      const std::vector<int32_t>& Row = Food[static_cast<size_t>(t)];
      const int32_t Amount = i < static_cast<int32_t>(Row.size()) ? Row[static_cast<size_t>(i)] : 0;
      Top_ = std::max(Top_, Amount);
      Points.append(QPointF(t, Amount));
    }
    if (Whole)
      Line.replace(Points);
    else if (!Points.isEmpty())
      Line.append(Points);
  }
  Shown_ = std::max(Shown_, Turn);
  SetAxisTop(*Turns_, LastTurn, kTurnSteps);
  SetAxisTop(*Amount_, Top_ + Top_ / 10 + 1, kAmountSteps);
  if (Turn != Marked_ && Turn >= 0) {
    Marked_ = Turn;
    Marker_->replace(QList<QPointF>{QPointF(Turn, 0), QPointF(Turn, Amount_->max())});
  }
}

int32_t TFoodChart::TurnAt(QPoint Position) const {
  const QPointF Value = chart()->mapToValue(mapToScene(Position));
  const auto Turn = static_cast<int32_t>(std::lround(Value.x()));
  return std::clamp(Turn, 0, static_cast<int32_t>(Turns_->max()));
}

void TFoodChart::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && OnSeek_ &&
      chart()->plotArea().contains(mapToScene(Event->position().toPoint()))) {
    OnSeek_(TurnAt(Event->position().toPoint()));
    return;
  }
  QChartView::mousePressEvent(Event);
}

}  // namespace zv
