// The settings a logged game is played again with, from the log and its sidecar's
// header, and the food of its set-up placed again exactly.
#include <gtest/gtest.h>

#include "log/Log.h"
#include "meta/MetaHeader.h"
#include "sim/FoodInitializers.h"
#include "verify/Rerun.h"

namespace zv {
namespace {

// Without a sidecar the settings are counted from the events. Ants is the largest number of births
// of one hill: in the second case hill 0 has two and hill 1 has one, which gives 2, not 3. Turns
// counts the EndTurn events, plus one for a turn that was begun but not ended: the third case has
// one EndTurn and a birth after it, so 2.
TEST(RerunTest, SettingsComeFromTheLogWithoutASidecar) {
  const struct {
    const char* Name;
    const char* Text;
    int32_t Size, Ants, Turns, Hills;
    bool Ended;
  } Cases[] = {
      {"complete",
       "InitMap 7\nAddHill 0 0 \"a\"\nEndTurn\nAddAnt 0 0 0\nEndTurn\nEndTurn\nEndGame\n", 7, 1, 3,
       1, true},
      {"two births of one hill",
       "InitMap 9\nAddHill 0 0 \"a\"\nAddHill 8 8 \"b\"\nAddAnt 0 0 0\n"
       "AddAnt 8 8 1\nEndTurn\nAddAnt 0 0 0\nEndTurn\nEndGame\n",
       9, 2, 2, 2, true},
      {"stopped inside a turn", "InitMap 5\nAddHill 0 0 \"a\"\nEndTurn\nAddAnt 0 0 0\n", 5, 1, 2, 1,
       false},
      {"cut after a turn", "InitMap 5\nEndTurn\nEndTurn\n", 5, 0, 2, 0, false},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    TLog Log;
    Log.LoadFromText(c.Text);
    const TRerunSettings s = SettingsOf(Log, nullptr);
    EXPECT_EQ(s.Size, c.Size);
    EXPECT_EQ(s.Ants, c.Ants);
    EXPECT_EQ(s.Turns, c.Turns);
    EXPECT_EQ(s.Hills, c.Hills);
    EXPECT_EQ(s.Ended, c.Ended);
    // A log names its hills but holds no paths of player files.
    EXPECT_TRUE(s.PlayerFiles.empty());
  }
}

TEST(RerunTest, TheSidecarsHeaderWinsWhereItSaysSomething) {
  TLog Log;
  Log.LoadFromText("InitMap 7\nAddHill 0 0 \"a\"\nEndTurn\nEndGame\n");
  // Only the first line is the header. The entry 7 among the players and the unknown key "later"
  // must not spoil the fields around them.
  const TMetaHeader Header = ParseMetaHeader(
      R"({"format": 1, "players": [{"file": "/p/a.so", "name": "a"}, 7], "ants": 20,)"
      R"( "turns": 400, "size": "x", "map": "fractal", "later": {"a": 1}})"
      "\n{\"kind\": \"fault\", \"turn\": 3}\n");
  EXPECT_EQ(Header.Format, 1);
  EXPECT_EQ(Header.Map, "fractal");
  const TRerunSettings s = SettingsOf(Log, &Header);
  EXPECT_EQ(s.Size, 7);  // "x" is not a size: the log's stays
  EXPECT_EQ(s.Ants, 20);
  EXPECT_EQ(s.Turns, 400);
  EXPECT_EQ(s.PlayerFiles, std::vector<std::string>{"/p/a.so"});
}

TEST(RerunTest, TheLogsFoodIsPlacedAgainInItsOrder) {
  // The fractal's placements of an 11 by 11 map, as a played game logs them.
  TFractalFoodInitializer Fractal(11);
  TLog Log;
  std::string Text = "InitMap 11\n";
  // The callback has to be set before Initialize, which reports the placements through it.
  Fractal.SetOnAddFood([&](const TPoint& p, int32_t Amount) {
    Text += "AddFood " + std::to_string(p.X) + " " + std::to_string(p.Y) + " " +
            std::to_string(Amount) + "\n";
  });
  Fractal.Initialize();
  Text += "AddHill 0 0 \"a\"\nEndTurn\nAddFood 1 1 9\nEndGame\n";
  Log.LoadFromText(Text);

  TLogFoodInitializer Food(11, Log);
  EXPECT_EQ(Food.PlacementCount(), 25);  // the food after the set-up is not the set-up's
  std::string Replayed = "InitMap 11\n";
  Food.SetOnAddFood([&](const TPoint& p, int32_t Amount) {
    Replayed += "AddFood " + std::to_string(p.X) + " " + std::to_string(p.Y) + " " +
                std::to_string(Amount) + "\n";
  });
  Food.Initialize();
  // Replayed must be the beginning of Text, which compares points, amounts and order at once. A
  // replay that stopped early would also be a beginning, so the count of 25 above is needed as
  // well.
  EXPECT_EQ(Replayed, Text.substr(0, Replayed.size()));
}

}  // namespace
}  // namespace zv
