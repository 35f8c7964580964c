// The engine: set-up events, births, the order of ant steps, the view an ant is shown,
// the punishment of a failing player and the errors that stop a game.
#include "sim/Game.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/Format.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "sim/FoodInitializers.h"
#include "sim/PlayerFailure.h"
#include "sim/WorldMirror.h"
#include "support/ExpectThrow.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Places Amount food on one cell.
class TOneCellFood : public TFoodInitializer {
 public:
  TOneCellFood(int32_t MapSize, TPoint At, int32_t Amount)
      : TFoodInitializer(MapSize), At_(At), Amount_(Amount) {}
  void Initialize() override { DoAddFood(At_.X, At_.Y, Amount_); }

 private:
  TPoint At_;
  int32_t Amount_;
};

// A game on an in-memory log with helpers to add players and read the log back.
class GameTest : public ::testing::Test {
 protected:
  GameTest() : Game(&Log) {}

  // A scripted player whose answers are the characters of Script in turn, cycling: a
  // digit is that action code, "A" code 10, "T" a C++ exception. Each call gets its own
  // copy of the library, so every player keeps its own script.
  std::unique_ptr<TPlayer> Scripted(const std::string& Script) {
    const fs::path Copy = fs::path(testing::TempDir()) / ("scripted_" + std::to_string(Copies++) +
                                                          "_" + std::to_string(::getpid()) + ".so");
    fs::copy_file(test::TestPlayerPath("scripted"), Copy, fs::copy_options::overwrite_existing);
    CopyPaths.push_back(Copy);
    auto Player = std::make_unique<TInProcessPlayer>(Copy.string());
    void* Handle = dlopen(Copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(Handle, nullptr);
    auto SetScript = reinterpret_cast<void (*)(const char*)>(dlsym(Handle, "SetScript"));
    EXPECT_NE(SetScript, nullptr);
    SetScript(Script.c_str());
    dlclose(Handle);
    return Player;
  }

  void Setup(int32_t Size, int32_t Ants, int32_t Duration, TFoodInitializer* Food = nullptr) {
    Game.SetOptions(TGameOptions(Size, Ants, Duration, Food));
  }

  void PlayAll() {
    Game.Start();
    while (!Game.IsOver()) Game.DoTurn();
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> Result;
    for (int32_t i = 0; i < Log.EventCount(); ++i) Result.push_back(Log.GetEvent(i)->ToText());
    return Result;
  }

  // The lines of turn t (0-based), without its EndTurn; set-up lines belong to no turn.
  std::vector<std::string> TurnLines(int32_t t) const {
    std::vector<std::string> Result;
    int32_t Turn = 0;
    bool SetupDone = false;
    for (const std::string& Line : Lines()) {
      if (!SetupDone && (Line.starts_with("InitMap") || Line.starts_with("AddFood") ||
                         Line.starts_with("AddHill")))
        continue;
      SetupDone = true;
      if (Line == "EndTurn") {
        ++Turn;
        continue;
      }
      if (Turn == t) Result.push_back(Line);
    }
    return Result;
  }

  // The copies go once the game (declared after them) has freed its players.
  std::vector<fs::path> CopyPaths;
  struct TRemover {
    std::vector<fs::path>& Paths;
    ~TRemover() {
      std::error_code Ignored;
      for (const fs::path& p : Paths) fs::remove(p, Ignored);
    }
  } Remover{CopyPaths};
  TLog Log;
  TGame Game;
  int Copies = 0;
};

using Lines_ = std::vector<std::string>;

TEST_F(GameTest, DurationOneEndsWithEndTurnAndEndGame) {
  TOneCellFood Food(5, {2, 2}, 3);
  Setup(5, 10, 1, &Food);
  Game.AddPlayer(Scripted("3"));
  PlayAll();
  const auto L = Lines();
  ASSERT_GE(L.size(), 2u);
  EXPECT_EQ(
      L, (Lines_{"InitMap 5", "AddFood 2 2 3",
                 "AddHill 0 0 \"" + Game.GetPlayer(0).DisplayName() + "\"", "EndTurn", "EndGame"}));
  EXPECT_EQ(Log.TurnCount(), 2);
  EXPECT_TRUE(Game.IsOver());
  EXPECT_THROW_MESSAGE(Game.DoTurn(), Exception, "Игра уже закончена!");
}

TEST_F(GameTest, NoPlayersStillPlaysEveryTurn) {
  TFractalFoodInitializer Food(3);
  Setup(3, 10, 3, &Food);
  PlayAll();
  EXPECT_EQ(Lines(),
            (Lines_{"InitMap 3", "AddFood 1 0 1", "AddFood 0 1 1", "AddFood 1 1 2", "AddFood 2 1 1",
                    "AddFood 1 2 1", "EndTurn", "EndTurn", "EndTurn", "EndGame"}));
  EXPECT_EQ(Log.TurnCount(), 4);
}

TEST_F(GameTest, HillsStandInTheCornersWithoutFood) {
  Setup(3, 0, 5);  // no initializer, no ants
  for (int i = 0; i < 4; ++i) Game.AddPlayer(Scripted("9"));
  Game.Start();
  std::vector<std::string> Hills;
  for (const std::string& Line : Lines()) Hills.push_back(Line.substr(0, Line.find(" \"")));
  EXPECT_EQ(Hills,
            (Lines_{"InitMap 3", "AddHill 0 0", "AddHill 2 2", "AddHill 2 0", "AddHill 0 2"}));
  while (!Game.IsOver()) Game.DoTurn();
  EXPECT_EQ(Game.State()->AntCount(), 0);  // AntsPerHill 0: never a birth
}

TEST_F(GameTest, FifthPlayerIsRefusedAfterFourHills) {
  Setup(5, 1, 5);
  for (int i = 0; i < 5; ++i) Game.AddPlayer(Scripted("9"));
  EXPECT_THROW_MESSAGE(Game.Start(), EZuviranException, "Слишком много игроков.");
  EXPECT_EQ(Log.EventCount(), 5);  // the map and four hills
  EXPECT_EQ(Game.State()->HillCount(), 4);
}

TEST_F(GameTest, NewbornActsInItsBirthTurnAndBirthsComeEverySecondTurn) {
  Setup(5, 2, 7);
  Game.AddPlayer(Scripted("3"));
  PlayAll();
  EXPECT_TRUE(TurnLines(0).empty());
  EXPECT_TRUE(TurnLines(1).empty());
  EXPECT_EQ(TurnLines(2), (Lines_{"AddAnt 0 0 0", "M 0 R"}));
  EXPECT_EQ(TurnLines(3), (Lines_{"M 0 R"}));
  EXPECT_EQ(TurnLines(4), (Lines_{"AddAnt 0 0 0", "M 0 R", "M 1 R"}));
  EXPECT_EQ(TurnLines(6), (Lines_{"M 0 R", "M 1 R"}));  // full: no more births
}

TEST_F(GameTest, EveryActionCodeHasItsOperationAndEvent) {
  // A newborn on the hill at (0, 0) of a 5 x 5 map answers one code in its birth turn;
  // moves up and left run against the edge and are logged all the same.
  const struct {
    const char* Script;
    const char* Line;
    TPoint After;
  } Cases[] = {
      {"0", "M 0 U", {0, 0}}, {"1", "M 0 L", {0, 0}}, {"2", "M 0 D", {0, 1}},
      {"3", "M 0 R", {1, 0}}, {"4", "B 0 U", {0, 0}}, {"5", "B 0 L", {0, 0}},
      {"6", "B 0 D", {0, 0}}, {"7", "B 0 R", {0, 0}}, {"8", "G 0", {0, 0}},
      {"9", "P 0", {0, 0}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Script);
    TLog CaseLog;
    TGame CaseGame(&CaseLog);
    TOneCellFood Food(5, {0, 0}, 2);
    CaseGame.SetOptions(TGameOptions(5, 1, 3, &Food));
    CaseGame.AddPlayer(Scripted(c.Script));
    CaseGame.Start();
    while (!CaseGame.IsOver()) CaseGame.DoTurn();
    const int32_t Count = CaseLog.EventCount();
    ASSERT_EQ(Count, 9);  // map, food, hill, two turns, birth, answer, turn, end
    EXPECT_EQ(CaseLog.GetEvent(5)->ToText(), "AddAnt 0 0 0");
    EXPECT_EQ(CaseLog.GetEvent(6)->ToText(), c.Line);
    const TAnt& Ant = CaseGame.State()->GetAnt(0);
    EXPECT_EQ(Ant.Position(), c.After);
    EXPECT_EQ(Ant.HasFood(), c.Line[0] == 'G');
    EXPECT_EQ(CaseGame.State()->GetCell({0, 0}).Food(), c.Line[0] == 'G' ? 1 : 2);
  }
}

TEST(GameSetupTest, OptionsAndPlayersAreGuardedByAssertions) {
  TLog Log;
  TGame Game(&Log);
  const struct {
    const char* What;
    std::function<void()> Call;
    bool Fails;
  } Cases[] = {
      {"map size 1", [&] { Game.SetMapSize(1); }, true},
      {"map size 2", [&] { Game.SetMapSize(2); }, false},
      {"duration 0", [&] { Game.SetDuration(0); }, true},
      {"duration 1", [&] { Game.SetDuration(1); }, false},
      {"ants -1", [&] { Game.SetAntsPerHill(-1); }, true},
      {"ants 0", [&] { Game.SetAntsPerHill(0); }, false},
      {"no player", [&] { Game.AddPlayer(nullptr); }, true},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.What);
    if (!c.Fails) {
      EXPECT_NO_THROW(c.Call());
      continue;
    }
    try {
      c.Call();
      ADD_FAILURE() << "accepted";
    } catch (const EAssertionFailed& Error) {
      EXPECT_TRUE(std::string(Error.what()).starts_with("Assertion failure (Game, line "))
          << Error.what();
    }
  }
  EXPECT_EQ(Game.MapSize(), 2);
  EXPECT_EQ(Game.Duration(), 1);
  EXPECT_EQ(Game.AntsPerHill(), 0);
  EXPECT_EQ(Game.PlayerCount(), 0);
}

