// The drawing of the world into the buffer, pixel by pixel: layout, cells, food, ants,
// smells, labels and the background picture.
#include "draw/WorldRenderer.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "draw/DrawTestSupport.h"

namespace zv {
namespace {

using test::AllPixels;
using test::Pixel;
using test::Rgb;
using test::TRgb;

const TRgb kWhite{255, 255, 255};
const TRgb kBlack{0, 0, 0};

class WorldRendererTest : public ::testing::Test {
 protected:
  void NewState(int32_t Size) { State = std::make_unique<TGameState>(Size); }
  void Hill(TPoint P, const std::string& Name) {
    State->AddHill(std::make_unique<TAntsHill>(State->HillCount(), Name, P, &State->Timer(), 0));
  }
  TAnt& Ant(int32_t HillIndex, TPoint P) {
    State->AddAnt(std::make_unique<TAnt>(State->AntCount(), HillIndex, P, &State->Timer()));
    return State->GetAnt(State->AntCount() - 1);
  }
  void Rebuild(int32_t CellSize = 8) {
    R.SetCellSize(CellSize);
    R.Rebuild(*State);
  }
  const QImage& Image() const { return R.Buffer(); }
  TRgb Margin() const { return Rgb(QGuiApplication::palette().color(QPalette::Button)); }
  int TextWidth(const std::string& s) const {
    return QFontMetrics(R.Canvas().Font(), &R.Buffer())
        .horizontalAdvance(QString::fromStdString(s));
  }
  int TextHeight() const { return QFontMetrics(R.Canvas().Font(), &R.Buffer()).height(); }

