// The mirror of the replayed world: what each event changes, what it asks to be drawn, and
// the errors it drops.
#include "sim/WorldMirror.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Format.h"
#include "log/Log.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/Player.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

// Records every request of the mirror as a short word; can be told to raise on a kind.
class TRecorder : public IMirrorObserver {
 public:
  void CellChanged(TPoint P) override { Note(Format("cell %d %d", P.X, P.Y)); }
  void LabelsChanged() override { Note("labels"); }
  void LayoutChanged() override { Note("layout"); }
  void TurnEnding() override { Note("ending"); }
  void TurnEnded() override { Note("ended"); }
  void GameEnded() override { Note("game end"); }

  // Returns the requests since the last call, joined with "; ", and clears the list, so each check
  // sees only what happened after the previous one.
  std::string Take() {
    std::string Result;
    for (const std::string& s : Log) Result += (Result.empty() ? "" : "; ") + s;
    Log.clear();
    return Result;
  }

  // Compared with the start of the recorded text: "cell" raises for "cell 0 0" and for any other
  // cell. Empty means nothing raises.
  std::string RaiseOn;  // a word whose request raises after it was recorded
  std::vector<std::string> Log;

 private:
  // Records first and throws second, so Take also shows the request that failed.
  void Note(const std::string& What) {
    Log.push_back(What);
    if (!RaiseOn.empty() && What.rfind(RaiseOn, 0) == 0) throw std::runtime_error("drawing failed");
  }
};

// Builds an 11 x 11 world with hill 0 at (0, 0) and hill 1 at (10, 10), ant 0 of hill 0
// and ant 1 of hill 1 on their hills, 3 food on (0, 0); forgets the drawing requests.
void Prepare(TWorldMirror& Mirror, TRecorder& Recorder) {
  // The order matters: hills need a map and ants need their hill. Ants are numbered as they are
  // added, so AddAnt(0) makes ant 0 and AddAnt(1) makes ant 1, whose hill indexes happen to be the
  // same numbers.
  Mirror.InitMap(11);
  Mirror.AddHill({0, 0}, "a");
  Mirror.AddHill({10, 10}, "b");
  Mirror.AddAnt(0);
  Mirror.AddAnt(1);
  Mirror.AddFood({0, 0}, 3);
  Recorder.Take();
}

// Recorder is declared before Mirror because Mirror keeps a pointer to it: members are destroyed
// in reverse order, so the observer outlives its user.
class WorldMirrorTest : public ::testing::Test {
 protected:
  WorldMirrorTest() : Mirror(&Recorder) { Prepare(Mirror, Recorder); }

  // Dereferences the mirror's state, so it may be used only while there is a world, not after
  // Reset.
  const TGameState& State() { return *Mirror.State(); }

  TRecorder Recorder;
  TWorldMirror Mirror;
};