TEST_F(GameTest, AntBittenEarlierInTheTurnDoesNotAct) {
  // Hill 0 at (0, 0) bites right; hill 2 at (2, 0) steps left into the bite.
  Setup(3, 1, 4);
  Game.AddPlayer(Scripted("7"));
  Game.AddPlayer(Scripted("9"));
  Game.AddPlayer(Scripted("1"));
  Game.AddPlayer(Scripted("9"));
  PlayAll();
  EXPECT_EQ(TurnLines(2), (Lines_{"AddAnt 0 0 0", "B 0 R", "AddAnt 2 2 1", "P 1", "AddAnt 2 0 2",
                                  "M 2 L", "AddAnt 0 2 3", "P 3"}));
  EXPECT_EQ(TurnLines(3), (Lines_{"B 0 R", "P 1", "P 3"}));
  EXPECT_EQ(Game.State()->GetAnt(2).BittenAt(), 3);
}

TEST_F(GameTest, FailingPlayerIsPunishedAndTheGameGoesOn) {
  for (const char* Name : {"action_throws", "action_segv", "action_fpe", "action_recurse"}) {
    SCOPED_TRACE(Name);
    TLog CaseLog;
    TGame CaseGame(&CaseLog);
    TOneCellFood Food(5, {0, 0}, 4);
    CaseGame.SetOptions(TGameOptions(5, 1, 14, &Food));
    CaseGame.AddPlayer(std::make_unique<TInProcessPlayer>(test::TestPlayerPath(Name)));
    CaseGame.Start();
    while (!CaseGame.IsOver()) CaseGame.DoTurn();
    std::vector<int32_t> PutTurns;
    int32_t Turn = 0;
    for (int32_t i = 0; i < CaseLog.EventCount(); ++i) {
      const std::string Line = CaseLog.GetEvent(i)->ToText();
      EXPECT_FALSE(Line.starts_with("S ")) << Line;
      if (Line == "EndTurn") ++Turn;
      if (Line == "P 0") PutTurns.push_back(Turn);
    }
    // Born at 2, stunned through turn 10, fails again at 11.
    EXPECT_EQ(PutTurns, (std::vector<int32_t>{2, 11}));
    EXPECT_EQ(CaseGame.State()->GetAnt(0).BittenAt(), 11);
    EXPECT_EQ(CaseLog.TurnCount(), 15);
  }
}

