// TExplorerPanel: the side panel beside the map: the legend of the colonies, the ant
// inspector and the food chart, one under the other.
#pragma once

#include <QWidget>

namespace zv {

class TLegend;
class TAntInspector;
class TFoodChart;

class TExplorerPanel : public QWidget {
 public:
  explicit TExplorerPanel(QWidget* Parent = nullptr);

  TLegend& Legend() const { return *Legend_; }
  TAntInspector& Inspector() const { return *Inspector_; }
  TFoodChart& Chart() const { return *Chart_; }
  // Wide enough for the colonies' names beside their numbers; the map takes the rest.
  QSize sizeHint() const override;

 private:
  TLegend* Legend_;
  TAntInspector* Inspector_;
  TFoodChart* Chart_;
};

}  // namespace zv
