// Вид → Запахи: one colony's smell as a heat layer over the view that follows the view's
// turn, forwards and back, and the choice of all colonies giving back the debug drawing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>

#include <cstdlib>

#include "AppTestSupport.h"
#include "app/ActionUpdater.h"
#include "app/SmellMenu.h"
#include "draw/SmellLayer.h"
#include "draw/WorldRenderer.h"
#include "log/Log.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/SmellOwners.h"
#include "sim/WorldMirror.h"
#include "view/WorldView.h"

namespace zv {
namespace {

class SmellMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TFractalFoodInitializer Food(15);
    TGame Game(&Log);
    Game.SetOptions(TGameOptions(15, 10, 100, &Food));
    const std::string Forager = (test::BinFolder() + "/forager.so").toStdString();
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(Forager));
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(Forager));
    Game.Start();
    while (!Game.IsOver()) Game.DoTurn();
    View.SetCellSize(6);
  }

  // The view replayed from the start up to Turn.
  void ShowTurn(int32_t Turn) {
    View.Reset();
    for (int32_t i = 0; i < Log.EventCount(); ++i) {
      if (View.State() && View.CurrentTurn() == Turn) break;
      Log.GetEvent(i)->Apply(View);
    }
  }

  // The layer of Hill at the view's turn, from a mirror of its own.
  QImage Expected(int32_t Hill) const {
    TWorldMirror Mirror;
    TSmellOwners Owners(Mirror);
    for (int32_t i = 0; i < Log.EventCount() && Mirror.CurrentTurn() < View.CurrentTurn(); ++i)
      Log.GetEvent(i)->Apply(Owners);
    return SmellLayer(View.Renderer(), *View.State(), Owners, Hill);
  }

  QAction* Item(const char* Name) { return Menu.findChild<QAction*>(Name); }

  test::TAppSandbox Sandbox;
  TLog Log;
  TWorldView View;
  QMenu Menu;
  TActionUpdater Updater;
};

TEST_F(SmellMenuTest, OneColonysLayerFollowsTheViewsTurn) {
  View.SetDebugMode(true);
  TSmellOverlay* Overlay = AddSmellMenu(
      &Menu, Updater, [this] { return &Log; }, &View);
  ASSERT_NE(Overlay, nullptr);
  auto* Smells = Menu.findChild<QMenu*>("SmellMenu");
  ASSERT_NE(Smells, nullptr);
  EXPECT_EQ(Smells->title(), "Запахи");
  QStringList Texts;
  for (QAction* A : Smells->actions()) Texts << A->text();
  EXPECT_EQ(Texts,
            (QStringList{"Все колонии", "Колония 1", "Колония 2", "Колония 3", "Колония 4"}));
  EXPECT_TRUE(Item("SmellAllAction")->isChecked());

  ShowTurn(60);
  Updater.UpdateNow();
  EXPECT_TRUE(Item("SmellColony2Action")->isEnabled());
  EXPECT_FALSE(Item("SmellColony3Action")->isEnabled());  // two hills only

  Item("SmellColony2Action")->trigger();
  EXPECT_FALSE(View.DebugMode());
  EXPECT_EQ(Overlay->Hill(), 1);
  Overlay->Refresh();
  ASSERT_FALSE(Overlay->Layer().isNull());
  EXPECT_EQ(Overlay->Layer(), Expected(1));
  EXPECT_NE(Overlay->Layer(), Expected(0));

  // Forwards, the layer follows from where it was; back, from the copy kept before the
  // turn, or from the beginning before the first copy.
  Overlay->SetKeyframeStride(16);
  for (int32_t Turn : {80, 100, 30, 31, 10, 70}) {
    SCOPED_TRACE(Turn);
    ShowTurn(Turn);
    Overlay->Refresh();
    EXPECT_EQ(Overlay->Layer(), Expected(1));
  }
  EXPECT_EQ(Overlay->KeyframeCount(), 4u);  // turns 16, 32, 48, 64
  for (int32_t Turn : {40, 20, 21}) {
    SCOPED_TRACE(Turn);
    ShowTurn(Turn);
    Overlay->Refresh();
    EXPECT_EQ(Overlay->Layer(), Expected(1));
  }
  EXPECT_EQ(Overlay->KeyframeCount(), 1u);  // back to 40 from 32, to 20 from 16

  // On the screen the layer lies over the buffer where the view puts it, centred.
  View.resize(View.Buffer().width() + 41, View.Buffer().height() + 20);
  View.show();
  QApplication::processEvents();
  const QImage Shot = View.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int dx = (View.width() - (View.Buffer().width() - 1)) / 2;
  const int dy = (View.height() - (View.Buffer().height() - 1)) / 2;
  QImage Composed = View.Buffer().convertToFormat(QImage::Format_RGB32);
  {
    QPainter Painter(&Composed);
    Painter.drawImage(0, 0, Overlay->Layer());
  }
  int Tinted = 0;
  for (int y = 0; y < Composed.height(); ++y) {
    for (int x = 0; x < Composed.width(); ++x) {
      const QRgb Want = Composed.pixel(x, y), Got = Shot.pixel(dx + x, dy + y);
      if (Want != View.Buffer().pixel(x, y)) ++Tinted;
      // The screen's own blending may round a step apart.
      const bool Near = std::abs(qRed(Want) - qRed(Got)) <= 2 &&
                        std::abs(qGreen(Want) - qGreen(Got)) <= 2 &&
                        std::abs(qBlue(Want) - qBlue(Got)) <= 2;
      ASSERT_TRUE(Near) << x << "," << y;
    }
  }
  EXPECT_GT(Tinted, 0);

  // A colony without a hill in this world does nothing.
  Item("SmellColony4Action")->trigger();
  EXPECT_EQ(Overlay->Hill(), 1);

  Item("SmellAllAction")->trigger();
  EXPECT_TRUE(View.DebugMode());
  EXPECT_EQ(Overlay->Hill(), -1);
  EXPECT_FALSE(Overlay->isVisible());
}

TEST_F(SmellMenuTest, OutsideDebugModeThereIsNoChoice) {
  EXPECT_EQ(AddSmellMenu(
                &Menu, Updater, [this] { return &Log; }, &View),
            nullptr);
  EXPECT_TRUE(Menu.actions().isEmpty());
}

}  // namespace
}  // namespace zv