TEST_F(GameTest, PunishedAntDropsItsFoodIntoItsCell) {
  TOneCellFood Food(5, {0, 0}, 4);
  Setup(5, 1, 4, &Food);
  Game.AddPlayer(Scripted("8T"));
  PlayAll();
  EXPECT_EQ(TurnLines(2), (Lines_{"AddAnt 0 0 0", "G 0"}));
  EXPECT_EQ(TurnLines(3), (Lines_{"P 0"}));  // no smell, though the failed answer asked
  EXPECT_EQ(Game.State()->GetCell({0, 0}).Food(), 4);
  EXPECT_FALSE(Game.State()->GetAnt(0).HasFood());
  EXPECT_EQ(Game.State()->GetAnt(0).BittenAt(), 3);
  EXPECT_FALSE(Game.State()->GetAnt(0).IsActive());
}

TEST_F(GameTest, AnswersWithoutActionOrWithAnySmellByte) {
  const struct {
    const char* Player;
    Lines_ Turn2;
  } Cases[] = {
      {"action_nothing", {"AddAnt 0 0 0", "P 0"}},
      {"action_smell_byte", {"AddAnt 0 0 0", "S 0 42", "G 0"}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Player);
    TLog CaseLog;
    TGame CaseGame(&CaseLog);
    CaseGame.SetOptions(TGameOptions(5, 1, 3, nullptr));
    CaseGame.AddPlayer(std::make_unique<TInProcessPlayer>(test::TestPlayerPath(c.Player)));
    CaseGame.Start();
    while (!CaseGame.IsOver()) CaseGame.DoTurn();
    std::vector<std::string> Lines;
    for (int32_t i = 0; i < CaseLog.EventCount(); ++i)
      Lines.push_back(CaseLog.GetEvent(i)->ToText());
    ASSERT_EQ(Lines.size(), 4u + c.Turn2.size() + 2u);
    EXPECT_EQ(Lines_(Lines.begin() + 4, Lines.end() - 2), c.Turn2);
  }
}

TEST_F(GameTest, UnknownActionStopsTheGameAfterItsSmell) {
  Setup(5, 1, 10);
  Game.AddPlayer(std::make_unique<TInProcessPlayer>(test::TestPlayerPath("action_code10")));
  Game.Start();
  Game.DoTurn();
  Game.DoTurn();
  // The wording names the player, the turn being played (from 1) and the ant.
  EXPECT_THROW_MESSAGE(Game.DoTurn(), EPlayerFailure,
                       "Игрок 1 (action_code10 Код 10), ход 3, муравей 0: Неизвестное действие 10");
  const auto L = Lines();
  ASSERT_GE(L.size(), 2u);
  EXPECT_EQ(L[L.size() - 2], "AddAnt 0 0 0");
  EXPECT_TRUE(L.back().starts_with("S 0 ")) << L.back();
  EXPECT_EQ(Log.TurnCount(), 2);  // the failed turn has no end
}

TEST(AntViewTest, CornerAndEdgeShowOutsideRecords) {
  TGameState State(5);
  const struct {
    TPoint At;
    std::vector<int> Outside;
  } Cases[] = {{{0, 0}, {0, 1, 2, 3, 6}},
               {{2, 0}, {0, 3, 6}},
               {{4, 2}, {6, 7, 8}},
               {{4, 4}, {2, 5, 6, 7, 8}},
               {{2, 2}, {}}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(testing::Message() << c.At.X << "," << c.At.Y);
    TAnt Ant(0, 0, c.At, &State.Timer());
    TAntView View;
    std::memset(&View, 0xAB, sizeof View);
    BuildAntView(State, Ant, View);
    for (int e = 0; e < 9; ++e) {
      const bool Outside = std::find(c.Outside.begin(), c.Outside.end(), e) != c.Outside.end();
      const auto* Bytes = reinterpret_cast<const uint8_t*>(&View.Cells[e]);
      if (Outside)
        for (int b = 0; b < 16; ++b) EXPECT_EQ(Bytes[b], b == 13 ? 1 : 0) << e << ":" << b;
      else
        EXPECT_EQ(View.Cells[e].Outside, 0) << e;
    }
  }
}

