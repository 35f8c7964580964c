// The map control: its listener operations as the replay drives them, what reaches the
// screen and when, and the operations of the main window.
#include "view/WorldView.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "draw/DrawTestSupport.h"

namespace zv {
namespace {

using test::AllPixels;
using test::Pixel;
using test::Rgb;
using test::TRgb;

// Colour of a cell with nothing on it while no background picture is set; the tests compare
// vacated cells with it.
const TRgb kWhite{255, 255, 255};

// Counts the times the control is painted.
class TCountingView : public TWorldView {
 public:
  // Tests compare this with a value read earlier, because showing the control and starting a game
  // may add paints of their own.
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent* Event) override {
    ++Paints;
    TWorldView::paintEvent(Event);
  }
};

// An 11 x 11 game with two hills and ant 0 of hill 0 at (0, 0).
void StartGame(TWorldView& View) {
  // InitMap comes first because it creates the state that the other calls add to. Hill 0 must
  // exist before AddAnt(0), which puts the new ant on that hill.
  View.InitMap(11);
  View.AddHill({0, 0}, "a");
  View.AddHill({10, 10}, "b");
  View.AddFood({5, 5}, 2);
  View.AddAnt(0);
}

// grab() renders the control through paintEvent even when it is hidden, so a call on a
// TCountingView would raise Paints. The tests that count paints therefore read Buffer() instead.
QImage Screen(TWorldView& View) {
  return View.grab().toImage();
}

TEST(WorldView, AnEmptyViewShowsOnlyItsColour) {
  TWorldView View;
  EXPECT_EQ(View.CurrentTurn(), 0);
  EXPECT_FALSE(View.GameInProgress());
  EXPECT_EQ(View.State(), nullptr);
  EXPECT_EQ(View.CellSize(), 8);
  EXPECT_EQ(Rgb(View.Color()), Rgb(View.palette().color(QPalette::Window)));
  View.SetColor(QColor(10, 20, 30));
  View.resize(50, 40);
  EXPECT_TRUE(AllPixels(Screen(View), 0, 0, 50, 40, {10, 20, 30}));
}

TEST(WorldView, ListenerOperationsChangeTheMirrorAndTheBuffer) {
  TWorldView View;
  StartGame(View);
  EXPECT_TRUE(View.GameInProgress());
  const TWorldRenderer& R = View.Renderer();
  const TRect From = R.CellRect(0, 0), To = R.CellRect(1, 0);
  // Ant 0 starts on its own hill and is drawn in that hill's colour, so this pixel differs from
  // white until the ant leaves.
  EXPECT_EQ(Pixel(View.Buffer(), From.Left, From.Top), Rgb(R.HillColor(0)));
  View.Move(0, 1, 0);
  // The right and bottom bounds are exclusive. The whole content square must turn white, so a
  // partial erase of the ant would be caught.
  EXPECT_TRUE(AllPixels(View.Buffer(), From.Left, From.Top, From.Right, From.Bottom, kWhite));
  EXPECT_TRUE(AllPixels(View.Buffer(), To.Left, To.Top, To.Right, To.Bottom, Rgb(R.HillColor(0))));
  for (int i = 0; i < 3; ++i) View.EndTurn();
  EXPECT_EQ(View.CurrentTurn(), 3);
  EXPECT_EQ(View.State()->GetAnt(0).Position(), (TPoint{1, 0}));
}

TEST(WorldView, OnlyTheEndOfATurnPutsTheBufferOnTheScreen) {
  TCountingView View;
  View.resize(120, 120);
  View.show();
  StartGame(View);
  // Delivers the paint events queued by show() and the set-up, so that they fall before the
  // baseline count and not into the test.
  QApplication::processEvents();
  const int Before = View.Paints;
  View.Move(0, 1, 0);
  View.Get(0);
  View.AddHill({5, 0}, "c");
  EXPECT_EQ(View.Paints, Before);
  View.EndTurn();
  // No events are processed after EndTurn, so the count can rise only if the control repaints
  // during the call itself. An update left in the event queue would not be seen here.
  EXPECT_EQ(View.Paints, Before + 1);
}

TEST(WorldView, AHeldPaintPutsSeveralTurnsOnTheScreenOnce) {
  TCountingView View;
  View.resize(120, 120);
  View.show();
  StartGame(View);
  QApplication::processEvents();
  const int Before = View.Paints;
  View.HoldPaint();
  for (int i = 0; i < 5; ++i) View.EndTurn();
  EXPECT_EQ(View.Paints, Before);
  // Five turns ended while painting was held, and releasing it paints once, at once, with the
  // latest buffer.
  View.ReleasePaint();
  EXPECT_EQ(View.Paints, Before + 1);
  View.ReleasePaint();  // nothing new to show
  EXPECT_EQ(View.Paints, Before + 1);
  View.EndTurn();  // released: each end of turn paints again
  EXPECT_EQ(View.Paints, Before + 2);
}

TEST(WorldView, PointsOfTheControlNameTheirCells) {
  TWorldView View;
  StartGame(View);  // 11 x 11, cell size 8
  // The extra 20 and 10 pixels leave a margin around the drawing, so the point just above and left
  // of the first cell still lies inside the control.
  View.resize(View.Buffer().width() + 20, View.Buffer().height() + 10);
  const QRect First = View.CellSquare({0, 0});
  const QRect Last = View.CellSquare({10, 10});
  EXPECT_EQ(First.size(), QSize(8, 8));
  // Ten cells of 8 pixels lie between the two corners: 10 * 8 = 80 in both directions.
  EXPECT_EQ(Last.topLeft() - First.topLeft(), QPoint(80, 80));
  EXPECT_EQ(View.CellAt(First.topLeft()), std::optional<TPoint>(TPoint{0, 0}));
  EXPECT_EQ(View.CellAt(First.bottomRight()), std::optional<TPoint>(TPoint{0, 0}));
  // QRect::bottomRight() is the last pixel inside the square, so one pixel further right is
  // already the first column of cell (1, 0).
  EXPECT_EQ(View.CellAt(First.bottomRight() + QPoint(1, 0)), std::optional<TPoint>(TPoint{1, 0}));
  EXPECT_EQ(View.CellAt(Last.bottomRight()), std::optional<TPoint>(TPoint{10, 10}));
  EXPECT_EQ(View.CellAt(Last.bottomRight() + QPoint(1, 1)), std::nullopt);  // the frame
  EXPECT_EQ(View.CellAt(First.topLeft() - QPoint(1, 1)), std::nullopt);
  // A scrollable view is never smaller than its drawing.
  View.SetScrollable(true);
  // The request for 10 x 10 is raised to the buffer's size. Once scrolling is switched off, the
  // same request is taken as given.
  View.resize(10, 10);
  EXPECT_EQ(View.size(), View.Buffer().size());
  View.SetScrollable(false);
  View.resize(10, 10);
  EXPECT_EQ(View.size(), QSize(10, 10));
}

TEST(WorldView, AViewThatIsNotShownPaintsNothingAndFailsNothing) {
  TCountingView View;
  StartGame(View);
  EXPECT_NO_THROW(View.EndTurn());
  EXPECT_NO_THROW(View.Redisplay());
  // Qt sends no paint events to a control that was never shown, so EndTurn and Redisplay must
  // return normally with the count still at zero.
  EXPECT_EQ(View.Paints, 0);
}

TEST(WorldView, TheBufferIsCentredInTheControl) {
  struct Case {
    int W, H, dx, dy;
  };
  // The buffer is 92 by (92 + label room); dx = (W - 91) / 2 truncated towards zero.
  const Case Cases[] = {{200, 250, 54, 0}, {92, 92, 0, 0}, {50, 40, -20, 0}, {91, 91, 0, 0}};
  TWorldView View;
  View.SetColor(QColor(1, 2, 3));
  StartGame(View);
  const QImage& B = View.Buffer();
  for (const Case& c0 : Cases) {
    Case c = c0;
    // The height includes label room that is not a fixed number here, so dy is worked out from the
    // real buffer. As with dx, integer division truncates towards zero: (50 - 91) / 2 gives -20.
    c.dy = (c.H - (B.height() - 1)) / 2;
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    View.resize(c.W, c.H);
    const QImage S = Screen(View);
    ASSERT_EQ(S.width(), c.W);
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        const int bx = x - c.dx, by = y - c.dy;
        // A negative offset crops the drawing: at width 50, control column 0 shows buffer column
        // 20. Pixels outside the buffer must have the control's own colour.
        const bool InBuffer = bx >= 0 && by >= 0 && bx < B.width() && by < B.height();
        const TRgb Want = InBuffer ? Pixel(B, bx, by) : TRgb{1, 2, 3};
        if (Pixel(S, x, y) != Want) {
          ADD_FAILURE() << "pixel " << x << ", " << y;
          return;
        }
      }
  }
}