  std::unique_ptr<TGameState> State = std::make_unique<TGameState>(11);
  TWorldRenderer R;
};

TEST_F(WorldRendererTest, AnElevenMapOfCellSizeEightWithoutHills) {
  Rebuild();
  ASSERT_EQ(Image().width(), 92);
  ASSERT_EQ(Image().height(), 92);
  EXPECT_TRUE(AllPixels(Image(), 0, 0, 92, 1, Margin()));
  EXPECT_TRUE(AllPixels(Image(), 0, 91, 92, 92, Margin()));
  EXPECT_TRUE(AllPixels(Image(), 0, 0, 1, 92, Margin()));
  EXPECT_TRUE(AllPixels(Image(), 91, 0, 92, 92, Margin()));
  EXPECT_TRUE(AllPixels(Image(), 1, 1, 91, 2, kBlack));
  EXPECT_TRUE(AllPixels(Image(), 1, 90, 91, 91, kBlack));
  EXPECT_TRUE(AllPixels(Image(), 1, 1, 2, 91, kBlack));
  EXPECT_TRUE(AllPixels(Image(), 90, 1, 91, 91, kBlack));
  EXPECT_TRUE(AllPixels(Image(), 2, 2, 90, 90, kWhite));
  EXPECT_EQ(R.CellRect(0, 0), (TRect{2, 2, 9, 9}));
  EXPECT_EQ(R.CellRect(10, 10), (TRect{82, 82, 89, 89}));
}

TEST_F(WorldRendererTest, ContentSquaresLeaveTheLastColumnAndRowOfEachCell) {
  Hill({0, 0}, "a");
  Hill({10, 10}, "b");
  Ant(0, {0, 0});
  Ant(1, {10, 10});
  Rebuild();
  const TRect a = R.CellRect(0, 0), b = R.CellRect(10, 10);
  EXPECT_EQ(a.Width(), 7);
  EXPECT_TRUE(AllPixels(Image(), a.Left, a.Top, a.Right, a.Bottom, Rgb(R.HillColor(0))));
  EXPECT_TRUE(AllPixels(Image(), a.Right, a.Top, a.Right + 1, a.Bottom + 1, kWhite));
  EXPECT_TRUE(AllPixels(Image(), a.Left, a.Bottom, a.Right + 1, a.Bottom + 1, kWhite));
  EXPECT_TRUE(AllPixels(Image(), b.Left, b.Top, b.Right, b.Bottom, Rgb(R.HillColor(1))));
  EXPECT_EQ(Pixel(Image(), b.Right, b.Bottom), kWhite);
  EXPECT_EQ(Pixel(Image(), b.Right + 1, b.Bottom + 1), kBlack);  // the frame
}

TEST_F(WorldRendererTest, TheFontSizeFollowsTheCellSize) {
  const int32_t Sizes[][2] = {{2, 8}, {8, 8}, {11, 8}, {12, 9}, {32, 29}};
  for (const auto& s : Sizes) {
    SCOPED_TRACE(s[0]);
    Rebuild(s[0]);
    EXPECT_EQ(R.Canvas().Font().pointSize(), s[1]);
  }
}

TEST_F(WorldRendererTest, FoodIsADiscOfGreysWithALighterOutline) {
  struct Case {
    int32_t Food;
    TRgb Fill, Outline;
  };
  const Case Cases[] = {
      {1, {204, 204, 204}, {230, 230, 230}},   {2, {153, 153, 153}, {204, 204, 204}},
      {3, {102, 102, 102}, {179, 179, 179}},   {4, {51, 51, 51}, {153, 153, 153}},
      {5, {0, 0, 0}, {128, 128, 128}},         {7, {0, 0, 0}, {128, 128, 128}},
      {2000000000, {0, 0, 0}, {128, 128, 128}}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Food);
    NewState(11);
    State->AddFood({3, 4}, c.Food);
    Rebuild();
    const TRect r = R.CellRect(3, 4);
    const int cx = r.Left + 3, cy = r.Top + 3;
    EXPECT_TRUE(AllPixels(Image(), cx - 1, cy - 1, cx + 2, cy + 2, c.Fill));
    // The middle of each side of the square is on the outline, its corners are outside.
    EXPECT_EQ(Pixel(Image(), cx, r.Top), c.Outline);
    EXPECT_EQ(Pixel(Image(), cx, r.Bottom - 1), c.Outline);
    EXPECT_EQ(Pixel(Image(), r.Left, cy), c.Outline);
    EXPECT_EQ(Pixel(Image(), r.Right - 1, cy), c.Outline);
    EXPECT_EQ(Pixel(Image(), r.Left, r.Top), kWhite);
    EXPECT_EQ(Pixel(Image(), r.Right - 1, r.Bottom - 1), kWhite);
    EXPECT_TRUE(AllPixels(Image(), r.Right, r.Top, r.Right + 1, r.Bottom + 1, kWhite));
  }
}

TEST_F(WorldRendererTest, SmallCellsShowFoodAsSquaresAndDiscs) {
  const TRgb Fill{102, 102, 102}, Outline{179, 179, 179};
  struct Case {
    int32_t CellSize;
    bool Outlined;  // the outline colour appears
    bool Corners;   // the corners of the content square are filled
  };
  // From cell size 4 on the food is a disc: even the 3 by 3 one of cell size 4 leaves out
  // the corners of its square.
  const Case Cases[] = {{2, false, true}, {3, false, true}, {4, false, false}, {5, true, false}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.CellSize);
    NewState(11);
    State->AddFood({5, 5}, 3);
    Rebuild(c.CellSize);
    const TRect r = R.CellRect(5, 5);
    ASSERT_EQ(r.Width(), c.CellSize - 1);
    bool SawOutline = false;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        const TRgb p = Pixel(Image(), x, y);
        SawOutline = SawOutline || p == Outline;
        EXPECT_TRUE(p == Fill || p == Outline || p == kWhite) << x << ", " << y;
      }
    EXPECT_EQ(SawOutline, c.Outlined);
    EXPECT_EQ(Pixel(Image(), r.Left, r.Top) == Fill, c.Corners);
    EXPECT_EQ(Pixel(Image(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), Fill);
    EXPECT_TRUE(AllPixels(Image(), r.Right, r.Top, r.Right + 1, r.Bottom + 1, kWhite));
  }
}

TEST_F(WorldRendererTest, AnAntWithFoodAndAStunnedAntWithACross) {
  Hill({0, 0}, "a");
  Hill({10, 0}, "b");
  Hill({0, 10}, "c");
  TAnt& Carrier = Ant(2, {4, 4});
  State->AddFood({4, 4}, 1);
  State->GetFood(Carrier.Index());
  Rebuild();
  const TRgb Orange{255, 150, 54};
  const TRect r = R.CellRect(4, 4);
  // The mark fills the square shrunk by cs / 4 = 2.
  EXPECT_TRUE(AllPixels(Image(), r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3, kBlack));
  EXPECT_TRUE(AllPixels(Image(), r.Left, r.Top, r.Right, r.Top + 2, Orange));
  EXPECT_TRUE(AllPixels(Image(), r.Left, r.Top, r.Left + 2, r.Bottom, Orange));
  EXPECT_TRUE(AllPixels(Image(), r.Left, r.Bottom - 2, r.Right, r.Bottom, Orange));
  EXPECT_TRUE(AllPixels(Image(), r.Right - 2, r.Top, r.Right, r.Bottom, Orange));

  State->BiteAnt(Carrier);  // drops the food into its cell
  State->GetFood(Carrier.Index());
  R.RedrawCell(*State, {4, 4});
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Pixel(Image(), r.Left + i, r.Top + i), kBlack);
    EXPECT_EQ(Pixel(Image(), r.Left + i, r.Bottom - 1 - i), kBlack);
  }
  // Each stroke leaves out the opposite corner.
  EXPECT_EQ(Pixel(Image(), r.Right - 1, r.Bottom - 1), Orange);
  EXPECT_EQ(Pixel(Image(), r.Right - 1, r.Top), Orange);
  EXPECT_EQ(Pixel(Image(), r.Left + 1, r.Top), Orange);
  EXPECT_EQ(Pixel(Image(), r.Left + 3, r.Top + 3), kBlack);
}