TEST(WorldMirror, EachEventChangesTheWorldAndAsksForItsDrawingInOrder) {
  // One event on a freshly prepared world, the exact requests it must cause, and a check of the
  // world afterwards.
  struct Case {
    const char* Name;
    std::function<void(TWorldMirror&)> Event;
    const char* Drawing;
    std::function<bool(const TGameState&)> Changed;
  };
  // A move asks for the old and then the new cell; off the map the ant stays at (0, 0) and that
  // cell is asked for twice. A bite asks only for its target, (9, 10) here, and for nothing if the
  // target is outside. Getting food takes the 3 on the hill to 2. Putting without food changes
  // nothing but still asks for drawing. Events naming an unknown ant, hill or cell leave the world
  // as it was and draw nothing.
  const Case Cases[] = {
      {"move", [](TWorldMirror& m) { m.Move(0, 1, 0); }, "cell 0 0; cell 1 0",
       [](const TGameState& s) {
         return s.GetAnt(0).Position() == TPoint{1, 0};
       }},
      {"move off the map", [](TWorldMirror& m) { m.Move(0, 0, -1); }, "cell 0 0; cell 0 0",
       [](const TGameState& s) {
         return s.GetAnt(0).Position() == TPoint{0, 0};
       }},
      {"bite inside", [](TWorldMirror& m) { m.Bite(1, -1, 0); }, "cell 9 10",
       [](const TGameState& s) { return s.GetAnt(1).IsActive(); }},
      {"bite off the map", [](TWorldMirror& m) { m.Bite(1, 1, 0); }, "",
       [](const TGameState& s) { return s.GetAnt(1).IsActive(); }},
      {"get", [](TWorldMirror& m) { m.Get(0); }, "cell 0 0; labels",
       [](const TGameState& s) { return s.GetAnt(0).HasFood() && s.GetCellXY(0, 0).Food() == 2; }},
      {"put without food", [](TWorldMirror& m) { m.Put(0); }, "cell 0 0; labels",
       [](const TGameState& s) { return s.GetCellXY(0, 0).Food() == 3; }},
      {"smell draws nothing", [](TWorldMirror& m) { m.Smell(0, 42); }, "",
       [](const TGameState& s) { return s.GetCellXY(0, 0).Smell().Value() == 42; }},
      {"food",
       [](TWorldMirror& m) {
         m.AddFood({3, 4}, 2);
       },
       "cell 3 4", [](const TGameState& s) { return s.GetCellXY(3, 4).Food() == 2; }},
      {"food outside",
       [](TWorldMirror& m) {
         m.AddFood({11, 0}, 2);
       },
       "", [](const TGameState& s) { return s.GetCellXY(10, 0).Food() == 0; }},
      {"ant of a hill", [](TWorldMirror& m) { m.AddAnt(1); }, "cell 10 10",
       [](const TGameState& s) {
         return s.AntCount() == 3 && s.GetAnt(2).HillIndex() == 1 &&
                s.GetAnt(2).Position() == TPoint{10, 10} && s.GetCellXY(10, 10).AntCount() == 2;
       }},
      {"ant of no hill", [](TWorldMirror& m) { m.AddAnt(2); }, "",
       [](const TGameState& s) { return s.AntCount() == 2; }},
      {"unknown ant", [](TWorldMirror& m) { m.Move(7, 1, 0); }, "",
       [](const TGameState& s) { return s.AntCount() == 2; }},
      {"hill",
       [](TWorldMirror& m) {
         m.AddHill({5, 5}, "c");
       },
       "layout",
       [](const TGameState& s) {
         return s.HillCount() == 3 && s.GetHill(2).Index() == 2 && s.GetHill(2).MaxAnts() == 0;
       }},
      {"hill outside",
       [](TWorldMirror& m) {
         m.AddHill({11, 5}, "c");
       },
       "", [](const TGameState& s) { return s.HillCount() == 2; }},
      {"end of turn", [](TWorldMirror& m) { m.EndTurn(); }, "ending; ended",
       [](const TGameState& s) { return s.Timer().Turn() == 1; }},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    // A new recorder and world for each case keep the numbers in the table independent of the
    // cases before it.
    TRecorder Fresh;
    TWorldMirror m(&Fresh);
    Prepare(m, Fresh);
    c.Event(m);
    EXPECT_EQ(Fresh.Take(), c.Drawing);
    EXPECT_TRUE(c.Changed(*m.State()));
  }
}

// Each EndTurn adds one. After Reset there is no state, the turn reads 0 again, and the game still
// counts as in progress, since only EndGame clears that flag.
TEST_F(WorldMirrorTest, TurnsAreCountedFromZero) {
  EXPECT_EQ(Mirror.CurrentTurn(), 0);
  for (int i = 0; i < 3; ++i) Mirror.EndTurn();
  EXPECT_EQ(Mirror.CurrentTurn(), 3);
  Mirror.Reset();
  EXPECT_EQ(Mirror.CurrentTurn(), 0);
  EXPECT_EQ(Mirror.State(), nullptr);
  EXPECT_TRUE(Mirror.GameInProgress());
}

TEST_F(WorldMirrorTest, ABiteStunsTheVictimWhichDropsItsFoodWhereItStands) {
  // Ant 0 takes one of the 3 food, leaving 2 on the cell; the bite makes it drop its piece, which
  // brings the cell back to 3.
  Mirror.Get(0);
  // From (10, 10) this goes to (10, 0). The mirror applies steps longer than one cell as they are,
  // so two moves are enough to reach the neighbour.
  Mirror.Move(1, 0, -10);
  Mirror.Move(1, -9, 0);  // ant 1 now at (1, 0), beside ant 0
  Recorder.Take();
  Mirror.Bite(1, -1, 0);
  EXPECT_EQ(Recorder.Take(), "cell 0 0");
  EXPECT_FALSE(State().GetAnt(0).IsActive());
  EXPECT_FALSE(State().GetAnt(0).HasFood());
  EXPECT_EQ(State().GetCellXY(0, 0).Food(), 3);
}