TEST(WorldView, CellSizeChangesRebuildOnlyWithANewValueAndAState) {
  TCountingView View;
  View.resize(120, 120);
  View.show();
  QApplication::processEvents();
  int Paints = View.Paints;
  View.SetCellSize(8);  // the current value: nothing at all
  EXPECT_EQ(View.Paints, Paints);
  View.SetCellSize(10);  // no state: stored, and the screen repainted at once
  EXPECT_EQ(View.CellSize(), 10);
  EXPECT_TRUE(View.Buffer().isNull());
  EXPECT_EQ(View.Paints, ++Paints);
  StartGame(View);
  const int Width = View.Buffer().width();
  EXPECT_EQ(View.Renderer().CellRect(0, 0).Width(), 9);
  // QImage changes its cache key whenever the image is altered or replaced, so an equal key shows
  // that the buffer was neither rebuilt nor drawn on.
  const qint64 Key = View.Buffer().cacheKey();
  Paints = View.Paints;
  View.SetCellSize(10);
  EXPECT_EQ(View.Buffer().cacheKey(), Key);
  EXPECT_EQ(View.Paints, Paints);
  View.SetCellSize(4);
  // Going from 10 to 4 makes each of the 11 columns 6 pixels narrower, 66 in all; the fixed border
  // does not scale.
  EXPECT_EQ(View.Buffer().width(), Width - 11 * 6);
  EXPECT_EQ(View.Paints, ++Paints);
  View.Reset();
  const qint64 ResetKey = View.Buffer().cacheKey();
  View.SetCellSize(6);
  EXPECT_EQ(View.Buffer().cacheKey(), ResetKey);
  EXPECT_EQ(View.CellSize(), 6);
  // The count was not read again after Reset, so this one extra paint has to cover both Reset and
  // SetCellSize.
  EXPECT_EQ(View.Paints, ++Paints);
}