TEST_F(WorldRendererTest, TheCarriedFoodIsASquareUpToCellSizeFiveThenADisc) {
  const TRgb Blue = Rgb(TWorldRenderer::HillColor(0));
  for (const int32_t cs : {2, 3, 4, 5, 6, 7, 8, 9, 12}) {
    SCOPED_TRACE(cs);
    NewState(11);
    Hill({0, 0}, "a");
    TAnt& Carrier = Ant(0, {4, 4});
    State->AddFood({4, 4}, 1);
    State->GetFood(Carrier.Index());
    Rebuild(cs);
    const TRect r = R.CellRect(4, 4), m = r.Shrunk(cs / 4);
    const bool Square = m.Width() <= 2;
    EXPECT_EQ(Square, cs <= 5);
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        const bool InMark = x >= m.Left && x < m.Right && y >= m.Top && y < m.Bottom;
        const bool Corner = (x == m.Left || x == m.Right - 1) && (y == m.Top || y == m.Bottom - 1);
        // The middle row and column (two of each for an even size) cross the whole disc.
        const bool Middle = std::abs(2 * x + 1 - (m.Left + m.Right)) <= 1 ||
                            std::abs(2 * y + 1 - (m.Top + m.Bottom)) <= 1;
        if (!InMark || (Corner && !Square)) {
          EXPECT_EQ(Pixel(Image(), x, y), Blue) << x << ", " << y;
        } else if (Square || Middle) {
          EXPECT_EQ(Pixel(Image(), x, y), kBlack) << x << ", " << y;
        }
      }
    EXPECT_TRUE(AllPixels(Image(), r.Right, r.Top, r.Right + 1, r.Bottom + 1, kWhite));
  }
}

TEST_F(WorldRendererTest, TheShownAntIsTheCarrierElseTheFirstActiveElseTheLast) {
  Hill({0, 0}, "a");
  Hill({10, 10}, "b");
  struct Case {
    const char* Name;
    bool AStunned, BStunned, AFood;
    int Shown;  // 0 is A, 1 is B
    bool BFood = false;
  };
  const Case Cases[] = {{"stunned A, active B", true, false, false, 1},
                        {"both stunned", true, true, false, 1},
                        {"stunned A with food", true, false, true, 0},
                        {"both active", false, false, false, 0},
                        // The first active ant is not the end of the look: a carrier after it wins.
                        {"both active, B with food", false, false, false, 1, true},
                        {"both with food", false, false, true, 0, true}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    NewState(11);
    Hill({0, 0}, "a");
    Hill({10, 10}, "b");
    TAnt& A = Ant(0, {5, 5});
    TAnt& B = Ant(1, {5, 5});
    if (c.AStunned) State->BiteAnt(A);
    if (c.BStunned) State->BiteAnt(B);
    State->AddFood({5, 5}, 2);
    if (c.AFood) State->GetFood(A.Index());
    if (c.BFood) State->GetFood(B.Index());
    EXPECT_EQ(TWorldRenderer::ShownAnt(State->GetCellXY(5, 5)), c.Shown == 0 ? &A : &B);
    Rebuild();
    const TRect r = R.CellRect(5, 5);
    EXPECT_EQ(Pixel(Image(), r.Left + 1, r.Top), Rgb(R.HillColor(c.Shown)));
  }
  EXPECT_EQ(TWorldRenderer::ShownAnt(State->GetCellXY(1, 1)), nullptr);
}