TEST(AntViewTest, NeighbourCoordinatesUseCheckedArithmetic) {
  TGameState State(5);
  const TPoint Cases[] = {{INT32_MAX, 2}, {2, INT32_MAX}, {INT32_MIN, 2}, {2, INT32_MIN}};
  for (const TPoint& At : Cases) {
    SCOPED_TRACE(testing::Message() << At.X << "," << At.Y);
    const TAnt Ant(0, 0, At, &State.Timer());
    TAntView View;
    EXPECT_THROW(BuildAntView(State, Ant, View), EIntOverflow);
  }
}

TEST(AntViewTest, CellsShowAntsHillsFoodAndSmell) {
  TGameState State(5);
  State.AddHill(std::make_unique<TAntsHill>(0, "a", TPoint{1, 1}, &State.Timer(), 0));
  State.AddHill(std::make_unique<TAntsHill>(1, "b", TPoint{3, 2}, &State.Timer(), 0));
  auto Add = [&](int32_t Hill, TPoint At) {
    State.AddAnt(std::make_unique<TAnt>(State.AntCount(), Hill, At, &State.Timer()));
    return &State.GetAnt(State.AntCount() - 1);
  };
  TAnt* Viewer = Add(0, {2, 2});
  Add(0, {2, 1});                  // own ant above
  State.BiteAnt(*Add(1, {3, 3}));  // a stunned enemy still counts
  State.AddFood({1, 2}, 2);
  State.SetSmell(Viewer->Index(), 77);  // own cell marked at turn 0
  State.NextTurn();
  State.NextTurn();
  TAntView View;
  BuildAntView(State, *Viewer, View);
  auto At = [&](int dx, int dy) -> const TCellView& { return View.Cells[(dx + 1) * 3 + (dy + 1)]; };
  EXPECT_EQ(At(0, -1).OwnAnt, 1);
  EXPECT_EQ(At(0, 0).OwnAnt, 0);  // the viewer itself does not count
  EXPECT_EQ(At(1, 1).EnemyAnt, 1);
  EXPECT_EQ(At(-1, -1).OwnHill, 1);
  EXPECT_EQ(At(1, 0).EnemyHill, 1);
  EXPECT_EQ(At(1, 0).OwnHill, 0);
  EXPECT_EQ(At(-1, 0).Food, 1);
  EXPECT_EQ(At(0, 0).Food, 0);
  EXPECT_EQ(At(0, 0).SmellValue, 77);
  EXPECT_EQ(At(0, 0).SmellIntensity, 98);
  EXPECT_EQ(At(1, 1).SmellIntensity, 0);
}

// The view by the rules, cell by cell through the state's public reading, as a yardstick
// for the engine's own: the record outside the map, else the ants, hills, food and smell
// of the cell. Raises what the cell's reading raises.
TAntView ViewByTheRules(const TGameState& State, const TAnt& Viewer) {
  TAntView View{};
  const int32_t Own = Viewer.HillIndex(), Turn = State.Timer().Turn();
  for (int32_t dx = -1; dx <= 1; ++dx) {
    for (int32_t dy = -1; dy <= 1; ++dy) {
      TCellView& Out = View.Cells[(dx + 1) * 3 + (dy + 1)];
      const int32_t x = CheckedAdd(Viewer.X(), dx), y = CheckedAdd(Viewer.Y(), dy);
      if (!State.IsInside(x, y)) {
        Out.Outside = 1;
        continue;
      }
      const TMapCell& Cell = State.GetCellXY(x, y);
      for (const TAnt* Other : Cell.Ants()) {
        if (Other->HillIndex() != Own) Out.EnemyAnt = 1;
        if (Other->HillIndex() == Own && Other != &Viewer) Out.OwnAnt = 1;
      }
      for (const auto& Hill : State.Hills()) {
        if (Hill->Position().X != x || Hill->Position().Y != y) continue;
        (Hill->Index() == Own ? Out.OwnHill : Out.EnemyHill) = 1;
      }
      Out.Food = Cell.Food() > 0 ? 1 : 0;
      Out.SmellValue = Cell.Smell().Value();
      Out.SmellIntensity = Cell.Smell().Intensity(Turn);
    }
  }
  return View;
}

std::string Describe(const TCellView& Cell) {
  return Format("smell %d/%d own %d enemy %d own hill %d enemy hill %d food %d outside %d",
                Cell.SmellValue, Cell.SmellIntensity, Cell.OwnAnt, Cell.EnemyAnt, Cell.OwnHill,
                Cell.EnemyHill, Cell.Food, Cell.Outside);
}

