// The first difference between two logs: where it is found, which turn, hill and ant it
// is named after, and how a log that was cut off is compared.
#include <gtest/gtest.h>

#include <string>

#include "log/Log.h"
#include "verify/LogDiff.h"

namespace zv {
namespace {

// Two hills, one ant each, two turns.
const char* const kBase =
    "InitMap 5\r\nAddFood 2 2 2\r\nAddHill 0 0 \"a Один\"\r\nAddHill 4 4 \"b Два\"\r\n"
    "EndTurn\r\nAddAnt 0 0 0\r\nM 0 R\r\nAddAnt 4 4 1\r\nS 1 7\r\nM 1 L\r\nEndTurn\r\n"
    "EndGame\r\n";

// Changes only the first occurrence of From. If From is missing, the EXPECT records it and replace
// then throws std::out_of_range for npos, so a case that no longer matches kBase cannot pass
// unnoticed.
std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  const size_t At = Text.find(From);
  EXPECT_NE(At, std::string::npos) << From;
  return Text.replace(At, From.size(), To);
}

TEST(LogDiffTest, EqualLogsHaveNoDifference) {
  TLog A, B;
  A.LoadFromText(kBase);
  B.LoadFromText(kBase);
  EXPECT_FALSE(FirstDifference(A, B));
}

// Index counts events from 0, InitMap included, so "M 0 R" is event 6. Turn is 0 before the first
// EndTurn, 2 after it and 3 after the second. Hill and Ant are -1 where the event belongs to none.
// The text shows hill 1 as "Игрок 2" but leaves ant numbers counted from 0.
TEST(LogDiffTest, NamesTheTurnHillAndAntOfTheFirstDifference) {
  const struct {
    const char* Name;
    std::string Other;
    int32_t Index, Turn, Hill, Ant;
    const char* LineA;
    const char* LineB;  // nullptr: B has ended
    const char* Place;
  } Cases[] = {
      {"food", Replaced(kBase, "AddFood 2 2 2", "AddFood 2 2 3"), 1, 0, -1, -1, "AddFood 2 2 2",
       "AddFood 2 2 3", "при расстановке"},
      {"hill name", Replaced(kBase, "b Два", "c Три"), 3, 0, 1, -1, "AddHill 4 4 \"b Два\"",
       "AddHill 4 4 \"c Три\"", "Игрок 2 (b Два), при расстановке"},
      {"first ant's move", Replaced(kBase, "M 0 R", "M 0 D"), 6, 2, 0, 0, "M 0 R", "M 0 D",
       "Игрок 1 (a Один), ход 2, муравей 0"},
      {"smell left out", Replaced(kBase, "S 1 7\r\n", ""), 8, 2, 1, 1, "S 1 7", "M 1 L",
       "Игрок 2 (b Два), ход 2, муравей 1"},
      {"birth", Replaced(kBase, "AddAnt 4 4 1\r\nS 1 7\r\nM 1 L\r\n", ""), 7, 2, 1, 1,
       "AddAnt 4 4 1", "EndTurn", "Игрок 2 (b Два), ход 2, муравей 1"},
      {"cut off", Replaced(kBase, "EndGame\r\n", ""), 11, 3, -1, -1, "EndGame", nullptr, "ход 3"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    TLog A, B;
    A.LoadFromText(kBase);
    B.LoadFromText(c.Other);
    const auto d = FirstDifference(A, B);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Index, c.Index);
    EXPECT_EQ(d->Turn, c.Turn);
    EXPECT_EQ(d->Hill, c.Hill);
    EXPECT_EQ(d->Ant, c.Ant);
    EXPECT_EQ(d->LineA, c.LineA);
    // A null pointer cannot be compared as text, so a log that has ended is checked by LineB
    // holding nothing.
    if (c.LineB)
      EXPECT_EQ(d->LineB, c.LineB);
    else
      EXPECT_FALSE(d->LineB);
    EXPECT_EQ(DifferencePlace(*d), c.Place);
    // The other way round, the same place with the lines swapped.
    const auto Back = FirstDifference(B, A);
    ASSERT_TRUE(Back);
    EXPECT_EQ(Back->Index, c.Index);
    EXPECT_EQ(Back->LineB, d->LineA);
  }
}

// Cut keeps events 0 to 9 of the 12. With the limit of 10 the logs agree; without it, event 10 is
// an EndTurn on one side and nothing on the other.
TEST(LogDiffTest, ALimitComparesOnlyTheEventsBeforeIt) {
  TLog Cut, Whole;
  Cut.LoadFromText(Replaced(kBase, "EndTurn\r\nEndGame\r\n", ""));
  Whole.LoadFromText(kBase);
  EXPECT_FALSE(FirstDifference(Cut, Whole, Cut.EventCount()));
  EXPECT_TRUE(FirstDifference(Cut, Whole));
}

TEST(LogDiffTest, TheReportShowsBothLinesUnderTheirLabels) {
  TLog A, B;
  A.LoadFromText(kBase);
  B.LoadFromText(Replaced(kBase, "M 0 R", "P 0"));
  const auto d = FirstDifference(A, B);
  ASSERT_TRUE(d);
  // The lines align by characters, not UTF-8 bytes: the labels have 6 and 11 characters, so the
  // shorter gets 5 more spaces, while their byte lengths differ by 10.
  EXPECT_EQ(DescribeDifference(*d, "Партия не воспроизводится", "в логе", "при повторе"),
            "Партия не воспроизводится: Игрок 1 (a Один), ход 2, муравей 0.\n"
            "  в логе:      M 0 R\n"
            "  при повторе: P 0\n");
}

}  // namespace
}  // namespace zv