TEST_F(WorldRendererTest, SmellsTintWholeCellSquaresInDebugModeOnly) {
  Hill({0, 0}, "a");
  TAnt& A = Ant(0, {3, 3});
  while (State->Timer().Turn() < 10) State->NextTurn();
  State->SetSmell(A.Index(), 7);
  State->MoveAnt(A.Index(), 1, 0);
  struct Case {
    int32_t Turn;
    bool Debug;
    TRgb Tint;
  };
  const Case Cases[] = {{10, true, {205, 255, 205}},  {30, true, {215, 255, 215}},
                        {31, true, {216, 255, 216}},  {32, true, {216, 255, 216}},
                        {33, true, {217, 255, 217}},  {109, true, {255, 255, 255}},
                        {110, true, {255, 255, 255}}, {30, false, {255, 255, 255}}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Turn);
    while (State->Timer().Turn() < c.Turn) State->NextTurn();
    R.SetDebugMode(c.Debug);
    Rebuild();
    const TRect r = R.CellRect(3, 3);
    EXPECT_TRUE(AllPixels(Image(), r.Left, r.Top, r.Right + 1, r.Bottom + 1, c.Tint));
    EXPECT_EQ(Pixel(Image(), r.Left, r.Bottom + 1), kWhite);  // the cell below has no mark
  }
}

TEST_F(WorldRendererTest, ALabelShowsNameAndScoreInABoxSizedForFourDigits) {
  Hill({0, 0}, "Bob");
  Hill({10, 10}, "Al");
  State->AddFood({0, 0}, 7);
  Rebuild();
  const TAntsHill& Bob = State->GetHill(0);
  EXPECT_EQ(R.LabelText(*State, Bob), "Bob: 7");
  const int W = TextWidth("Bob: 1999") + 4, H = TextHeight() + 4;
  EXPECT_EQ(R.LabelWidth(Bob), W);
  EXPECT_EQ(R.LabelHeight("Bob: 7"), H);
  // Margins: 2 at the sides (two hills always fit), the label height plus 2 on top.
  const int Tm = H + 2, Lm = 2;
  ASSERT_EQ(Image().width(), 2 * Lm + 88);
  ASSERT_EQ(Image().height(), 2 * Tm + 88);
  // Upper-left hill: the box starts on the frame column and ends on the frame row.
  const TRect a = R.LabelRect(*State, Bob);
  EXPECT_EQ(a, (TRect{Lm - 1, Tm - H, Lm - 1 + W, Tm}));
  // Lower-right hill: it ends on the frame column and starts on the frame row.
  const int WAl = TextWidth("Al: 1999") + 4;
  const TRect b = R.LabelRect(*State, State->GetHill(1));
  EXPECT_EQ(b, (TRect{Lm + 88 + 1 - WAl, Tm + 88, Lm + 88 + 1, Tm + 88 + H}));

  const TRgb Blue = Rgb(R.HillColor(0)), Text = Rgb(R.TextColor());
  EXPECT_TRUE(AllPixels(Image(), a.Left, a.Top, a.Right, a.Top + 1, kBlack));
  EXPECT_TRUE(AllPixels(Image(), a.Left, a.Top, a.Left + 1, a.Bottom, kBlack));
  EXPECT_TRUE(AllPixels(Image(), a.Right - 1, a.Top, a.Right, a.Bottom, kBlack));
  EXPECT_TRUE(AllPixels(Image(), a.Left + 1, a.Top + 1, a.Right - 1, a.Top + 2, Blue));
  // The text lies inside the shrunk box and needs no more than the width of "Bob: 7".
  int TextLeft = 1 << 30, TextRight = -1;
  for (int y = a.Top; y < a.Bottom; ++y)
    for (int x = a.Left; x < a.Right; ++x) {
      const TRgb p = Pixel(Image(), x, y);
      EXPECT_TRUE(p == Blue || p == Text || p == kBlack) << x << ", " << y;
      if (p == Text && x > a.Left && x < a.Right - 1 && y > a.Top && y < a.Bottom - 1) {
        TextLeft = std::min(TextLeft, x);
        TextRight = std::max(TextRight, x);
      }
    }
  ASSERT_GE(TextRight, 0) << "no text drawn";
  EXPECT_GE(TextLeft, a.Left + 2);
  EXPECT_LT(TextRight, a.Left + 2 + TextWidth("Bob: 7"));
  EXPECT_LT(TextRight, a.Left + 2 + TextWidth("Bob: 1999") - TextWidth("99") + 1);

  // The whole box as the toolkit draws it by itself: the outline, the inside in the
  // hill's colour and the text with its top-left corner two pixels inside the box.
  QImage Want(W, H, QImage::Format_RGB32);
  Want.fill(qRgb(0, 0, 0));
  {
    QPainter Painter(&Want);
    Painter.fillRect(1, 1, W - 2, H - 2, QColor(Blue.R, Blue.G, Blue.B));
    Painter.setClipRect(2, 2, W - 4, H - 4);
    Painter.setFont(R.Canvas().Font());
    Painter.setPen(R.TextColor());
    Painter.drawText(2, 2 + QFontMetrics(R.Canvas().Font(), &Want).ascent(), "Bob: 7");
  }
  EXPECT_TRUE(Image().copy(a.Left, a.Top, W, H) == Want);
}

