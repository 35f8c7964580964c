// Whose smell a cell holds, taken from the log: the hill of the ant that laid the last
// mark, a later mark of another colony taking the cell over.
#include <gtest/gtest.h>

#include "log/Log.h"
#include "sim/SmellOwners.h"
#include "sim/WorldMirror.h"

namespace zv {
namespace {

void Replay(const char* Text, IGameListener& Listener) {
  TLog Log;
  Log.LoadFromText(Text);
  for (int32_t i = 0; i < Log.EventCount(); ++i) Log.GetEvent(i)->Apply(Listener);
}

TEST(SmellOwnersTest, TheLastMarkNamesTheCellsColony) {
  TWorldMirror Mirror;
  TSmellOwners Owners(Mirror);
  Replay(
      "InitMap 5\nAddHill 0 0 \"a\"\nAddHill 4 4 \"b\"\nEndTurn\nAddAnt 0 0 0\nS 0 1\nM 0 R\n"
      "AddAnt 4 4 1\nS 1 2\nM 1 U\nEndTurn\nS 0 3\nS 1 4\nM 1 U\nM 1 L\nM 1 L\nM 1 L\nM 1 U\n"
      "S 1 5\nS 9 9\nEndTurn\n",
      Owners);
  ASSERT_NE(Mirror.State(), nullptr);
  EXPECT_EQ(Mirror.CurrentTurn(), 3);  // every event reached the mirror
  EXPECT_EQ(Mirror.State()->GetCellXY(1, 1).Smell().Value(), 5);
  const struct {
    TPoint P;
    int32_t Owner;
  } Cases[] = {
      {{0, 0}, 0}, {{4, 4}, 1},  {{1, 0}, 0},   {{4, 3}, 1},
      {{1, 1}, 1}, {{2, 2}, -1}, {{-1, 0}, -1}, {{5, 5}, -1},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(testing::Message() << c.P.X << "," << c.P.Y);
    EXPECT_EQ(Owners.Owner(c.P), c.Owner);
  }
  // A mark of hill 1 on the cell hill 0 marked last takes it over.
  Replay("M 1 U\nS 1 8\n", Owners);
  EXPECT_EQ(Owners.Owner({1, 0}), 1);

  // A new map forgets the old owners.
  Replay("InitMap 3\n", Owners);
  EXPECT_EQ(Owners.Size(), 3);
  EXPECT_EQ(Owners.Owner({0, 0}), -1);
  // A map the mirror cannot make leaves the last one.
  Replay("InitMap 300\n", Owners);
  EXPECT_EQ(Owners.Size(), 3);
}

}  // namespace
}  // namespace zv