TEST(WorldView, BackgroundChangesAreComparedByObject) {
  TWorldView View;
  StartGame(View);
  QImage Picture(40, 40, QImage::Format_RGB32);
  Picture.fill(qRgb(0, 0, 200));
  View.SetBackground(&Picture);
  // Cell (4, 4) holds no hill, food or ant, so its pixels show the background itself.
  const TRect r = View.Renderer().CellRect(4, 4);
  EXPECT_EQ(Pixel(View.Buffer(), r.Left, r.Top), (TRgb{0, 0, 200}));
  const qint64 Key = View.Buffer().cacheKey();
  View.SetBackground(&Picture);
  EXPECT_EQ(View.Buffer().cacheKey(), Key);
  View.SetBackground(nullptr);
  EXPECT_EQ(View.Background(), nullptr);
  EXPECT_EQ(Pixel(View.Buffer(), r.Left, r.Top), kWhite);
}

TEST(WorldView, ResetKeepsTheLastDrawingAndTheGameFlag) {
  TWorldView View;
  StartGame(View);
  View.EndTurn();
  const QImage Before = View.Buffer().copy();
  View.Reset();
  EXPECT_EQ(View.State(), nullptr);
  EXPECT_EQ(View.CurrentTurn(), 0);
  EXPECT_TRUE(View.GameInProgress());
  EXPECT_EQ(View.Buffer(), Before);
  // With no state left, a late move or end of turn must be ignored and must leave the last drawing
  // as it was.
  View.Move(0, 1, 0);
  View.EndTurn();
  EXPECT_EQ(View.Buffer(), Before);
}

TEST(WorldView, TheEndOfTheGameCallsTheHandlerWithTheView) {
  TWorldView View;
  View.EndGame();  // no handler: only the flag
  int Calls = 0;
  View.SetOnGameEnd([&](TWorldView& Sender) {
    EXPECT_EQ(&Sender, &View);
    ++Calls;
  });
  View.EndGame();  // no state yet: still called
  EXPECT_EQ(Calls, 1);
  StartGame(View);
  View.EndGame();
  EXPECT_EQ(Calls, 2);
  EXPECT_FALSE(View.GameInProgress());
  View.SetOnGameEnd([](TWorldView&) { throw std::runtime_error("results failed"); });
  // An exception from the handler passes through EndGame to the caller.
  EXPECT_THROW(View.EndGame(), std::runtime_error);
}

TEST(WorldView, DebugModeShowsTheSmellsOfTheTurnJustPlayedAtItsEnd) {
  // The run without debug mode is the control: the same calls must leave the cell white, so the
  // tint can come only from the mode.
  for (const bool Debug : {false, true}) {
    SCOPED_TRACE(Debug);
    TWorldView View;
    View.SetDebugMode(Debug);
    StartGame(View);
    View.Move(0, 0, 1);
    View.Smell(0, 9);
    // The ant covers the content square; the tint shows on the cell's last column.
    const TRect r = View.Renderer().CellRect(0, 1);
    EXPECT_TRUE(AllPixels(View.Buffer(), r.Right, r.Top, r.Right + 1, r.Bottom + 1, kWhite));
    View.EndTurn();
    const TRgb Tint = Debug ? TRgb{205, 255, 205} : kWhite;
    EXPECT_TRUE(AllPixels(View.Buffer(), r.Right, r.Top, r.Right + 1, r.Bottom + 1, Tint));
    // This takes the ant on to (0, 2) and uncovers cell (0, 1), so the check below can cover the
    // whole cell and not just its last column.
    View.Move(0, 0, 1);  // a redraw of the cell keeps the tint (of the next turn now)
    const TRgb Later = Debug ? TRgb{206, 255, 206} : kWhite;  // intensity 99
    EXPECT_TRUE(AllPixels(View.Buffer(), r.Left, r.Top, r.Right + 1, r.Bottom + 1, Later));
  }
}