TEST_F(WorldRendererTest, ANewScoreCoversTheOldOneInTheSameBox) {
  Hill({0, 0}, "Bob");
  Hill({10, 10}, "Al");
  State->AddFood({0, 0}, 1999);
  Rebuild();
  const QImage Wide = Image().copy();
  State->AddFood({0, 0}, -1998);
  R.DrawLabels(*State);
  NewState(11);
  Hill({0, 0}, "Bob");
  Hill({10, 10}, "Al");
  State->AddFood({0, 0}, 1);
  TWorldRenderer Fresh;
  Fresh.Rebuild(*State);
  const TRect a = Fresh.LabelRect(*State, State->GetHill(0));
  const QRect Box(a.Left, a.Top, a.Width(), a.Height());
  EXPECT_NE(Wide.copy(Box), Image().copy(Box));
  EXPECT_EQ(Fresh.Buffer().copy(Box), Image().copy(Box));
}

TEST_F(WorldRendererTest, LabelsThatDoNotFitAreCentredOnTheSideEdges) {
  const std::string Long = "A rather long player name";
  const std::string Names[4] = {Long, Long + "!", "x", "yy"};
  NewState(21);
  const TPoint Corners[4] = {{0, 0}, {20, 0}, {0, 20}, {20, 20}};
  for (int i = 0; i < 4; ++i) Hill(Corners[i], Names[i]);
  Rebuild();
  const int P = 168;
  const int W0 = TextWidth(Long + ": 1999") + 4, W1 = TextWidth(Long + "!: 1999") + 4;
  const int W2 = TextWidth("x: 1999") + 4, W3 = TextWidth("yy: 1999") + 4;
  ASSERT_GE(W0, P / 2);
  ASSERT_LT(W3, P / 2);
  EXPECT_FALSE(R.LabelFits(*State, State->GetHill(0)));
  EXPECT_FALSE(R.LabelFits(*State, State->GetHill(1)));
  EXPECT_TRUE(R.LabelFits(*State, State->GetHill(2)));
  const int Lm = std::max(W0, W1) + 2, H = TextHeight() + 4, Tm = H + 2;
  EXPECT_EQ(Image().width(), 2 * Lm + P);
  EXPECT_EQ(Image().height(), 2 * Tm + P);
  EXPECT_EQ(R.LabelRect(*State, State->GetHill(0)),
            (TRect{Lm - W0 / 2, Tm - H, Lm - W0 / 2 + W0, Tm}));
  const int R1 = Lm + 160 + 8 - W1 / 2;
  EXPECT_EQ(R.LabelRect(*State, State->GetHill(1)), (TRect{R1, Tm - H, R1 + W1, Tm}));
  EXPECT_EQ(R.LabelRect(*State, State->GetHill(2)),
            (TRect{Lm - 1, Tm + P, Lm - 1 + W2, Tm + P + H}));
  EXPECT_EQ(R.LabelRect(*State, State->GetHill(3)),
            (TRect{Lm + P + 1 - W3, Tm + P, Lm + P + 1, Tm + P + H}));
  // The label boxes are drawn in their hills' colours.
  const TRect b = R.LabelRect(*State, State->GetHill(1));
  EXPECT_EQ(Pixel(Image(), b.Left + 1, b.Top + 1), Rgb(R.HillColor(1)));
  EXPECT_EQ(Pixel(Image(), b.Right - 1, b.Top + 1), kBlack);
}

