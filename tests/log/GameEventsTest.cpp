/*
 * Pins down how game events turn into log lines, come back from them and report themselves to a
 * listener. The main test walks a table of cases: it builds an event, compares its kind, text and
 * listener call with the expected ones, then parses the expected line and makes the same
 * comparisons on the result. A recording listener turns a call into one string, so both directions
 * compare as plain text. The remaining tests cover what the table leaves out: appending, escaping
 * of names, tolerated input, the error for each sort of bad line, refused steps and object sizes.
 */
#include "log/GameEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/ZuviranException.h"
#include "support/ExpectThrow.h"

namespace zv {
namespace {

// Writes down every listener call with its arguments, in the listener's argument order.
class TRecordingListener : public IGameListener {
 public:
  std::vector<std::string> Calls;

  void InitMap(int32_t Size) override { Record("InitMap", {Size}); }
  void AddHill(const TPoint& Position, const std::string& Name) override {
    Record("AddHill", {Position.X, Position.Y}, " " + Name);
  }
  void AddFood(const TPoint& Position, int32_t Amount) override {
    Record("AddFood", {Position.X, Position.Y, Amount});
  }
  void AddAnt(int32_t HillIndex) override { Record("AddAnt", {HillIndex}); }
  void Move(int32_t AntIndex, int32_t Dx, int32_t Dy) override {
    Record("Move", {AntIndex, Dx, Dy});
  }
  void Bite(int32_t AntIndex, int32_t Dx, int32_t Dy) override {
    Record("Bite", {AntIndex, Dx, Dy});
  }
  void Get(int32_t AntIndex) override { Record("Get", {AntIndex}); }
  void Put(int32_t AntIndex) override { Record("Put", {AntIndex}); }
  void Smell(int32_t AntIndex, int32_t SmellValue) override {
    Record("Smell", {AntIndex, SmellValue});
  }
  void EndTurn() override { Record("EndTurn", {}); }
  void EndGame() override { Record("EndGame", {}); }

