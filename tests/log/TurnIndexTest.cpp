// Where the turns of a log end: the complete turns, the set-up, the end of the game (which
// ends no turn, and after which nothing counts), and a log that is still growing.
#include "log/TurnIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/Format.h"
#include "base/ZuviranException.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "support/ExpectThrow.h"

namespace zv {
namespace {

TEST(TurnIndexTest, WhereTheTurnsOfALogEnd) {
  const struct {
    const char* Name;
    const char* Text;
    // Entry 0 is the length of the set-up and entry n counts the events through the EndTurn of
    // turn n, that EndTurn included. In the whole game three events come before the first EndTurn,
    // so the list is 3, 4, 7.
    std::vector<int32_t> UpTo;  // EventsUpTo(0 .. complete turns)
    // Counts the EndGame itself but nothing behind it: 4 of the 6 events in the third case.
    // Without an EndGame it takes in the unfinished turn too.
    int32_t ToEnd;
    // HasTurns is also true with no complete turn once an EndGame is there, since either event
    // closes the set-up.
    bool HasTurns, HasGameEnd;
  } Cases[] = {
      {"a whole game",
       "InitMap 5\nAddFood 2 2 1\nAddHill 0 0 \"a\"\nEndTurn\nAddAnt 0 0 0\nM 0 R\nEndTurn\n"
       "EndGame\n",
       {3, 4, 7},
       8,
       true,
       true},
      {"the game ends before any turn",
       "InitMap 5\nAddHill 0 0 \"a\"\nEndGame\n",
       {2},
       3,
       true,
       true},
      {"events after the end of the game",
       "InitMap 5\nAddHill 0 0 \"a\"\nEndTurn\nEndGame\nAddAnt 0 0 0\nEndTurn\n",
       {2, 3},
       4,
       true,
       true},
      {"a turn after an end of the game without turns",
       "InitMap 5\nEndGame\nEndTurn\n",
       {1},
       2,
       true,
       true},
      {"cut short inside a turn",
       "InitMap 5\nAddHill 0 0 \"a\"\nEndTurn\nAddAnt 0 0 0\n",
       {2, 3},
       4,
       true,
       false},
      {"cut short in the set-up", "InitMap 5\nAddHill 0 0 \"a\"\n", {2}, 2, false, false},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    TLog Log;
    Log.LoadFromText(c.Text);
    const TTurnIndex Index(Log);
    const auto Complete = static_cast<int32_t>(c.UpTo.size()) - 1;
    // Fatal on a mismatch, because the loop below asks for every turn up to Complete and a turn
    // past the last complete one throws.
    ASSERT_EQ(Index.CompleteTurns(), Complete);
    for (int32_t Turn = 0; Turn <= Complete; ++Turn)
      EXPECT_EQ(Index.EventsUpTo(Turn), c.UpTo[static_cast<size_t>(Turn)]) << "turn " << Turn;
    EXPECT_EQ(Index.EventsToEnd(), c.ToEnd);
    EXPECT_EQ(Index.HasTurns(), c.HasTurns);
    EXPECT_EQ(Index.HasGameEnd(), c.HasGameEnd);
    // The position counts from 1, so it equals EventsToEnd() when the game has ended.
    EXPECT_EQ(Index.GameEndPosition(), c.HasGameEnd ? c.ToEnd : -1);
    EXPECT_THROW_MESSAGE(Index.EventsUpTo(-1), Exception,
                         "В логе только " + CompleteTurnsText(Complete) + ".");
  }
  TLog Log;
  Log.LoadFromText("InitMap 5\nEndTurn\nEndTurn\nEndTurn\n");
  // One past the last complete turn is refused like a negative one; the literal text also pins the
  // wording for 3.
  EXPECT_THROW_MESSAGE(TTurnIndex(Log).EventsUpTo(4), Exception, "В логе только 3 полных хода.");
}

TEST(TurnIndexTest, AGrowingLogIsTakenInUpToTheEndOfTheGame) {
  TLog Log;
  TTurnIndex Index(Log);
  EXPECT_FALSE(Index.HasTurns());
  Log.Add(std::make_unique<TInitMapEvent>(5));
  Index.Scan();
  EXPECT_FALSE(Index.HasTurns());  // the set-up may still be growing
  EXPECT_EQ(Index.EventsUpTo(0), 1);
  Log.Add(std::make_unique<TEndTurnEvent>());
  // Two events are added before one Scan(), which must take in both.
  Log.Add(std::make_unique<TEndGameEvent>());
  Index.Scan();
  EXPECT_EQ(Index.CompleteTurns(), 1);
  EXPECT_EQ(Index.GameEndPosition(), 3);
  // The fourth event of the log lies behind the EndGame, so another Scan() leaves both counts as
  // they were.
  Log.Add(std::make_unique<TEndTurnEvent>());
  Index.Scan();
  EXPECT_EQ(Index.CompleteTurns(), 1);
  EXPECT_EQ(Index.EventsToEnd(), 3);
}

}  // namespace
}  // namespace zv
