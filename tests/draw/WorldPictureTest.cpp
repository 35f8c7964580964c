// The picture of a replayed world at a turn: what it draws as the events come, with the
// drawing held off, after a seek, and with one colony's smell chosen; and what its owner
// learns.
#include "draw/WorldPicture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "draw/SmellLayer.h"
#include "log/Log.h"
#include "sim/SmellOwners.h"

namespace zv {
namespace {

// Two hills on a 7 by 7 map; ant 0 walks right from (0, 0) and marks its cell every turn,
// picks food up in turn 3 and brings it home; ant 1 of hill 1 marks (6, 6) once.
std::string Game(int32_t Turns) {
  std::string Text =
      "InitMap 7\nAddFood 2 0 2\nAddHill 0 0 \"a\"\nAddHill 6 6 \"b\"\nEndTurn\n"
      "AddAnt 0 0 0\nAddAnt 6 6 1\nS 1 1\n";
  for (int32_t Turn = 1; Turn <= Turns; ++Turn) {
    Text += Turn <= 2 ? "M 0 R\n" : Turn == 3 ? "G 0\n" : Turn <= 5 ? "M 0 L\n" : "";
    if (Turn == 6) Text += "P 0\n";
    Text += "S 0 1\nEndTurn\n";
  }
  return Text + "EndGame\n";
}

// The picture after the first Events events of Log.
void Apply(const TLog& Log, int32_t Events, TWorldPicture& Picture) {
  for (int32_t i = 0; i < Events; ++i) Log.GetEvent(i)->Apply(Picture);
}

// The index of the event after the end of turn Turn.
int32_t AfterTurn(const TLog& Log, int32_t Turn) {
  int32_t Ends = -1;  // the set-up's end of turn counts as turn 0
  for (int32_t i = 0; i < Log.EventCount(); ++i)
    if (Log.GetEvent(i)->IsEndTurn() && ++Ends == Turn) return i + 1;
  return Log.EventCount();
}

TEST(WorldPictureTest, PicturesDrawnInOtherWaysEqualOneDrawnEventByEvent) {
  TLog Log;
  Log.LoadFromText(Game(8));
  struct TCase {
    const char* Name;
    bool Debug;
    int32_t CellSize;
  };
  const TCase Cases[] = {
      {"plain", false, 8}, {"small", false, 3}, {"debug", true, 8}, {"debug, small", true, 3}};
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    TPictureOptions Options;
    Options.Debug = c.Debug;
    Options.CellSize = c.CellSize;
    for (const int32_t Turn : {0, 3, 7}) {
      SCOPED_TRACE(Turn);
      const int32_t Events = AfterTurn(Log, Turn);
      TWorldPicture Straight(Options);
      Apply(Log, Events, Straight);
      ASSERT_FALSE(Straight.Buffer().isNull());

      // Drawing held off but for the last event (as an animation skips turns in debug
      // mode): the layout still follows, and the end of the turn draws everything.
      if (c.Debug) {
        TWorldPicture Skipping(Options);
        for (int32_t i = 0; i < Events; ++i) {
          Skipping.SetDrawing(i == Events - 1);
          Log.GetEvent(i)->Apply(Skipping);
        }
        EXPECT_TRUE(Skipping.Buffer() == Straight.Buffer());
      }

      // A seek: the world put back without drawing, then drawn anew. (In debug mode the
      // smells drawn anew are those of the turn reached, not of the turn just played.)
      if (c.Debug) continue;
      TWorldPicture Seeking(Options);
      Apply(Log, AfterTurn(Log, 8), Seeking);
      EXPECT_EQ(Seeking.Restore([&](TWorldMirror& Mirror) {
        Mirror.Reset();
        for (int32_t i = 0; i < Events; ++i) Log.GetEvent(i)->Apply(Mirror);
        return Events;
      }),
                Events);
      EXPECT_EQ(Seeking.CurrentTurn(), Straight.CurrentTurn());
      EXPECT_TRUE(Seeking.Buffer() == Straight.Buffer());
    }
  }
}

TEST(WorldPictureTest, AChosenColonysSmellIsLaidOverTheDrawingWithoutTheTint) {
  TLog Log;
  Log.LoadFromText(Game(8));
  const int32_t Events = AfterTurn(Log, 5);
  TPictureOptions Options;
  Options.Debug = true;
  Options.SmellHill = 0;
  TWorldPicture Chosen(Options);
  EXPECT_FALSE(Chosen.DebugMode());
  Apply(Log, Events, Chosen);

  // The drawing is the plain one; the picture has hill 0's layer over it, made from the
  // owners of the marks that the picture followed.
  TWorldPicture Plain;
  Apply(Log, Events, Plain);
  EXPECT_TRUE(Chosen.Buffer() == Plain.Buffer());
  TWorldMirror Mirror;
  TSmellOwners Owners(Mirror);
  for (int32_t i = 0; i < Events; ++i) Log.GetEvent(i)->Apply(Owners);
  const QImage Want = WithSmellLayer(Plain.Buffer(), Plain.Renderer(), *Mirror.State(), Owners, 0);
  EXPECT_TRUE(Chosen.Picture() == Want);
  EXPECT_FALSE(Chosen.Picture() == Plain.Picture());
  // Hill 1's mark is not hill 0's: its cell is drawn as without a layer.
  const TRect r = Plain.Renderer().CellRect(6, 5);
  EXPECT_EQ(Chosen.Picture().pixel(r.Right, r.Bottom), Plain.Buffer().pixel(r.Right, r.Bottom));
}

// Counts what a picture tells its owner.
class TCountingObserver : public IPictureObserver {
 public:
  int Rebuilt = 0, Shown = 0, Ended = 0;
  std::function<void()> OnEnd;

 private:
  void PictureRebuilt() override { ++Rebuilt; }
  void TurnShown() override { ++Shown; }
  void GameEnded() override {
    ++Ended;
    if (OnEnd) OnEnd();
  }
};

TEST(WorldPictureTest, TheOwnerLearnsOfNewLayoutsEndsOfTurnsAndTheEnd) {
  TCountingObserver Observer;
  TWorldPicture Picture({}, &Observer);
  Picture.InitMap(7);
  Picture.AddHill({0, 0}, "a");
  Picture.AddFood({3, 3}, 2);
  Picture.AddAnt(0);
  EXPECT_EQ(Observer.Rebuilt, 2);  // the map and the hill
  EXPECT_EQ(Observer.Shown, 0);
  for (int i = 0; i < 3; ++i) Picture.EndTurn();
  EXPECT_EQ(Observer.Shown, 3);
  EXPECT_EQ(Observer.Rebuilt, 2);
  Picture.SetDebugMode(true);  // every end of turn draws everything anew
  Picture.EndTurn();
  EXPECT_EQ(Observer.Rebuilt, 3);
  // The end of the game's handler is the one place whose errors reach the replay.
  Observer.OnEnd = [] { throw std::runtime_error("handler"); };
  EXPECT_THROW(Picture.EndGame(), std::runtime_error);
  EXPECT_EQ(Observer.Ended, 1);
  EXPECT_FALSE(Picture.GameInProgress());
}

}  // namespace
}  // namespace zv