// Crowded little worlds: ants of six hills (two beyond the ones a cell counts), hills
// sharing a cell, stunned ants, food, marks of every age and some whose intensity
// overflows; viewers on the map, on its borders, off it, and ones the state never saw.
TEST(AntViewTest, EveryViewFollowsTheRules) {
  std::mt19937 Random(20240611);
  auto Pick = [&](int32_t Low, int32_t High) {
    return std::uniform_int_distribution<int32_t>(Low, High)(Random);
  };
  const int32_t Strengths[] = {100, 100, 100, 0, -1, -7, INT32_MAX, INT32_MIN};
  int32_t Views = 0;
  for (int32_t World = 0; World < 60; ++World) {
    const int32_t Size = Pick(2, 7);
    TGameState State(Size);
    const int32_t Hills = Pick(0, 6);
    for (int32_t h = 0; h < Hills; ++h) {
      const TPoint At{Pick(0, Size - 1), Pick(0, Size - 1)};
      State.AddHill(std::make_unique<TAntsHill>(h, "h", At, &State.Timer(), 0));
    }
    const int32_t Ants = Pick(0, 3 * Size * Size);
    for (int32_t a = 0; a < Ants; ++a) {
      const TPoint At{Pick(0, Size - 1), Pick(0, Size - 1)};
      State.AddAnt(std::make_unique<TAnt>(State.AntCount(), Pick(0, 5), At, &State.Timer()));
      if (Pick(0, 4) == 0) State.BiteAnt(State.GetAnt(a));
      // Some ants move on, so that cells lose ants as well as gain them.
      if (Pick(0, 3) == 0) State.MoveAnt(a, Pick(-1, 1), Pick(-1, 1));
    }
    for (int32_t Turn = Pick(0, 150); Turn > 0; --Turn) {
      if (Pick(0, 2) == 0) {
        TMapCell& Cell = State.GetCellXY(Pick(0, Size - 1), Pick(0, Size - 1));
        Cell.Smell().SetSmell(Pick(-5, 5), Strengths[Pick(0, 7)], State.Timer().Turn());
      }
      if (Pick(0, 4) == 0) State.AddFood({Pick(0, Size - 1), Pick(0, Size - 1)}, Pick(0, 2));
      State.NextTurn();
    }
    std::vector<std::unique_ptr<TAnt>> Strangers;
    for (int32_t k = 0; k < 6; ++k) {
      const TPoint At{Pick(-2, Size + 1), Pick(-2, Size + 1)};
      Strangers.push_back(std::make_unique<TAnt>(-1, Pick(0, 5), At, &State.Timer()));
    }
    std::vector<const TAnt*> Viewers;
    for (int32_t a = 0; a < State.AntCount(); ++a) Viewers.push_back(&State.GetAnt(a));
    for (const auto& Stranger : Strangers) Viewers.push_back(Stranger.get());
    for (const TAnt* Viewer : Viewers) {
      SCOPED_TRACE(testing::Message() << "world " << World << " ant at " << Viewer->X() << ","
                                      << Viewer->Y() << " of hill " << Viewer->HillIndex());
      bool Overflow = false;
      TAntView Expected{};
      try {
        Expected = ViewByTheRules(State, *Viewer);
      } catch (const EIntOverflow&) {
        Overflow = true;
      }
      TAntView View;
      std::memset(&View, 0xAB, sizeof View);
      if (Overflow) {
        EXPECT_THROW(BuildAntView(State, *Viewer, View), EIntOverflow);
        continue;
      }
      BuildAntView(State, *Viewer, View);
      ++Views;
      for (int e = 0; e < 9; ++e)
        EXPECT_EQ(Describe(View.Cells[e]), Describe(Expected.Cells[e])) << e;
    }
  }
  EXPECT_GT(Views, 1000);
}

// Plays a game of sample players into a fresh log and returns the log file's bytes.
std::string PlaySampleGame(const std::vector<std::string>& Players, int32_t Size, int32_t Ants,
                           int32_t Duration, std::vector<int32_t>* Food = nullptr) {
  TLog Log;
  TGame Game(&Log);
  TFractalFoodInitializer Init(Size);
  Game.SetOptions(TGameOptions(Size, Ants, Duration, &Init));
  for (const std::string& Name : Players)
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(test::SamplePlayerPath(Name)));
  Game.Start();
  while (!Game.IsOver()) Game.DoTurn();
  if (Food)
    for (int32_t i = 0; i < Game.State()->HillCount(); ++i)
      Food->push_back(Game.State()->GetCell(Game.State()->GetHill(i).Position()).Food());
  const fs::path Path =
      fs::path(testing::TempDir()) / ("sample_" + std::to_string(::getpid()) + ".log");
  Log.SaveToFile(Path.string());
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Bytes;
  Bytes << In.rdbuf();
  fs::remove(Path);
  return Bytes.str();
}

TEST(SamplePlayersTest, GameIsDeterministic) {
  const std::vector<std::string> Players{"forager", "raider", "walker", "forager"};
  const std::string First = PlaySampleGame(Players, 31, 20, 400);
  EXPECT_GT(First.size(), 1000u);
  EXPECT_TRUE(First == PlaySampleGame(Players, 31, 20, 400));
}

TEST(SamplePlayersTest, ForagerClearlyBeatsTheRandomWalker) {
  std::vector<int32_t> Food;
  PlaySampleGame({"forager", "walker"}, 31, 20, 400, &Food);
  ASSERT_EQ(Food.size(), 2u);
  EXPECT_GE(Food[0], 20);
  EXPECT_GE(Food[0], 3 * Food[1] + 5) << Food[0] << " vs " << Food[1];
}