// EndGame clears the flag and tells the observer but leaves the world in place, so a later move
// and turn still take effect.
TEST_F(WorldMirrorTest, EventsAfterTheEndOfTheGameAreAppliedLikeAnyOther) {
  Mirror.EndGame();
  EXPECT_FALSE(Mirror.GameInProgress());
  EXPECT_EQ(Recorder.Take(), "game end");
  Mirror.Move(0, 1, 0);
  Mirror.EndTurn();
  EXPECT_EQ(State().GetAnt(0).Position(), (TPoint{1, 0}));
  EXPECT_EQ(Mirror.CurrentTurn(), 1);
}

// The map of 11 with its hills and ants is replaced as a whole, and one layout request stands for
// the change.
TEST_F(WorldMirrorTest, ASecondInitMapStartsAnEmptyWorldOfTheNewSize) {
  Mirror.InitMap(5);
  EXPECT_EQ(Recorder.Take(), "layout");
  EXPECT_EQ(State().Size(), 5);
  EXPECT_EQ(State().HillCount(), 0);
  EXPECT_EQ(State().AntCount(), 0);
}

TEST_F(WorldMirrorTest, ARefusedSizeKeepsTheOldWorld) {
  // Ending the game first makes the flag false, so the check below shows that even a refused
  // InitMap sets it again.
  Mirror.EndGame();
  Mirror.InitMap(257);
  EXPECT_TRUE(Mirror.GameInProgress());
  ASSERT_NE(Mirror.State(), nullptr);
  EXPECT_EQ(State().Size(), 11);
  EXPECT_EQ(State().AntCount(), 2);
  // Only the request from EndGame is there: the refused size asks for no new layout.
  EXPECT_EQ(Recorder.Take(), "game end");
}

TEST(WorldMirror, WithoutAStateOnlyInitMapAndEndGameDoAnything) {
  TRecorder Recorder;
  TWorldMirror Mirror(&Recorder);
  // A world is made and dropped before the refused size, so the later checks also cover a mirror
  // that once had a state.
  Mirror.InitMap(11);
  Mirror.Reset();
  Mirror.InitMap(257);  // refused: still no state, though a game is in progress
  EXPECT_EQ(Mirror.State(), nullptr);
  EXPECT_TRUE(Mirror.GameInProgress());
  Recorder.Take();
  // Each of these needs a world. Without one they must neither throw nor ask for drawing, and the
  // turn must stay at 0.
  Mirror.AddHill({0, 0}, "a");
  Mirror.AddFood({0, 0}, 1);
  Mirror.AddAnt(0);
  Mirror.Move(0, 1, 0);
  Mirror.Bite(0, 1, 0);
  Mirror.Get(0);
  Mirror.Put(0);
  Mirror.Smell(0, 1);
  Mirror.EndTurn();
  EXPECT_EQ(Recorder.Take(), "");
  EXPECT_EQ(Mirror.CurrentTurn(), 0);
  Mirror.EndGame();
  EXPECT_EQ(Recorder.Take(), "game end");
  EXPECT_FALSE(Mirror.GameInProgress());
}

// With no observer there is nobody to notify; EndGame must cope with that and leave the world
// readable.
TEST(WorldMirror, EndGameWithoutAnObserverOnlyClearsTheFlag) {
  TWorldMirror Mirror;
  Mirror.InitMap(3);
  Mirror.EndGame();
  EXPECT_FALSE(Mirror.GameInProgress());
  EXPECT_EQ(Mirror.State()->Size(), 3);
}

TEST(WorldMirror, ADrawingErrorIsDroppedAndTheChangeStays) {
  struct Case {
    const char* RaiseOn;
    std::function<void(TWorldMirror&)> Event;
    const char* Drawing;
    std::function<bool(const TGameState&)> Changed;
  };
  // The world is changed before drawing is requested, so the change survives the error. The error
  // does cut short the rest of the event's requests: the move never gets to "cell 1 0", and
  // getting food never gets to "labels". The end of a turn is different, as its two requests are
  // guarded apart.
  const Case Cases[] = {
      {"cell", [](TWorldMirror& m) { m.Move(0, 1, 0); }, "cell 0 0",
       [](const TGameState& s) {
         return s.GetAnt(0).Position() == TPoint{1, 0};
       }},
      {"cell", [](TWorldMirror& m) { m.Get(0); }, "cell 0 0",
       [](const TGameState& s) { return s.GetAnt(0).HasFood(); }},
      {"layout",
       [](TWorldMirror& m) {
         m.AddHill({3, 3}, "c");
       },
       "layout", [](const TGameState& s) { return s.HillCount() == 3; }},
      // A failed drawing before the end of the turn still lets the turn advance and the
      // finished turn reach the screen.
      {"ending", [](TWorldMirror& m) { m.EndTurn(); }, "ending; ended",
       [](const TGameState& s) { return s.Timer().Turn() == 1; }},
      {"ended", [](TWorldMirror& m) { m.EndTurn(); }, "ending; ended",
       [](const TGameState& s) { return s.Timer().Turn() == 1; }},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Drawing);
    TRecorder Fresh;
    TWorldMirror m(&Fresh);
    Prepare(m, Fresh);
    // Set only after Prepare, so the error meets the event under test and not the requests made
    // while building the world.
    Fresh.RaiseOn = c.RaiseOn;
    EXPECT_NO_THROW(c.Event(m));
    EXPECT_EQ(Fresh.Take(), c.Drawing);
    EXPECT_TRUE(c.Changed(*m.State()));
  }
}