// What a turn's end left in the mirrored world of the test below.
struct TSeenTurn {
  int32_t Turn;
  bool Stunned;   // ant 0
  int32_t Smell;  // on (0, 0)
  bool operator==(const TSeenTurn&) const = default;
  friend void PrintTo(const TSeenTurn& s, std::ostream* Out) {
    *Out << "turn " << s.Turn << (s.Stunned ? " stunned" : " active") << " smell " << s.Smell;
  }
};

TEST(WorldView, ADebugRebuildThatFailsStillEndsTheTurn) {
  // A sixth hill has no colour, so every rebuild of this game fails; in debug mode that is
  // one at the end of every turn. What the mirror replays must not depend on it.
  std::vector<TSeenTurn> Seen[2];
  for (const bool Debug : {false, true}) {
    SCOPED_TRACE(Debug);
    TWorldView View;
    View.SetDebugMode(Debug);
    View.InitMap(11);
    for (const TPoint P : {TPoint{0, 0}, {10, 10}, {0, 10}, {10, 0}, {5, 10}, {0, 5}})
      View.AddHill(P, "h");
    ASSERT_EQ(View.State()->HillCount(), 6);
    View.AddAnt(0);  // ant 0 on (0, 0)
    View.AddAnt(5);  // ant 1 on (0, 5)
    for (int i = 0; i < 4; ++i) View.Move(1, 0, -1);
    ASSERT_EQ(View.State()->GetAnt(1).Position(), (TPoint{0, 1}));
    View.Bite(1, 0, -1);
    View.Smell(0, 7);
    for (int i = 0; i < 12; ++i) {
      View.EndTurn();
      const TGameState& S = *View.State();
      Seen[Debug].push_back({S.Timer().Turn(), !S.GetAnt(0).IsActive(),
                             S.GetCellXY(0, 0).Smell().Intensity(S.Timer().Turn())});
    }
    EXPECT_EQ(View.CurrentTurn(), 12);
  }
  EXPECT_EQ(Seen[1], Seen[0]);
  // The stun wore off and the mark faded meanwhile, so the comparison saw both happen.
  EXPECT_TRUE(Seen[0].front().Stunned);
  EXPECT_FALSE(Seen[0].back().Stunned);
  EXPECT_LT(Seen[0].back().Smell, Seen[0].front().Smell);
}

TEST(WorldView, LabelsFollowTheScoreFromGetAndPutOn) {
  TWorldView View;
  StartGame(View);
  View.AddFood({0, 0}, 3);
  const TWorldRenderer& R = View.Renderer();
  const TRect a = const_cast<TWorldRenderer&>(R).LabelRect(*View.State(), View.State()->GetHill(0));
  const QRect Box(a.Left, a.Top, a.Width(), a.Height());
  // AddFood alone does not redraw the label, which makes this a usable "before" picture.
  const QImage Zero = View.Buffer().copy(Box);  // the label still reads 0
  View.Get(0);                                  // 2 left on the hill: "a: 2"
  const QImage Two = View.Buffer().copy(Box);
  EXPECT_NE(Zero, Two);
  // Put returns the food to the hill, 3 again, and Get takes it back to 2, so the label must match
  // the earlier picture exactly.
  View.Put(0);
  View.Get(0);
  EXPECT_EQ(View.Buffer().copy(Box), Two);
}

TEST(WorldView, ANameThatIsNotUtf8IsShownWithReplacementCharacters) {
  TWorldView View;
  View.InitMap(11);
  View.AddHill({0, 0}, "\xFF\xFE\xC3(name");
  EXPECT_EQ(View.State()->GetHill(0).Name(), "\uFFFD\uFFFD\uFFFD(name");
  const int W = const_cast<TWorldRenderer&>(View.Renderer()).LabelWidth(View.State()->GetHill(0));
  EXPECT_EQ(W, QFontMetrics(View.Renderer().Canvas().Font(), &View.Buffer())
                       .horizontalAdvance(QString::fromUtf8("\uFFFD\uFFFD\uFFFD(name: 1999")) +
                   4);
}

}  // namespace
}  // namespace zv