// The window's road: the engine plays on a game thread while this one follows the log
// into a mirror and saves it part-way; the mirror ends in the engine's world and the
// part-way save is a prefix of the whole log.
TEST(GameConcurrencyTest, AFollowerMirrorsAndSavesWhileTheGamePlays) {
  TLog Log;
  TFractalFoodInitializer Food(31);
  TGame Game(&Log);
  Game.SetOptions(TGameOptions(31, 5, 120, &Food));
  // The slow player keeps the game going for a while after the part-way save.
  for (const char* Name : {"forager", "raider", "walker"})
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(test::SamplePlayerPath(Name)));
  Game.AddPlayer(std::make_unique<TInProcessPlayer>(test::TestPlayerPath("slow")));
  std::atomic<bool> Over{false};
  std::thread Worker([&] {
    Game.Start();
    while (!Game.IsOver()) Game.DoTurn();
    Over = true;
  });
  TWorldMirror Mirror;
  std::string PartWay;
  bool SavedWhilePlaying = false;
  int32_t Applied = 0;
  for (;;) {
    const bool Done = Over.load();
    const int32_t Count = Log.EventCount();
    for (; Applied < Count; ++Applied) Log.GetEvent(Applied)->Apply(Mirror);
    if (PartWay.empty() && Mirror.CurrentTurn() >= 40) {
      PartWay = Log.SaveToText();
      SavedWhilePlaying = !Over.load();
    }
    if (Done && Applied == Log.EventCount()) break;
    std::this_thread::yield();
  }
  Worker.join();
  const std::string Whole = Log.SaveToText();
  ASSERT_FALSE(PartWay.empty());
  EXPECT_TRUE(Whole.starts_with(PartWay));
  EXPECT_TRUE(PartWay.ends_with("\r\n"));
  // Saved while the game went on: the save holds the events of that moment, not more.
  if (SavedWhilePlaying) {
    EXPECT_LT(PartWay.size(), Whole.size());
  }
  ASSERT_NE(Mirror.State(), nullptr);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TPoint Hill = Game.State()->GetHill(i).Position();
    EXPECT_EQ(Mirror.State()->GetCell(Hill).Food(), Game.State()->GetCell(Hill).Food());
  }
  EXPECT_EQ(Mirror.CurrentTurn(), 120);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Failed calls are counted per seat by cause, the first one kept in the one wording's
// terms (the turn being played from 1, the ant's index), and written to the sidecar.
TEST_F(GameTest, FailedCallsAreCountedPerSeatByCause) {
  struct Case {
    const char* Player;
    TFailureCause Cause;
    const char* Detail;
  };
  const Case Cases[] = {
      {"action_segv", TFailureCause::Fault, "SIGSEGV"},
      {"action_fpe", TFailureCause::Fault, "SIGFPE"},
      {"action_throws", TFailureCause::Exception, "Муравей запутался"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Player);
    TLog CaseLog;
    TGameMeta Meta;
    TGame CaseGame(&CaseLog, &Meta);
    CaseGame.SetOptions(TGameOptions(5, 2, 6, nullptr));
    CaseGame.AddPlayer(Scripted("9"));
    CaseGame.AddPlayer(std::make_unique<TInProcessPlayer>(test::TestPlayerPath(c.Player)));
    CaseGame.Start();
    while (!CaseGame.IsOver()) CaseGame.DoTurn();
    const auto Seats = Meta.Seats();
    ASSERT_EQ(Seats.size(), 2u);
    EXPECT_EQ(Seats[0].Total(), 0);
    // Births at turns 2 and 4, so in the turns played as 3 and 5; each failing ant is
    // stunned for nine turns after its first call, so each fails once.
    const auto Faults = Meta.Faults();
    ASSERT_EQ(Faults.size(), 2u);
    EXPECT_EQ(Faults[0], (TFaultRecord{3, 1, 1, c.Cause, c.Detail}));
    EXPECT_EQ(Faults[1], (TFaultRecord{5, 1, 3, c.Cause, c.Detail}));
    EXPECT_EQ(Seats[1].Count(c.Cause), 2);
    EXPECT_EQ(Seats[1].Total(), 2);
    EXPECT_FALSE(Seats[1].Disqualified);
    EXPECT_EQ(*Seats[1].First, Faults[0]);
    EXPECT_EQ(Meta.Game().Players[1].Name, CaseGame.GetPlayer(1).Name());
    EXPECT_EQ(Meta.Game().Map, "none");
  }
}

// A player as a host would be: its call can be cut off by Interrupt from another thread.
class TInterruptiblePlayer : public TPlayer {
 public:
  // Call number FailAt fails as timed out; call BlockAt waits for Interrupt.
  TInterruptiblePlayer(int FailAt, int BlockAt)
      : TPlayer("/test/interruptible.so", "Прерываемый"), FailAt_(FailAt), BlockAt_(BlockAt) {}

  void GetAction(const TAntView&, bool, TAntMemory*, TAntAction& Action) override {
    Action.Action = ZV_PUT;
    const int Call = ++Calls_;
    if (Call == FailAt_) throw ECallFailed(TFailureCause::Timeout, "1000 мс");
    if (Call < BlockAt_) return;
    std::unique_lock<std::mutex> Lock(Mutex_);
    Blocked_ = true;
    Changed_.notify_all();
    Changed_.wait(Lock, [this] { return Interrupted_; });
    throw ECallAbandoned();
  }
  void Interrupt() override {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    Interrupted_ = true;
    Changed_.notify_all();
  }
  void WaitBlocked() {
    std::unique_lock<std::mutex> Lock(Mutex_);
    Changed_.wait(Lock, [this] { return Blocked_; });
  }