// Unlike the drawing requests during play, an error from the notice of the game's end is passed
// on. The flag is cleared before the observer is called, so the game is over even when it raises.
TEST_F(WorldMirrorTest, AnErrorAtTheEndOfTheGameReachesTheCaller) {
  Recorder.RaiseOn = "game end";
  EXPECT_THROW(Mirror.EndGame(), std::runtime_error);
  EXPECT_FALSE(Mirror.GameInProgress());
}

TEST(WorldMirror, NamesThatAreNotUtf8ShowEachBadByteAsTheReplacementCharacter) {
  struct Case {
    const char* Bytes;
    const char* Shown;
  };
  // Each bad byte gives one replacement character, and good text around it is kept. In "\xC3(" the
  // lead byte lacks its continuation, so it alone is replaced and "(" stays. The overlong
  // three-byte form gives three replacements, not one.
  const Case Cases[] = {
      {"ant1 Runner", "ant1 Runner"},
      {"Боб", "Боб"},
      {"\xFF\xFE\xC3(name", "\uFFFD\uFFFD\uFFFD(name"},
      {"\xC1\xEE\xE1", "\uFFFD\uFFFD\uFFFD"},  // Windows-1251 is no exception
      {"a\xD0", "a\uFFFD"},                    // a lone lead byte of UTF-8
      {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},  // an overlong form is not UTF-8
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Shown);
    TWorldMirror Mirror;
    Mirror.InitMap(3);
    Mirror.AddHill({0, 0}, c.Bytes);
    EXPECT_EQ(Mirror.State()->GetHill(0).Name(), c.Shown);
  }
}