TEST_F(WorldRendererTest, LabelBoxesSitBesideTheirHillsOrCentredOnTheSideEdges) {
  const std::string Long = "A rather long player name";
  struct THill {
    TPoint P;
    std::string Name;
    bool Left, Upper;  // the side and the half of the map the hill is in
    bool Fits;
  };
  struct Case {
    const char* Name;
    int32_t Size;
    std::vector<THill> Hills;
  };
  const Case Cases[] = {
      {"four short names in the corners",
       21,
       {{{0, 0}, "p0", true, true, true},
        {{20, 0}, "p1", false, true, true},
        {{0, 20}, "p2", true, false, true},
        {{20, 20}, "p3", false, false, true}}},
      {"four long names in the corners",
       21,
       {{{0, 0}, Long, true, true, false},
        {{20, 0}, Long + "!", false, true, false},
        {{0, 20}, Long + "?", true, false, false},
        {{20, 20}, Long + ".", false, false, false}}},
      {"two long names always fit",
       21,
       {{{20, 0}, Long, false, true, true}, {{0, 20}, Long + "!", true, false, true}}},
      {"the middle of an odd map: column 10 is right, row 10 upper",
       21,
       {{{9, 10}, "l", true, true, true},
        {{10, 10}, Long, false, true, false},
        {{9, 11}, Long + "!", true, false, false},
        {{10, 11}, "r", false, false, true}}},
      {"the middle of an even map: column 10 is right, row 10 lower",
       20,
       {{{9, 9}, Long, true, true, false},
        {{10, 9}, "r", false, true, true},
        {{9, 10}, "l", true, false, true},
        {{10, 10}, Long + "!", false, false, false}}},
  };
  const int cs = 8;
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    NewState(c.Size);
    for (const THill& h : c.Hills) Hill(h.P, h.Name);
    Rebuild(cs);
    const int P = c.Size * cs, H = TextHeight() + 4;
    const auto Width = [&](const THill& h) { return TextWidth(h.Name + ": 1999") + 4; };
    int Lm = 2;
    for (const THill& h : c.Hills) {
      // The table's fits agree with the rule: narrower than half the map, or two hills.
      ASSERT_EQ(h.Fits, Width(h) < P / 2 || c.Hills.size() <= 2) << h.Name;
      if (!h.Fits) Lm = std::max(Lm, Width(h) + 2);
    }
    const int Tm = H + 2;
    EXPECT_EQ(Image().width(), 2 * Lm + P);
    EXPECT_EQ(Image().height(), 2 * Tm + P);
    for (int32_t i = 0; i < State->HillCount(); ++i) {
      const THill& h = c.Hills[static_cast<size_t>(i)];
      SCOPED_TRACE(i);
      const TAntsHill& Hill = State->GetHill(i);
      const int W = Width(h);
      EXPECT_EQ(R.LabelFits(*State, Hill), h.Fits);
      const TRect r = R.LabelRect(*State, Hill);
      EXPECT_EQ(r.Width(), W);
      EXPECT_EQ(r.Height(), H);
      // Above the hill's cell, ending on the row just above it; or below, beginning on
      // the row just below it.
      if (h.Upper) {
        EXPECT_EQ(r.Bottom, Tm + h.P.Y * cs);
      } else {
        EXPECT_EQ(r.Top, Tm + (h.P.Y + 1) * cs);
      }
      // Beside the cell from the column left of it (left side) or up to the column right
      // of it (right side); not fitting, centred on the cell's left edge or on the column
      // right of the cell.
      const int CellLeft = Lm + h.P.X * cs, CellRight = CellLeft + cs;
      const int Want =
          h.Fits ? (h.Left ? CellLeft - 1 : CellRight) : (h.Left ? CellLeft : CellRight);
      EXPECT_EQ(h.Fits ? (h.Left ? r.Left : r.Right - 1) : r.Left + W / 2, Want);
    }
  }
}

TEST_F(WorldRendererTest, TwoWideLabelsAreCutOffAtTheBufferEdge) {
  NewState(5);
  Hill({0, 0}, std::string(60, 'W'));
  Hill({4, 4}, std::string(60, 'M'));
  Rebuild();
  EXPECT_TRUE(R.LabelFits(*State, State->GetHill(0)));
  EXPECT_EQ(Image().width(), 2 * 2 + 40);
  const TRect a = R.LabelRect(*State, State->GetHill(0));
  EXPECT_GT(a.Right, Image().width());
  EXPECT_EQ(Pixel(Image(), Image().width() - 1, a.Top), kBlack);  // the top edge runs on
  EXPECT_EQ(Pixel(Image(), Image().width() - 1, a.Top + 1), Rgb(R.HillColor(0)));
}