 private:
  int FailAt_, BlockAt_;
  int Calls_ = 0;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  bool Blocked_ = false, Interrupted_ = false;
};

// A player whose every call fails with Detail.
class TFailingPlayer : public TPlayer {
 public:
  explicit TFailingPlayer(std::string Detail)
      : TPlayer("/test/failing.so", "Сбойный"), Detail_(std::move(Detail)) {}
  void GetAction(const TAntView&, bool, TAntMemory*, TAntAction&) override {
    throw ECallFailed(TFailureCause::Exception, Detail_);
  }

 private:
  std::string Detail_;
};

TEST_F(GameTest, ALongMessageIsCutBetweenCharacters) {
  Setup(5, 1, 3);
  std::string Long;
  for (int i = 0; i < 1000; ++i) Long += "Ж";
  Game.AddPlayer(std::make_unique<TFailingPlayer>(Long));
  Game.Start();
  while (!Game.IsOver()) Game.DoTurn();
  const auto Faults = Game.Meta().Faults();
  ASSERT_EQ(Faults.size(), 1u);
  EXPECT_EQ(Faults[0].Detail, Long.substr(0, 400) + "...");
}

// A player that moves its ants down and raises Raise's error from GetAction or, when it
// notes, from GetNote.
class TRaisingPlayer : public TPlayer {
 public:
  TRaisingPlayer(bool InNote, std::function<void()> Raise)
      : TPlayer("/test/raising.so", "Бросающий"), InNote_(InNote), Raise_(std::move(Raise)) {
    SetHasNotes(InNote);
  }
  void GetAction(const TAntView&, bool, TAntMemory*, TAntAction& Action) override {
    Action.Action = 2;
    if (!InNote_) Raise_();
  }
  const TAntNote& GetNote(const TAntView& View, bool HasFood, const TAntMemory& Memory,
                          const TAntAction& Action) override {
    Raise_();
    return TPlayer::GetNote(View, HasFood, Memory, Action);
  }

 private:
  bool InNote_;
  std::function<void()> Raise_;
};

// Whatever a move's or a note's call raises, the engine makes one of three things of it: a
// failure recorded for the ant (a failed move punishes it, a failed note costs it nothing),
// an error that ends the game, or a turn abandoned.
TEST_F(GameTest, WhatACallRaisesIsRecordedOrEndsTheGameOrTheTurn) {
  enum TEnd { Recorded, Fatal, Abandoned };
  const struct {
    const char* Name;
    bool InNote;
    std::function<void()> Raise;
    TEnd End;
    TFailureCause Cause;  // of the recorded failure
    std::string Detail;   // the recorded failure's, or the fatal error's reason
    std::string Watched;  // the failure the watched call keeps
  } Cases[] = {
      {"a failed move", false, [] { throw ECallFailed(TFailureCause::Timeout, "1000 мс"); },
       Recorded, TFailureCause::Timeout, "1000 мс", "1000 мс"},
      {"an error around the move", false, [] { throw std::runtime_error("нет памяти"); }, Recorded,
       TFailureCause::Exception, "нет памяти", ""},
      {"a move that throws no exception", false, [] { throw 42; }, Recorded,
       TFailureCause::Exception, "Необработанное исключение", ""},
      {"a fatal move", false, [] { throw ECallFatal("сбой в libc"); }, Fatal,
       TFailureCause::Exception, "сбой в libc", ""},
      {"an abandoned move", false, [] { throw ECallAbandoned(); }, Abandoned,
       TFailureCause::Exception, "", ""},
      {"a failed note", true, [] { throw ECallFailed(TFailureCause::Fault, "SIGSEGV"); }, Recorded,
       TFailureCause::Note, "SIGSEGV", ""},
      {"an error around the note", true, [] { throw std::runtime_error("нет памяти"); }, Recorded,
       TFailureCause::Note, "нет памяти", ""},
      {"a note that throws no exception", true, [] { throw 42; }, Recorded, TFailureCause::Note,
       "Необработанное исключение", ""},
      // A failed note with no reason is counted as well.
      {"a note failed without a reason", true,
       [] { throw ECallFailed(TFailureCause::Exception, ""); }, Recorded, TFailureCause::Note, "",
       ""},
      {"a fatal note", true, [] { throw ECallFatal("сбой в libc"); }, Fatal,
       TFailureCause::Exception, "сбой в libc", ""},
      {"an abandoned note", true, [] { throw ECallAbandoned(); }, Abandoned,
       TFailureCause::Exception, "", ""},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    TLog CaseLog;
    TGame CaseGame(&CaseLog);
    CaseGame.SetOptions(TGameOptions(5, 1, 3, nullptr));
    CaseGame.AddPlayer(std::make_unique<TRaisingPlayer>(c.InNote, c.Raise));
    TWatchedCall Watched;
    // The ant is born in the third turn, and its one call is made in it.
    CaseGame.WatchCall(3, 0, &Watched);
    CaseGame.Start();
    CaseGame.DoTurn();
    CaseGame.DoTurn();
    const int32_t Before = CaseLog.EventCount();
    if (c.End == Fatal) {
      EXPECT_THROW_MESSAGE(CaseGame.DoTurn(), EPlayerFatal,
                           "Игрок 1 (raising Бросающий), ход 3, муравей 0: " + c.Detail);
      EXPECT_TRUE(CaseGame.Meta().Faults().empty());
      continue;
    }
    CaseGame.DoTurn();
    EXPECT_EQ(CaseGame.Abandoned(), c.End == Abandoned);
    EXPECT_TRUE(Watched.Made);
    EXPECT_EQ(Watched.Failure, c.Watched);
    if (!c.Watched.empty()) {
      EXPECT_EQ(Watched.Cause, c.Cause);
    }
    EXPECT_FALSE(Watched.HasNote);
    const auto Faults = CaseGame.Meta().Faults();
    if (c.End == Abandoned) {
      EXPECT_TRUE(Faults.empty());
      continue;
    }
    ASSERT_EQ(Faults.size(), 1u);
    EXPECT_EQ(Faults[0], (TFaultRecord{3, 0, 0, c.Cause, c.Detail}));
    // The turn's lines after the birth: the punished ant's put, or the noted move.
    ASSERT_EQ(CaseLog.EventCount(), Before + 4);
    EXPECT_EQ(CaseLog.GetEvent(Before + 1)->ToText(), c.InNote ? "M 0 D" : "P 0");
    EXPECT_EQ(CaseGame.State()->GetAnt(0).IsActive(), c.InNote);
  }
}