TEST(WorldMirror, AReplayShowsANameAsShownWhileTheLogKeepsItsBytes) {
  // The name's bytes are not UTF-8. Replacing them is the mirror's work when it applies the event;
  // the log must keep the original, or saving a loaded game would alter it.
  const std::string Text = "InitMap 3\r\nAddHill 0 0 \"\xC1\xEE\xE1\"\r\nEndTurn\r\n";
  TLog Log;
  Log.LoadFromText(Text);
  TWorldMirror Mirror;
  for (int32_t i = 0; i < Log.EventCount(); ++i) Log.GetEvent(i)->Apply(Mirror);
  EXPECT_EQ(Mirror.State()->GetHill(0).Name(), "\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(Log.SaveToText(), Text);
}

// Games of the sample players, played on the engine, saved, loaded and replayed into the
// mirror, end in the engine's world and standings.
namespace fs = std::filesystem;

TEST(WorldMirrorReplay, ASavedGameReplaysToTheEnginesWorldAndStandings) {
  std::vector<std::string> Players;
  // Only the libraries that were built take part, in this order; with none at all the test is
  // skipped instead of failing.
  for (const char* Name : {"forager", "raider", "walker"})
    if (fs::exists(test::SamplePlayerPath(Name))) Players.push_back(test::SamplePlayerPath(Name));
  if (Players.empty()) GTEST_SKIP() << "no sample players in ZUVIRAN_BIN";
  struct Case {
    int32_t Size, Ants, Turns, PlayerCount;
  };
  // Sizes run from the smallest map with one ant to crowded and large ones. A PlayerCount above
  // the number of libraries repeats them: with all three present, player 3 is Players[0] again.
  const Case Cases[] = {{3, 1, 5, 1},     {11, 5, 60, 2},   {21, 10, 200, 4},
                        {31, 20, 300, 3}, {45, 50, 400, 4}, {99, 50, 150, 4}};
  // One file serves all cases in turn; the process id keeps parallel runs apart.
  const fs::path File =
      fs::temp_directory_path() / ("zuviran-mirror-" + std::to_string(getpid()) + ".log");
  for (const Case& c : Cases) {
    SCOPED_TRACE(
        Format("size %d, ants %d, turns %d, players %d", c.Size, c.Ants, c.Turns, c.PlayerCount));
    TLog Log;
    // Food and Log are declared before Game, which gets pointers to them, so they are destroyed
    // after it.
    TFractalFoodInitializer Food(c.Size);
    TGame Game(&Log);
    Game.SetOptions(TGameOptions(c.Size, c.Ants, c.Turns, &Food));
    for (int32_t i = 0; i < c.PlayerCount; ++i)
      Game.AddPlayer(
          std::make_unique<TInProcessPlayer>(Players[static_cast<size_t>(i) % Players.size()]));
    Game.Start();
    while (!Game.IsOver()) Game.DoTurn();
    Log.SaveToFile(File.string());

    // Read into a second log, so the replay depends on what was written to the file and not on the
    // events still in memory.
    TLog Loaded;
    Loaded.LoadFromFile(File.string());
    ASSERT_EQ(Loaded.EventCount(), Log.EventCount());
    TWorldMirror Mirror;
    for (int32_t i = 0; i < Loaded.EventCount(); ++i) Loaded.GetEvent(i)->Apply(Mirror);

    const TGameState& Engine = *Game.State();
    const TGameState& Mirrored = *Mirror.State();
    // Nothing here calls EndGame on the mirror, so the flag can be false only if the end of the
    // game was itself among the replayed events.
    EXPECT_FALSE(Mirror.GameInProgress());
    EXPECT_EQ(Mirrored.Timer().Turn(), Engine.Timer().Turn());
    // An ASSERT, because the loop uses the engine's ant numbers to index the mirror as well.
    ASSERT_EQ(Mirrored.AntCount(), Engine.AntCount());
    for (int32_t i = 0; i < Engine.AntCount(); ++i) {
      EXPECT_EQ(Mirrored.GetAnt(i).Position(), Engine.GetAnt(i).Position()) << "ant " << i;
      EXPECT_EQ(Mirrored.GetAnt(i).HasFood(), Engine.GetAnt(i).HasFood()) << "ant " << i;
    }
    // Each cell's count of the ants carrying food is what a walk through its ants counts,
    // in both worlds: the drawing relies on it.
    const auto Carriers = [](const TMapCell& Cell) {
      return static_cast<int32_t>(std::count_if(Cell.Ants().begin(), Cell.Ants().end(),
                                                [](const TAnt* a) { return a->HasFood(); }));
    };
    // The first ant with food in the order of the cell's list, or nullptr if none carries any; the
    // cell's own answer must be that very ant.
    const auto FirstCarrier = [](const TMapCell& Cell) -> const TAnt* {
      for (const TAnt* a : Cell.Ants())
        if (a->HasFood()) return a;
      return nullptr;
    };
    for (int32_t x = 0; x < c.Size; ++x)
      for (int32_t y = 0; y < c.Size; ++y) {
        ASSERT_EQ(Mirrored.GetCellXY(x, y).Food(), Engine.GetCellXY(x, y).Food()) << x << ", " << y;
        // Each world is checked against its own ants. FirstCarrier returns a pointer, so comparing
        // it between the two worlds would never match.
        for (const TGameState* World : {&Mirrored, &Engine}) {
          const TMapCell& Cell = World->GetCellXY(x, y);
          ASSERT_EQ(Cell.CarrierCount(), Carriers(Cell)) << x << ", " << y;
          ASSERT_EQ(Cell.FirstCarrier(), FirstCarrier(Cell)) << x << ", " << y;
        }
      }
    // The standings are compared place by place: the same hill by index and name, with the same
    // food, must stand at position i in both.
    const auto Want = Engine.CalcScores(), Got = Mirrored.CalcScores();
    ASSERT_EQ(Got->HillCount(), Want->HillCount());
    for (int32_t i = 0; i < Want->HillCount(); ++i) {
      EXPECT_EQ(Got->GetHill(i)->Index(), Want->GetHill(i)->Index());
      EXPECT_EQ(Got->GetHill(i)->Name(), Want->GetHill(i)->Name());
      EXPECT_EQ(Got->GetFood(i), Want->GetFood(i));
    }
    Game.FreePlayers();
  }
  fs::remove(File);
}

}  // namespace
}  // namespace zv