TEST_F(WorldRendererTest, ASixthHillHasNoLabelAndItsAntsAreNotDrawn) {
  NewState(11);
  for (int i = 0; i < 6; ++i) Hill({i, 5}, "h");
  Ant(5, {8, 8});
  EXPECT_THROW(Rebuild(), ERangeError);
  EXPECT_EQ(Pixel(Image(), R.CellRect(8, 8).Left, R.CellRect(8, 8).Top), kWhite);
}

class BackgroundTest : public WorldRendererTest {
 protected:
  void Picture(int W, int H) {
    Pic = QImage(W, H, QImage::Format_RGB32);
    Pic.fill(qRgb(200, 0, 0));
    R.SetBackground(&Pic);
  }
  // The rows and columns of the map background that show the picture.
  TRect Covered() const {
    const QImage& M = R.MapBackground();
    TRect c{M.width(), M.height(), -1, -1};
    for (int y = 0; y < M.height(); ++y)
      for (int x = 0; x < M.width(); ++x)
        if (Pixel(M, x, y) == TRgb{200, 0, 0}) {
          c.Left = std::min(c.Left, x);
          c.Top = std::min(c.Top, y);
          c.Right = std::max(c.Right, x + 1);
          c.Bottom = std::max(c.Bottom, y + 1);
        } else {
          EXPECT_EQ(Pixel(M, x, y), kWhite) << x << ", " << y;
        }
    return c;
  }
  QImage Pic;
};

TEST_F(BackgroundTest, APictureIsCentredAtItsSizeOrShrunkToFit) {
  struct Case {
    int W, H;
    TRect Shown;  // on the 88 by 88 map background
  };
  const Case Cases[] = {
      {40, 30, {24, 29, 63, 58}},  // own size, without its last column and row
      {41, 31, {23, 28, 63, 58}},  {88, 88, {0, 0, 87, 87}},
      {176, 88, {0, 22, 87, 65}},  // half size
      {176, 98, {0, 20, 87, 67}},  // 19.5 and 68.5 round to the even 20 and 68
      {100, 300, {29, 0, 58, 87}},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    Picture(c.W, c.H);
    Rebuild();
    ASSERT_EQ(R.MapBackground().width(), 88);
    EXPECT_EQ(Covered(), c.Shown);
  }
}

TEST_F(BackgroundTest, APictureOfTheMapsSizeOrSmallerIsCopiedPixelForPixel) {
  // Every pixel of the picture has its own colour, so a copy that is shifted, scaled or
  // takes another part of the picture shows.
  struct Case {
    int W, H, Left, Top;  // the picture's place on the 88 by 88 map background
    QImage::Format Format;
  };
  const Case Cases[] = {{40, 30, 24, 29, QImage::Format_RGB32},
                        {41, 31, 23, 28, QImage::Format_RGB32},
                        {41, 31, 23, 28, QImage::Format_RGB888},  // as many pictures load
                        {88, 88, 0, 0, QImage::Format_ARGB32},
                        {1, 88, 43, 0, QImage::Format_RGB32}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " format " +
                 std::to_string(c.Format));
    Pic = QImage(c.W, c.H, c.Format);
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) Pic.setPixel(x, y, qRgb(x * 2, y * 2, 77));
    R.SetBackground(&Pic);
    Rebuild();
    const QImage& M = R.MapBackground();
    bool Failed = false;
    for (int y = 0; y < 88 && !Failed; ++y)
      for (int x = 0; x < 88 && !Failed; ++x) {
        const int px = x - c.Left, py = y - c.Top;
        // Without the picture's last column and row.
        const bool Shown = px >= 0 && py >= 0 && px < c.W - 1 && py < c.H - 1;
        const TRgb Want = Shown ? Pixel(Pic, px, py) : kWhite;
        if (Pixel(M, x, y) != Want) {
          ADD_FAILURE() << "map background pixel " << x << ", " << y << " is " << Pixel(M, x, y)
                        << ", not " << Want;
          Failed = true;
        }
      }
  }
}

TEST_F(BackgroundTest, CellsShowThePictureUnderTheirContents) {
  Picture(40, 30);
  Hill({0, 0}, "a");
  Hill({10, 10}, "b");
  Rebuild();
  const int Lm = 2, Tm = (Image().height() - 88) / 2;
  // Map pixel (30, 40) is inside the picture.
  EXPECT_EQ(Pixel(Image(), Lm + 30, Tm + 40), (TRgb{200, 0, 0}));
  EXPECT_EQ(Pixel(Image(), Lm + 10, Tm + 10), kWhite);
  // A redrawn cell puts the picture back, but not on its last column and row.
  State->AddFood({3, 4}, 5);
  R.RedrawCell(*State, {3, 4});
  State->AddFood({3, 4}, -5);
  R.RedrawCell(*State, {3, 4});
  const TRect r = R.CellRect(3, 4);
  EXPECT_TRUE(AllPixels(Image(), r.Left, r.Top, r.Right, r.Bottom, {200, 0, 0}));
  R.SetBackground(nullptr);
  Rebuild();
  EXPECT_TRUE(AllPixels(Image(), r.Left, r.Top, r.Right, r.Bottom, kWhite));
}

