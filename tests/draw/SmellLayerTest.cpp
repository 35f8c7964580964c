// One colony's smell as a heat layer: the colony's cells tinted in its colour over their
// whole cell square, fading with the mark's age, and nothing of the other colonies.
#include <gtest/gtest.h>

#include <QImage>

#include "draw/SmellLayer.h"
#include "draw/WorldRenderer.h"
#include "log/Log.h"
#include "sim/SmellOwners.h"
#include "sim/WorldMirror.h"

namespace zv {
namespace {

TEST(SmellLayerTest, TheAlphaFollowsTheIntensityInEightSteps) {
  const struct {
    int32_t Intensity, Alpha;
  } Cases[] = {{0, 0},    {-3, 0},   {1, 60},    {12, 60},  {13, 80},
               {50, 120}, {99, 200}, {100, 200}, {250, 200}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Intensity);
    EXPECT_EQ(HeatAlpha(c.Intensity), c.Alpha);
  }
}

TEST(SmellLayerTest, OnlyTheChosenColonysCellsAreTinted) {
  TWorldMirror Mirror;
  TSmellOwners Owners(Mirror);
  TLog Log;
  // Ant 0 of hill 0 marks (0, 0) in turn 2 and (1, 0) in turn 3; ant 1 of hill 1 marks
  // (4, 4) in turn 2. Then 40 more turns.
  std::string Text =
      "InitMap 5\nAddHill 0 0 \"a\"\nAddHill 4 4 \"b\"\nEndTurn\nAddAnt 0 0 0\nS 0 1\n"
      "AddAnt 4 4 1\nS 1 1\nEndTurn\nM 0 R\nS 0 1\nEndTurn\n";
  for (int i = 0; i < 40; ++i) Text += "EndTurn\n";
  Log.LoadFromText(Text);
  for (int32_t i = 0; i < Log.EventCount(); ++i) Log.GetEvent(i)->Apply(Owners);
  TWorldRenderer Renderer;
  Renderer.Rebuild(*Mirror.State());
  const int32_t Turn = Mirror.State()->Timer().Turn() - 1;

  const QImage Layer = SmellLayer(Renderer, *Mirror.State(), Owners, 0);
  ASSERT_EQ(Layer.size(), Renderer.Buffer().size());
  const auto At = [&](int32_t x, int32_t y, int dx, int dy) {
    const TRect r = Renderer.CellRect(x, y);
    return Layer.pixel(r.Left + dx, r.Top + dy);
  };
  const QRgb Hill0 = TWorldRenderer::kHillColors[0];
  const auto Tint = [&](int32_t Intensity) {
    return qRgba(qRed(Hill0), qGreen(Hill0), qBlue(Hill0), HeatAlpha(Intensity));
  };
  const int32_t Older = Mirror.State()->GetCellXY(0, 0).Smell().Intensity(Turn);
  const int32_t Newer = Mirror.State()->GetCellXY(1, 0).Smell().Intensity(Turn);
  ASSERT_GT(Older, 0);
  ASSERT_EQ(Newer, Older + 1);
  EXPECT_EQ(At(0, 0, 0, 0), Tint(Older));
  EXPECT_EQ(At(0, 0, 7, 7), Tint(Older));  // the separating column and row too
  EXPECT_EQ(At(1, 0, 3, 3), Tint(Newer));
  EXPECT_EQ(qAlpha(At(4, 4, 3, 3)), 0);  // the other colony's mark
  EXPECT_EQ(qAlpha(At(2, 2, 3, 3)), 0);
  EXPECT_EQ(qAlpha(Layer.pixel(0, 0)), 0);  // the margin

  // The other colony's layer shows only its own cell; a hill without a colour, nothing.
  const QImage Other = SmellLayer(Renderer, *Mirror.State(), Owners, 1);
  EXPECT_EQ(qAlpha(Other.pixel(Renderer.CellRect(4, 4).Left, Renderer.CellRect(4, 4).Top)),
            HeatAlpha(Older));
  EXPECT_EQ(qAlpha(Other.pixel(Renderer.CellRect(0, 0).Left, Renderer.CellRect(0, 0).Top)), 0);
  EXPECT_TRUE(SmellLayer(Renderer, *Mirror.State(), Owners, 5).isNull());

  // Laid over the picture, the tint lies between the map's white and the colour.
  const QImage Shown = WithSmellLayer(Renderer.Buffer(), Renderer, *Mirror.State(), Owners, 0);
  const QRgb p = Shown.pixel(Renderer.CellRect(0, 0).Left, Renderer.CellRect(0, 0).Top + 7);
  EXPECT_LT(qRed(p), 255);
  EXPECT_GT(qRed(p), qRed(Hill0));
  EXPECT_EQ(Shown.pixel(0, 0), Renderer.Buffer().pixel(0, 0));
}

}  // namespace
}  // namespace zv