 private:
  // Joins the name and the numbers with single spaces and adds Tail as it is, so a caller passing
  // a Tail must supply its leading space. Hill names go in unquoted and unescaped, which is why
  // the expected call of an AddHill differs from its log line.
  void Record(const char* Name, std::initializer_list<int32_t> Args, const std::string& Tail = "") {
    std::string Call = Name;
    for (int32_t a : Args) Call += " " + std::to_string(a);
    Calls.push_back(Call + Tail);
  }
};

std::string Applied(const TGameEvent& Event) {
  TRecordingListener Listener;
  Event.Apply(Listener);
  // An EXPECT does not stop the function, so the next line still has to cope with an event that
  // made no call.
  EXPECT_EQ(Listener.Calls.size(), 1u);
  return Listener.Calls.empty() ? "" : Listener.Calls[0];
}

struct TEventCase {
  // A factory and not a finished event: the table's braced list is copied into the vector, and a
  // unique_ptr cannot be copied.
  std::function<std::unique_ptr<TGameEvent>()> Make;  // as the engine builds it
  TEventKind Kind;
  const char* Line;
  const char* Call;  // what Apply tells the listener
};

// The three forms of a step order their fields differently. TMoveEvent(0, -1, 7) takes Dx, Dy and
// then the ant, its line is "M 7 U", and the listener hears ant, Dx, Dy as "Move 7 0 -1". The
// letters stand for U (0, -1), D (0, 1), L (-1, 0) and R (1, 0), so Y grows downwards.
std::vector<TEventCase> EveryKindAndFormat() {
  using std::make_unique;
  return {
      {[] { return make_unique<TInitMapEvent>(11); }, TEventKind::InitMap, "InitMap 11",
       "InitMap 11"},
      {[] {
         return make_unique<TAddHillEvent>(TPoint{0, 0}, "ant1 Runner");
       },
       TEventKind::AddHill, R"(AddHill 0 0 "ant1 Runner")", "AddHill 0 0 ant1 Runner"},
      {[] {
         // Quotes inside the name are escaped with a backslash in the line only; the listener gets
         // the name without escapes.
         return make_unique<TAddHillEvent>(TPoint{10, 10}, "ant2 The \"best\"");
       },
       TEventKind::AddHill, R"(AddHill 10 10 "ant2 The \"best\"")",
       "AddHill 10 10 ant2 The \"best\""},
      {[] {
         return make_unique<TAddFoodEvent>(TPoint{5, 3}, 4);
       },
       TEventKind::AddFood, "AddFood 5 3 4", "AddFood 5 3 4"},
      {[] {
         // Both ends of the int32 range must survive writing and parsing with no digit or sign
         // lost.
         return make_unique<TAddFoodEvent>(TPoint{-1, INT32_MAX}, INT32_MIN);
       },
       TEventKind::AddFood, "AddFood -1 2147483647 -2147483648",
       "AddFood -1 2147483647 -2147483648"},
      {[] {
         // The line carries the position and the hill index, but the listener is told the index
         // alone.
         return make_unique<TAddAntEvent>(TPoint{10, 0}, 2);
       },
       TEventKind::AddAnt, "AddAnt 10 0 2", "AddAnt 2"},
      {[] { return make_unique<TMoveEvent>(0, -1, 7); }, TEventKind::Move, "M 7 U", "Move 7 0 -1"},
      {[] { return make_unique<TMoveEvent>(0, 1, 0); }, TEventKind::Move, "M 0 D", "Move 0 0 1"},
      {[] { return make_unique<TMoveEvent>(-1, 0, 1); }, TEventKind::Move, "M 1 L", "Move 1 -1 0"},
      {[] { return make_unique<TMoveEvent>(1, 0, 12345); }, TEventKind::Move, "M 12345 R",
       "Move 12345 1 0"},
      {[] { return make_unique<TBiteEvent>(0, 1, 0); }, TEventKind::Bite, "B 0 D", "Bite 0 0 1"},
      {[] { return make_unique<TBiteEvent>(-1, 0, 3); }, TEventKind::Bite, "B 3 L", "Bite 3 -1 0"},
      {[] { return make_unique<TBiteEvent>(0, -1, -4); }, TEventKind::Bite, "B -4 U",
       "Bite -4 0 -1"},
      {[] { return make_unique<TBiteEvent>(1, 0, 2); }, TEventKind::Bite, "B 2 R", "Bite 2 1 0"},
      {[] { return make_unique<TGetEvent>(1); }, TEventKind::Get, "G 1", "Get 1"},
      {[] { return make_unique<TPutEvent>(-2); }, TEventKind::Put, "P -2", "Put -2"},
      {[] { return make_unique<TSmellEvent>(0, 3); }, TEventKind::Smell, "S 0 3", "Smell 0 3"},
      {[] { return make_unique<TSmellEvent>(6, -65536); }, TEventKind::Smell, "S 6 -65536",
       "Smell 6 -65536"},
      {[] { return make_unique<TEndTurnEvent>(); }, TEventKind::EndTurn, "EndTurn", "EndTurn"},
      {[] { return make_unique<TEndGameEvent>(); }, TEventKind::EndGame, "EndGame", "EndGame"},
  };
}

TEST(GameEventsTest, EveryKindWritesItsLineAndReadsItBack) {
  std::set<TEventKind> Seen;
  for (const TEventCase& c : EveryKindAndFormat()) {
    SCOPED_TRACE(c.Line);
    const std::unique_ptr<TGameEvent> Made = c.Make();
    EXPECT_EQ(Made->Kind(), c.Kind);
    EXPECT_EQ(Made->ToText(), c.Line);
    EXPECT_EQ(Applied(*Made), c.Call);

    // Parses the expected line and not the output of ToText, so a writer and a reader that share
    // the same mistake cannot agree with each other unnoticed.
    const std::unique_ptr<TGameEvent> Read = TGameEvent::FromText(c.Line);
    EXPECT_EQ(Read->Kind(), c.Kind);
    EXPECT_EQ(Read->ToText(), c.Line);
    EXPECT_EQ(Applied(*Read), c.Call);
    EXPECT_EQ(Read->IsEndTurn(), c.Kind == TEventKind::EndTurn || c.Kind == TEventKind::EndGame);
    Seen.insert(c.Kind);
  }
  // The set drops repeats (the four Move rows count once), so a kind that is counted in
  // kEventKindCount but has no row in the table fails here.
  EXPECT_EQ(Seen.size(), static_cast<size_t>(kEventKindCount));
}

TEST(GameEventsTest, AppendTextAddsToWhatIsThere) {
  std::string Out = "G 1\r\n";
  TMoveEvent(1, 0, 2).AppendText(Out);
  TEndGameEvent().AppendText(Out);
  // AppendText adds no line break of its own, hence "M 2 REndGame" run together; whoever writes
  // several events must put the breaks between them.
  EXPECT_EQ(Out, "G 1\r\nM 2 REndGame");
}

TEST(GameEventsTest, EndGameIsAnEndOfTurn) {
  const TEndGameEvent EndGame;
  // Seen through its base class, the event must still report EndGame to the listener and not
  // EndTurn.
  const TEndTurnEvent& AsEndTurn = EndGame;
  EXPECT_TRUE(AsEndTurn.IsEndTurn());
  EXPECT_EQ(Applied(AsEndTurn), "EndGame");
  EXPECT_FALSE(TSmellEvent(1, 1).IsEndTurn());
}

TEST(GameEventsTest, CodesAreTheFirstWords) {
  EXPECT_EQ(TMoveEvent(1, 0, 0).Code(), "M");
  EXPECT_EQ(TBiteEvent(1, 0, 0).Code(), "B");
  EXPECT_EQ(TGetEvent(0).Code(), "G");
  EXPECT_EQ(TPutEvent(0).Code(), "P");
}

TEST(GameEventsTest, AnthillNamesKeepQuotesBackslashesAndCyrillic) {
  // A name ending in a backslash is the sharpest case: written unescaped, it would turn the
  // closing quote into part of the name.
  const std::string Names[] = {
      "",
      "\"",
      "\\",
      "C:\\players\\ant.dll",
      "Муравей \"Быстрый\" \\ №1",
      "trailing backslash\\",
      "\ttab and \x01 control",
  };
  for (const std::string& Name : Names) {
    SCOPED_TRACE(Name);
    const std::string Line = TAddHillEvent(TPoint{3, -4}, Name).ToText();
    const std::unique_ptr<TGameEvent> Read = TGameEvent::FromText(Line);
    // Must be an ASSERT, because the static_cast below is unchecked and would be undefined for any
    // other class.
    ASSERT_EQ(Read->Kind(), TEventKind::AddHill);
    const auto& Hill = static_cast<const TAddHillEvent&>(*Read);
    EXPECT_EQ(Hill.Name(), Name);
    // The parentheses keep the preprocessor from splitting the macro's arguments at the comma
    // inside the braces.
    EXPECT_EQ(Hill.Position(), (TPoint{3, -4}));
  }
}

TEST(GameEventsTest, AnthillNameWithALineBreakCannotBeWritten) {
  for (const char* Name : {"two\nlines", "carriage\rreturn"}) {
    SCOPED_TRACE(Name);
    const TAddHillEvent Hill(TPoint{1, 1}, Name);
    // Each name holds just one of the two break characters, and the message is expected to quote
    // that one.
    const char Bad = std::string(Name).find('\n') != std::string::npos ? '\n' : '\r';
    EXPECT_THROW_MESSAGE(Hill.ToText(), Exception,
                         std::string("Недопустимый символ \"") + Bad + "\"");
    std::string Out = "before";
    EXPECT_THROW(Hill.AppendText(Out), Exception);
    // A refused name leaves the output as it was, without a half-written "AddHill 1 1" at its end.
    EXPECT_EQ(Out, "before");
  }
}

TEST(GameEventsTest, LenientReadingOfDirectionsAndTrailingText) {
  struct Case {
    const char* Line;
    const char* Call;
  };
  // Runs of blanks and tabs count as one separator, a number may carry a plus sign, and text after
  // the last field is ignored, even directly after the closing quote.
  const Case Cases[] = {
      {"M 3 Up", "Move 3 0 -1"},  // only the first letter of the direction counts
      {"B 3 Dxyz", "Bite 3 0 1"},
      {"EndTurn more words 1 2", "EndTurn"},
      {"EndGame\t\"x\"", "EndGame"},
      {"  \tG +5", "Get 5"},
      {"S 1 2.5", "Smell 1 2"},  // the dot ends the integer; the rest is ignored
      {"AddHill  1\t2   \"a\"b", "AddHill 1 2 a"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Line);
    // The temporary unique_ptr lives until the end of the full expression, so the event outlasts
    // the call to Applied, which returns its string by value.
    EXPECT_EQ(Applied(*TGameEvent::FromText(c.Line)), c.Call);
  }
}

TEST(GameEventsTest, BadLinesRaiseTheirErrors) {
  struct Case {
    const char* Line;
    const char* Message;
  };
  const char* const EndOfText = "Неожиданный конец строки";
  // Event words must match whole and in case, so "EndTurnX" and "endturn" are unknown, although a
  // direction is judged by its first letter. A line starting with a comma or a quote yields an
  // empty word, and the message then ends in nothing. A wrong character is quoted as a whole
  // letter, even one of several bytes such as "Ж".
  const Case OwnErrors[] = {
      {"M 3 X", "Неизвестное направление X"},
      {"B 0 u", "Неизвестное направление u"},
      {"M 3 1", "Неизвестное направление 1"},
      {"m 3 U", "Неизвестное событие m"},
      {"endturn", "Неизвестное событие endturn"},
      {"EndTurnX", "Неизвестное событие EndTurnX"},
      {"Foo 1", "Неизвестное событие Foo"},
      {",x", "Неизвестное событие "},
      {"\"EndTurn\"", "Неизвестное событие "},
      {"AddHill 1 2 Bob", "Непредвиденный символ <B>. Ожидался символ <\">."},
      {"AddHill 1 2 Жук", "Непредвиденный символ <Ж>. Ожидался символ <\">."},
  };
  for (const Case& c : OwnErrors) {
    SCOPED_TRACE(c.Line);
    EXPECT_THROW_MESSAGE(TGameEvent::FromText(c.Line), EZuviranException, c.Message);
  }
  // A missing field raises ERangeError, unlike a field that is present but malformed. A lone comma
  // supplies no direction, so "M 3 ," fails just as "M 3" does, and the last entry ends in the
  // middle of an escape. Blank text is an error here, whereas loading a log skips blank lines.
  const char* const CutShort[] = {"",
                                  "   ",
                                  "M 3",
                                  "M 3 ,",
                                  "M",
                                  "G",
                                  "S 1",
                                  "InitMap",
                                  "AddFood 1 2",
                                  "AddAnt 1 2",
                                  "AddHill 1 2",
                                  "AddHill 1 2 \"abc",
                                  "AddHill 1 2 \"abc\\"};
  for (const char* Line : CutShort) {
    SCOPED_TRACE(Line);
    EXPECT_THROW_MESSAGE(TGameEvent::FromText(Line), ERangeError, EndOfText);
  }
  // The whole word has to be a number, so "3x" is refused, not read as 3. A value beyond int32
  // raises the same error and does not wrap round. A quoted number reads as an empty word.
  const Case NoNumber[] = {
      {"InitMap x", "\"x\" не является целым числом"},
      {"AddFood 1 2 3x", "\"3x\" не является целым числом"},
      {"G 99999999999", "\"99999999999\" не является целым числом"},
      {"S 1 \"2\"", "\"\" не является целым числом"},
  };
  for (const Case& c : NoNumber) {
    SCOPED_TRACE(c.Line);
    EXPECT_THROW_MESSAGE(TGameEvent::FromText(c.Line), EConvertError, c.Message);
  }
}

TEST(GameEventsTest, DirectionedEventsRefuseStepsThatAreNoSingleUnitStep) {
  struct Case {
    int32_t Dx, Dy;
    const char* Message;
  };
  // A valid step has one of Dx and Dy equal to 1 or -1 and the other 0. INT32_MIN is included
  // because its absolute value does not fit in int32, so a check that negates it would overflow.
  const Case Cases[] = {
      {1, 1, "Некорректное направление (1, 1)"},
      {0, 0, "Некорректное направление (0, 0)"},
      {2, 0, "Некорректное направление (2, 0)"},
      {0, -2, "Некорректное направление (0, -2)"},
      {-1, -1, "Некорректное направление (-1, -1)"},
      {INT32_MIN, 0, "Некорректное направление (-2147483648, 0)"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_THROW_MESSAGE(TMoveEvent(c.Dx, c.Dy, 0), EZuviranException, c.Message);
    EXPECT_THROW_MESSAGE(TBiteEvent(c.Dx, c.Dy, 0), EZuviranException, c.Message);
    // The constructor's error must also come unchanged through make_unique, the way events are
    // built for a log.
    EXPECT_THROW_MESSAGE(std::make_unique<TMoveEvent>(c.Dx, c.Dy, 0), EZuviranException, c.Message);
  }
}

TEST(GameEventsTest, EventsStayCompact) {
  // The log holds millions of events; each is a vtable pointer and its int32 fields.
  EXPECT_LE(sizeof(TMoveEvent), 24u);
  // With an 8-byte pointer, three int32 fields make 8 + 12 = 20 bytes, which alignment rounds up
  // to 24. One or two fields give 16, and none leaves 8. Another pointer-sized member beside three
  // int32 fields would need 28, rounded to 32, and break the limit.
  EXPECT_LE(sizeof(TBiteEvent), 24u);
  EXPECT_LE(sizeof(TAddFoodEvent), 24u);
  EXPECT_LE(sizeof(TSmellEvent), 16u);
  EXPECT_LE(sizeof(TGetEvent), 16u);
  EXPECT_LE(sizeof(TEndTurnEvent), 8u);
}

}  // namespace
}  // namespace zv