TEST_F(BackgroundTest, ARedrawnCellTakesItsOwnPartOfAPictureUpToTheFrame) {
  // Every pixel of a picture of the map's size has its own colour: a redraw that took
  // the wrong part of the picture, or touched the cell's last column and row, shows.
  Pic = QImage(88, 88, QImage::Format_RGB32);
  for (int y = 0; y < 88; ++y)
    for (int x = 0; x < 88; ++x) Pic.setPixel(x, y, qRgb(x * 2 + 1, y * 2 + 1, (x * y) % 200));
  R.SetBackground(&Pic);
  Hill({0, 0}, "a");
  Hill({10, 10}, "b");
  Rebuild();
  const int Lm = 2, Tm = (Image().height() - 88) / 2;
  // The map background as the buffer should show it under every cell: the picture, one
  // to one, without its last column and row, which stay white.
  const auto Under = [&](int x, int y) { return x < 87 && y < 87 ? Pixel(Pic, x, y) : kWhite; };
  const auto CheckCellSquare = [&](TPoint Cell) {
    SCOPED_TRACE(std::to_string(Cell.X) + ", " + std::to_string(Cell.Y));
    for (int y = Cell.Y * 8; y < Cell.Y * 8 + 8; ++y)
      for (int x = Cell.X * 8; x < Cell.X * 8 + 8; ++x)
        ASSERT_EQ(Pixel(Image(), Lm + x, Tm + y), Under(x, y)) << "map pixel " << x << ", " << y;
  };
  // Cells in the middle, in the last column, in the last row and in the corner by the
  // frame: an ant comes and goes, food is put down and taken away again.
  for (const TPoint Cell : {TPoint{3, 4}, TPoint{10, 5}, TPoint{6, 10}, TPoint{10, 9}}) {
    CheckCellSquare(Cell);
    TAnt& A = Ant(0, Cell);
    R.RedrawCell(*State, Cell);
    State->AddFood(Cell, 3);
    R.RedrawCell(*State, Cell);
    State->MoveAnt(A.Index(), Cell.X > 0 ? -1 : 1, 0);
    R.RedrawCell(*State, Cell);
    State->AddFood(Cell, -3);
    R.RedrawCell(*State, Cell);
    CheckCellSquare(Cell);
  }
  // The frame stays black along the map's last column and row.
  EXPECT_TRUE(AllPixels(Image(), Lm + 88, Tm - 1, Lm + 89, Tm + 89, kBlack));
  EXPECT_TRUE(AllPixels(Image(), Lm - 1, Tm + 88, Lm + 89, Tm + 89, kBlack));
}

TEST_F(WorldRendererTest, ALabelExactlyHalfTheMapWideDoesNotFitBesideItsHill) {
  // With cell size 2 the map of S cells is 2 S pixels wide: S equal to the label's width
  // makes the label exactly half the map wide, S one more makes it narrower than half.
  const std::string Name = "Half";
  R.SetCellSize(2);
  QFont Font = R.Canvas().Font();
  Font.setPointSize(8);  // the label font of every cell size up to 11
  const int W = QFontMetrics(Font).horizontalAdvance(QString::fromStdString(Name + ": 1999")) + 4;
  for (const int Size : {W, W + 1}) {
    SCOPED_TRACE(Size);
    NewState(Size);
    const TPoint Corners[3] = {{0, 0}, {Size - 1, Size - 1}, {Size - 1, 0}};
    for (const TPoint& p : Corners) Hill(p, Name);
    Rebuild(2);
    ASSERT_EQ(R.LabelWidth(State->GetHill(0)), W);
    const bool Fits = W < Size;  // narrower than half of 2 x Size
    EXPECT_EQ(R.LabelFits(*State, State->GetHill(0)), Fits);
    EXPECT_EQ(R.LeftMargin(*State), Fits ? 2 : W + 2);
    EXPECT_EQ(Image().width(), 2 * (Fits ? 2 : W + 2) + 2 * Size);
  }
}

}  // namespace
}  // namespace zv