TEST_F(GameTest, InterruptAbandonsTheTurnAndTheSavedLogEndsAtTheLastCompleteTurn) {
  TOneCellFood Food(7, {3, 3}, 2);
  Setup(7, 5, 50, &Food);
  // Calls of the second player: turn 3 one ant (call 1), turn 4 one (call 2), turn 5
  // two (calls 3 and 4).
  auto Owned = std::make_unique<TInterruptiblePlayer>(3, 4);
  TInterruptiblePlayer& Player = *Owned;
  Game.AddPlayer(Scripted("3"));
  Game.AddPlayer(std::move(Owned));
  Game.Start();
  std::thread Stopper([&] {
    Player.WaitBlocked();
    Game.Interrupt();
  });
  while (!Game.IsOver() && !Game.Stopped()) Game.DoTurn();
  Stopper.join();
  EXPECT_TRUE(Game.Abandoned());
  EXPECT_EQ(Game.CurrentTurn(), 4);
  EXPECT_THROW_MESSAGE(Game.DoTurn(), Exception, "Игра прервана.");
  // The cut-off call punished nobody, and the timeout earlier in that turn is forgotten.
  EXPECT_TRUE(Game.Meta().Faults().empty());
  EXPECT_EQ(Game.Meta().FailureTotals(), (std::vector<int64_t>{0, 0}));
  // The abandoned turn's events are in memory but not in the file.
  EXPECT_GT(Log.EventCount(), Game.CompleteEventCount());
  const fs::path Path =
      fs::path(testing::TempDir()) / ("abandoned_" + std::to_string(getpid()) + ".log");
  Game.SaveLog(Path.string());
  TLog Saved;
  Saved.LoadFromFile(Path.string());
  EXPECT_EQ(Saved.EventCount(), Game.CompleteEventCount());
  EXPECT_EQ(Saved.TurnCount(), 4);
  EXPECT_EQ(Saved.GetEvent(Saved.EventCount() - 1)->ToText(), "EndTurn");
  std::string Prefix;
  for (int32_t i = 0; i < Game.CompleteEventCount(); ++i)
    Prefix += Log.GetEvent(i)->ToText() + "\r\n";
  std::ifstream File(Path, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << File.rdbuf();
  EXPECT_EQ(Bytes.str(), Prefix);
  EXPECT_TRUE(fs::exists(TGameMeta::SavedPathFor(Path.string())));
  fs::remove(Path);
  fs::remove(TGameMeta::SavedPathFor(Path.string()));
}

TEST_F(GameTest, InterruptStopsAnInProcessPlayerBetweenCalls) {
  Setup(7, 5, 50);
  Game.AddPlayer(std::make_unique<TInProcessPlayer>(test::TestPlayerPath("sleeper")));
  void* Handle = dlopen(test::TestPlayerPath("sleeper").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(Handle, nullptr);
  auto IsSleeping = reinterpret_cast<int (*)()>(dlsym(Handle, "IsSleeping"));
  auto StopSleeping = reinterpret_cast<void (*)()>(dlsym(Handle, "StopSleeping"));
  Game.Start();
  std::thread Stopper([&] {
    while (!IsSleeping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Game.Interrupt();
    StopSleeping();  // an in-process call cannot be cut off; it has to return
  });
  while (!Game.IsOver() && !Game.Stopped()) Game.DoTurn();
  Stopper.join();
  dlclose(Handle);
  // The first ant is born in the third turn; its call was in progress and, once it
  // returned, was the turn's last, so the turn ends and no other begins.
  EXPECT_TRUE(Game.Stopped());
  EXPECT_FALSE(Game.Abandoned());
  EXPECT_EQ(Game.CurrentTurn(), 3);
  EXPECT_TRUE(Game.Meta().Faults().empty());
}

TEST_F(GameTest, InterruptBeforeATurnAbandonsItAtOnce) {
  Setup(5, 5, 10);
  Game.AddPlayer(Scripted("3"));
  Game.Start();
  Game.DoTurn();
  Game.Interrupt();
  Game.DoTurn();
  EXPECT_TRUE(Game.Abandoned());
  EXPECT_EQ(Game.CompleteEventCount(), Log.EventCount());
  Game.FreePlayers();
  Game.Interrupt();  // harmless once the players are gone
}

}  // namespace
}  // namespace zv
