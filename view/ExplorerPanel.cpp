/*
 * Stacks the colonies' legend, the cell and ant inspector and the food chart in one column; the
 * chart alone has a stretch factor, so it takes the height the other two leave.
 */
#include "view/ExplorerPanel.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "view/AntInspector.h"
#include "view/FoodChart.h"
#include "view/Legend.h"

namespace zv {

TExplorerPanel::TExplorerPanel(QWidget* Parent) : QWidget(Parent) {
  setObjectName("explorerPanel");
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(4, 4, 4, 4);

  auto* Colonies = new QGroupBox("Колонии", this);
  auto* ColoniesLayout = new QVBoxLayout(Colonies);
  ColoniesLayout->setContentsMargins(4, 4, 4, 4);
  Legend_ = new TLegend(Colonies);
  // TLegend sets its minimum height in its own constructor; using it as the maximum too fixes the
  // height, so extra room goes to the chart.
  Legend_->setMaximumHeight(Legend_->minimumHeight());
  ColoniesLayout->addWidget(Legend_);

  auto* Inspect = new QGroupBox("Клетка и муравей", this);
  auto* InspectLayout = new QVBoxLayout(Inspect);
  InspectLayout->setContentsMargins(4, 4, 4, 4);
  Inspector_ = new TAntInspector(Inspect);
  InspectLayout->addWidget(Inspector_);

  Chart_ = new TFoodChart(this);
  Chart_->setMinimumHeight(180);

  Layout->addWidget(Colonies);
  Layout->addWidget(Inspect);
  Layout->addWidget(Chart_, 1);
  setMinimumWidth(360);
  setMaximumWidth(480);
}

QSize TExplorerPanel::sizeHint() const {
  return {460, QWidget::sizeHint().height()};
}

}  // namespace zv
