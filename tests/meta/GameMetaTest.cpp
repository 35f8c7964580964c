// The sidecar of a log: written as JSON Lines, read back, unknown kinds skipped, bad
// lines refused, counts kept per seat and the lines of an abandoned turn forgotten; and
// the one wording of a player's failure.
#include "sim/GameMeta.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/GzipFile.h"
#include "meta/GameMetaReader.h"
#include "meta/NoteBook.h"
#include "sim/PlayerFailure.h"
#include "support/ExpectThrow.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The lines after the first of the test below, as the sidecar has always written them.
const std::string kNotesText =
    "{\"kind\": \"fault\", \"turn\": 1, \"hill\": 0, \"ant\": 3, \"cause\": \"note\", \"detail\": "
    "\"SIGSEGV\"}\n"
    "{\"kind\": \"note\", \"turn\": 1, \"hill\": 0, \"ant\": 0, \"x\": 0, \"y\": 0, \"dx\": 1, "
    "\"dy\": 1, \"mark\": true, \"colour\": 1, \"text\": \"привет\"}\n"
    "{\"kind\": \"note\", \"turn\": 1, \"hill\": 1, \"ant\": 1, \"x\": 10, \"y\": 10, \"dx\": 0, "
    "\"dy\": 0, \"mark\": false, \"colour\": 0, \"text\": \"привет\"}\n"
    "{\"kind\": \"note\", \"turn\": 1, \"hill\": 2, \"ant\": 2, \"x\": 5, \"y\": 0, \"dx\": -5, "
    "\"dy\": 3, \"mark\": true, \"colour\": 2, \"text\": \"\"}\n"
    "{\"kind\": \"mark\", \"turn\": 2}\n"
    "{\"kind\": \"note\", \"turn\": 2, \"hill\": 300, \"ant\": 2147483647, \"x\": 70000, \"y\": "
    "-70000, \"dx\": -2147483648, \"dy\": 40000, \"mark\": true, \"colour\": 999, \"text\": "
    "\"\\\"к\\\\ец\\\"\\u000a\\u0001\"}\n"
    "{\"kind\": \"note\", \"turn\": 2, \"hill\": -1, \"ant\": -2, \"x\": -3, \"y\": -4, \"dx\": 5, "
    "\"dy\": 6, \"mark\": false, \"colour\": -7, \"text\": "
    "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"}\n"
    "{\"kind\": \"note\", \"turn\": 2, \"hill\": 3, \"ant\": 7, \"x\": 1, \"y\": 2, \"dx\": 0, "
    "\"dy\": 0, \"mark\": false, \"colour\": 6, \"text\": \"a�b�\"}\n"
    "{\"kind\": \"note\", \"turn\": 2, \"hill\": 3, \"ant\": 8, \"x\": 1, \"y\": 2, \"dx\": 0, "
    "\"dy\": 0, \"mark\": false, \"colour\": 6, \"text\": "
    "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaж\"}\n"
    "{\"kind\": \"note\", \"turn\": 3, \"hill\": 0, \"ant\": 0, \"x\": 1, \"y\": 1, \"dx\": 0, "
    "\"dy\": 0, \"mark\": false, \"colour\": 5, \"text\": \"три\"}\n"
    "{\"kind\": \"fault\", \"turn\": 3, \"hill\": 1, \"ant\": 1, \"cause\": \"fault\", \"detail\": "
    "\"SIGBUS\"}\n"
    "{\"kind\": \"note\", \"turn\": 3, \"hill\": 0, \"ant\": 1, \"x\": 1, \"y\": 1, \"dx\": 0, "
    "\"dy\": 0, \"mark\": false, \"colour\": 5, \"text\": \"три\"}\n";
// What is left of the lines above once turn 2 is dropped: its mark line and its four notes are
// gone, and the lines of turns 1 and 3 keep their order.
const std::string kNotesTextDropped =
    "{\"kind\": \"fault\", \"turn\": 1, \"hill\": 0, \"ant\": 3, \"cause\": \"note\", \"detail\": "
    "\"SIGSEGV\"}\n"
    "{\"kind\": \"note\", \"turn\": 1, \"hill\": 0, \"ant\": 0, \"x\": 0, \"y\": 0, \"dx\": 1, "
    "\"dy\": 1, \"mark\": true, \"colour\": 1, \"text\": \"привет\"}\n"
    "{\"kind\": \"note\", \"turn\": 1, \"hill\": 1, \"ant\": 1, \"x\": 10, \"y\": 10, \"dx\": 0, "
    "\"dy\": 0, \"mark\": false, \"colour\": 0, \"text\": \"привет\"}\n"
    "{\"kind\": \"note\", \"turn\": 1, \"hill\": 2, \"ant\": 2, \"x\": 5, \"y\": 0, \"dx\": -5, "
    "\"dy\": 3, \"mark\": true, \"colour\": 2, \"text\": \"\"}\n"
    "{\"kind\": \"note\", \"turn\": 3, \"hill\": 0, \"ant\": 0, \"x\": 1, \"y\": 1, \"dx\": 0, "
    "\"dy\": 0, \"mark\": false, \"colour\": 5, \"text\": \"три\"}\n"
    "{\"kind\": \"fault\", \"turn\": 3, \"hill\": 1, \"ant\": 1, \"cause\": \"fault\", \"detail\": "
    "\"SIGBUS\"}\n"
    "{\"kind\": \"note\", \"turn\": 3, \"hill\": 0, \"ant\": 1, \"x\": 1, \"y\": 1, \"dx\": 0, "
    "\"dy\": 0, \"mark\": false, \"colour\": 5, \"text\": \"три\"}\n";

// The game record that several tests write and read back. The quotes in the second path and the
// line break in the second name make the first line need escapes. Map is not set, so its default
// is what gets written, as "fractal".
TMetaGame TwoPlayers() {
  TMetaGame Game;
  Game.Players = {{"/p/forager.so", "Фуражир"}, {"/p/bad \"one\".so", "Плохой\n"}};
  Game.Size = 11;
  Game.Ants = 5;
  Game.Turns = 60;
  return Game;
}

TEST(PlayerFailureTextTest, NamesSeatFromOneTurnAndAnt) {
  EXPECT_EQ(PlayerFailureText(1, "forager Фуражир", 12, 5, "SIGSEGV"),
            "Игрок 2 (forager Фуражир), ход 12, муравей 5: SIGSEGV");
  const EPlayerFailure Error(0, "code10 Код 10", 1, 0, "Неизвестное действие 10");
  EXPECT_STREQ(Error.what(), "Игрок 1 (code10 Код 10), ход 1, муравей 0: Неизвестное действие 10");
  EXPECT_EQ(Error.Hill(), 0);
  EXPECT_EQ(Error.Reason(), "Неизвестное действие 10");
  // A name or a reason from the player's own bytes is shown as every view shows it.
  EXPECT_EQ(PlayerFailureText(3, "p \xFF\xFE\xC3(name", 2, 7, "\xD0 сломалось"),
            "Игрок 4 (p \uFFFD\uFFFD\uFFFD(name), ход 2, муравей 7: \uFFFD сломалось");
}

TEST(GameMetaTest, WritesTheFirstLineAndOneLinePerFault) {
  TGameMeta Meta;
  Meta.SetGame(TwoPlayers());
  // The fields stand in the order turn, hill, ant, cause, detail, the same as in the written line.
  Meta.AddFault({3, 1, 4, TFailureCause::Fault, "SIGSEGV"});
  Meta.AddFault({4, 1, 6, TFailureCause::Exception, "сломалось"});
  const std::string Text = Meta.ToText();
  EXPECT_EQ(Text,
            "{\"format\": 1, \"players\": [{\"file\": \"/p/forager.so\", \"name\": \"Фуражир\"}, "
            "{\"file\": \"/p/bad \\\"one\\\".so\", \"name\": \"Плохой\\u000a\"}], \"size\": 11, "
            "\"ants\": 5, \"turns\": 60, \"map\": \"fractal\"}\n"
            "{\"kind\": \"fault\", \"turn\": 3, \"hill\": 1, \"ant\": 4, \"cause\": \"fault\", "
            "\"detail\": \"SIGSEGV\"}\n"
            "{\"kind\": \"fault\", \"turn\": 4, \"hill\": 1, \"ant\": 6, \"cause\": "
            "\"exception\", \"detail\": \"сломалось\"}\n");
  const TGameMetaFile Read = ParseGameMeta(Text);
  EXPECT_EQ(Read.Game, TwoPlayers());
  EXPECT_EQ(Read.Faults, Meta.Faults());
  EXPECT_EQ(Read.SkippedLines, 0);
}

TEST(GameMetaTest, ReadersSkipKindsTheyDoNotKnow) {
  TGameMeta Meta;
  TMetaGame Game = TwoPlayers();
  Game.Map = "random:42";
  Meta.SetGame(Game);
  Meta.AddLine("note", {{"turn", int64_t{2}}, {"text", std::string("привет")}, {"ok", true}});
  Meta.AddFault({2, 0, 1, TFailureCause::Timeout, "1000 мс"});
  std::vector<std::string> Kinds;
  // The callback gets the kind and the raw line of each record the parser does not use itself, in
  // file order. The added text ends its lines with CR LF, which must be accepted as well as a bare
  // LF.
  const TGameMetaFile Read =
      ParseGameMeta(Meta.ToText() + "{\"kind\": \"future\", \"x\": [1, 2]}\r\n\r\n",
                    [&](const std::string& Kind, std::string_view Line) {
                      Kinds.push_back(Kind);
                      EXPECT_EQ(Line.front(), '{');
                    });
  EXPECT_EQ(Read.Game.Map, "random:42");
  ASSERT_EQ(Read.Faults.size(), 1u);
  EXPECT_EQ(Read.Faults[0].Cause, TFailureCause::Timeout);
  // The note and the future line. The fault was understood, and the empty line at the end is not
  // counted.
  EXPECT_EQ(Read.SkippedLines, 2);
  EXPECT_EQ(Kinds, (std::vector<std::string>{"note", "future"}));
}

// A disk that fills up while the sidecar is written leaves its last line cut: every
// complete line is still read, plain or compressed, and the reader learns of the cut.
TEST(GameMetaTest, ASidecarCutShortKeepsEveryCompleteLine) {
  TGameMeta Meta;
  Meta.SetGame(TwoPlayers());
  for (int32_t Turn = 1; Turn <= 400; ++Turn)
    Meta.AddFault({Turn, Turn % 2, Turn, TFailureCause::Fault, "SIGSEGV"});
  const std::string Whole = Meta.ToText();
  const size_t FirstEnd = Whole.find('\n') + 1;
  const size_t ThirdLine = Whole.find('\n', FirstEnd) + 1;
  const fs::path Dir = fs::temp_directory_path() / ("zuviran-cut-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  const std::string Plain = (Dir / "game.log.meta").string();
  std::ofstream(Plain, std::ios::binary) << Whole;
  CompressFile(Plain, Plain + ".gz", kSidecarLevel);
  std::ostringstream Packing;
  Packing << std::ifstream(Plain + ".gz", std::ios::binary).rdbuf();
  const std::string Packed = Packing.str();
  const struct {
    const char* Name;
    std::string Bytes;
    bool Compressed;
    size_t Faults;  // SIZE_MAX: some, not all
    bool CutShort;
  } Cases[] = {
      {"whole", Whole, false, 400, false},
      {"cut inside the third line", Whole.substr(0, ThirdLine + 20), false, 1, true},
      {"cut inside the second line", Whole.substr(0, FirstEnd + 5), false, 0, true},
      {"cut right after a line end", Whole.substr(0, ThirdLine), false, 1, false},
      {"compressed, whole", Packed, true, 400, false},
      {"compressed, cut", Packed.substr(0, Packed.size() / 2), true, SIZE_MAX, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = Plain + (Case.Compressed ? ".cut.gz" : ".cut");
    std::ofstream(Path, std::ios::binary) << Case.Bytes;
    try {
      const TGameMetaFile Read = ReadGameMeta(Path);
      EXPECT_EQ(Read.Game, TwoPlayers());
      EXPECT_EQ(Read.CutShort, Case.CutShort);
      if (Case.Faults == SIZE_MAX) {
        EXPECT_GT(Read.Faults.size(), 0u);
        EXPECT_LT(Read.Faults.size(), 400u);
      } else {
        EXPECT_EQ(Read.Faults.size(), Case.Faults);
      }
      for (size_t i = 0; i < Read.Faults.size(); ++i) EXPECT_EQ(Read.Faults[i], Meta.Faults()[i]);
      EXPECT_EQ(ReadNotes(Path).CutShort(), Case.CutShort);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // Cut inside its first line, the file names no game at all.
  std::ofstream(Plain, std::ios::binary) << Whole.substr(0, 30);
  EXPECT_THROW_MESSAGE(ReadGameMeta(Plain), EZuviranException,
                       "Ошибка в файле сведений об игре, строка 1: файл обрывается");
  fs::remove_all(Dir);
}

TEST(GameMetaTest, BadLinesAreRefusedWithTheirNumber) {
  const std::string First =
      "{\"format\": 1, \"players\": [], \"size\": 3, \"ants\": 1, \"turns\": 1, \"map\": "
      "\"fractal\"}\n";
  struct Case {
    std::string Text;
    const char* Message;
  };
  const Case Cases[] = {
      {"", "Ошибка в файле сведений об игре, строка 1: файл пуст"},
      {"{\"format\": 2}\n", "Ошибка в файле сведений об игре, строка 1: ожидался формат 1"},
      {First + "[1]\n", "Ошибка в файле сведений об игре, строка 2: строка не объект JSON"},
      {First + "{\"kind\": \"fault\", \"turn\": 1}\n",
       "Ошибка в файле сведений об игре, строка 2: нет целого поля \"hill\""},
      {First + "\n{\"kind\": \"fault\", \"turn\": 1, \"hill\": 0, \"ant\": 0, \"cause\": "
               "\"boom\", \"detail\": \"\"}\n",
       "Ошибка в файле сведений об игре, строка 3: неизвестная причина сбоя \"boom\""},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_THROW_MESSAGE(ParseGameMeta(c.Text), EZuviranException, c.Message);
  }
  // Not JSON at all: the line number and the parser's own words.
  try {
    ParseGameMeta(First + "{oops\n");
    ADD_FAILURE() << "no error";
  } catch (const EZuviranException& Error) {
    // Searching backwards from position 0 can match only at the start, so this is a test of the
    // prefix; the rest of the message belongs to the JSON parser and is left open.
    EXPECT_EQ(std::string(Error.what()).rfind("Ошибка в файле сведений об игре, строка 2: ", 0), 0u)
        << Error.what();
  }
}

TEST(GameMetaTest, CountsPerSeatAndForgetsAnAbandonedTurn) {
  TGameMeta Meta;
  Meta.SetGame(TwoPlayers());
  Meta.AddFault({1, 1, 1, TFailureCause::Fault, "SIGSEGV"});
  Meta.AddFault({2, 1, 3, TFailureCause::Timeout, ""});
  Meta.AddFault({2, 1, 3, TFailureCause::Disqualified, ""});
  Meta.AddLine("note", {}, 2);
  Meta.SetUsage(1, {120, 2048});
  auto Seats = Meta.Seats();
  ASSERT_EQ(Seats.size(), 2u);
  EXPECT_EQ(Seats[0].Total(), 0);
  EXPECT_FALSE(Seats[0].First.has_value());
  EXPECT_EQ(Seats[1].Count(TFailureCause::Fault), 1);
  EXPECT_EQ(Seats[1].Count(TFailureCause::Timeout), 1);
  EXPECT_TRUE(Seats[1].Disqualified);
  EXPECT_EQ(Seats[1].DisqualifiedTurn, 2);
  EXPECT_EQ(Seats[1].First->Detail, "SIGSEGV");
  // A call refused to the disqualified player is no failure of its own.
  EXPECT_EQ(Meta.FailureTotals(), (std::vector<int64_t>{0, 2}));

  // At turn N: the failures of the turns 1 .. N.
  EXPECT_EQ(Meta.FailureTotalsAt(0), (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(Meta.FailureTotalsAt(1), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(Meta.FailureTotalsAt(99), (std::vector<int64_t>{0, 2}));

  Meta.DropTurn(2);
  EXPECT_EQ(Meta.FailureTotalsAt(99), (std::vector<int64_t>{0, 1}));
  Seats = Meta.Seats();
  EXPECT_EQ(Seats[1].Total(), 1);
  EXPECT_FALSE(Seats[1].Disqualified);
  EXPECT_EQ(Seats[1].CpuMs, 120);
  EXPECT_EQ(Seats[1].PeakKb, 2048);
  const TGameMetaFile Read = ParseGameMeta(Meta.ToText());
  EXPECT_EQ(Read.Faults.size(), 1u);
  EXPECT_EQ(Read.SkippedLines, 0);
  EXPECT_EQ(Read.Seats()[1].Total(), 1);
}

TEST(GameMetaTest, BadUtf8BecomesAReplacementCharacter) {
  TGameMeta Meta;
  TMetaGame Game;
  // The byte FF never occurs in UTF-8. The literal is split because b is a hexadecimal digit and
  // would otherwise be read as part of the escape.
  Game.Players = {{"/p/x.so", std::string("a\xff"
                                          "b")}};
  Meta.SetGame(Game);
  EXPECT_EQ(ParseGameMeta(Meta.ToText()).Game.Players[0].Name,
            "a\xEF\xBF\xBD"
            "b");
}

// Notes keep every field exactly, whatever its value, and their places among the other
// lines: a batch of a turn goes after the lines added before it, and a dropped turn takes
// its notes along.
TEST(GameMetaTest, NotesAreWrittenInTheirPlacesWithEveryFieldAsGiven) {
  // Mark comes before Dx and Dy in these arguments, but after them in the written line.
  const auto Make = [](int32_t Turn, int32_t Hill, int32_t Ant, int32_t X, int32_t Y, bool Mark,
                       int32_t Dx, int32_t Dy, int32_t Colour, std::string_view Text) {
    TNote Note;
    Note.Turn = Turn;
    Note.Hill = Hill;
    Note.Ant = Ant;
    Note.X = X;
    Note.Y = Y;
    Note.Mark = Mark;
    Note.Dx = Dx;
    Note.Dy = Dy;
    Note.Colour = Colour;
    Note.SetText(Text);
    return Note;
  };
  const std::vector<TNote> Turn1 = {
      Make(1, 0, 0, 0, 0, true, 1, 1, ZV_NOTE_RED, "привет"),
      Make(1, 1, 1, 10, 10, false, 0, 0, ZV_NOTE_COLONY, "привет"),
      Make(1, 2, 2, 5, 0, true, -5, 3, ZV_NOTE_GREEN, ""),
  };
  // A text has room for 60 bytes: sixty x followed by "overflow" keep just the sixty, while 58
  // letters and the two-byte ж fill it exactly. The bytes of the third note that are not UTF-8 are
  // written as replacement characters.
  const std::vector<TNote> Turn2 = {
      // Values an engine never gives, as a reader or a test may.
      Make(2, 300, INT32_MAX, 70000, -70000, true, INT32_MIN, 40000, 999, "\"к\\ец\"\n\x01"),
      Make(2, -1, -2, -3, -4, false, 5, 6, -7, std::string(60, 'x') + "overflow"),
      Make(2, 3, 7, 1, 2, false, 0, 0, ZV_NOTE_WHITE,
           "a\xff"
           "b\xd0"),
      Make(2, 3, 8, 1, 2, false, 0, 0, ZV_NOTE_WHITE, std::string(58, 'a') + "ж"),
  };
  TGameMeta Meta;
  Meta.SetGame(TwoPlayers());
  Meta.AddFault({1, 0, 3, TFailureCause::Note, "SIGSEGV"});
  std::vector<TNote> Batch = Turn1;
  Meta.AddNotes(std::move(Batch));
  // AddNotes leaves the given vector empty, so Batch can be filled again for the next turn.
  EXPECT_TRUE(Batch.empty());
  // A reader that follows the game sees each note once.
  size_t Followed = 0;
  EXPECT_EQ(Meta.NotesSince(Followed), Turn1);
  // Tied to turn 2, so that it is dropped together with the notes of that turn.
  Meta.AddLine("mark", {{"turn", int64_t{2}}}, 2);
  Batch = Turn2;
  Meta.AddNotes(std::move(Batch));
  Meta.AddNote(Make(3, 0, 0, 1, 1, false, 0, 0, ZV_NOTE_BLACK, "три"));
  Meta.AddFault({3, 1, 1, TFailureCause::Fault, "SIGBUS"});
  Meta.AddNote(Make(3, 0, 1, 1, 1, false, 0, 0, ZV_NOTE_BLACK, "три"));

  size_t Cursor = 0;
  std::vector<TNote> All = Turn1;
  All.insert(All.end(), Turn2.begin(), Turn2.end());
  All.push_back(Make(3, 0, 0, 1, 1, false, 0, 0, ZV_NOTE_BLACK, "три"));
  All.push_back(Make(3, 0, 1, 1, 1, false, 0, 0, ZV_NOTE_BLACK, "три"));
  // The first reading moved Followed past the three notes of turn 1, so this one starts at index
  // 3. Each reader has its own cursor: the one at zero still gets all nine notes.
  EXPECT_EQ(Meta.NotesSince(Followed), std::vector<TNote>(All.begin() + 3, All.end()));
  EXPECT_EQ(Meta.NotesSince(Cursor), All);
  EXPECT_EQ(Cursor, All.size());
  EXPECT_TRUE(Meta.NotesSince(Cursor).empty());

  const std::string Head =
      "{\"format\": 1, \"players\": [{\"file\": \"/p/forager.so\", \"name\": \"Фуражир\"}, "
      "{\"file\": \"/p/bad \\\"one\\\".so\", \"name\": \"Плохой\\u000a\"}], \"size\": 11, "
      "\"ants\": 5, \"turns\": 60, \"map\": \"fractal\"}\n";
  EXPECT_EQ(Meta.ToText(), Head + kNotesText);

  Meta.DropTurn(2);
  // The cursor stood at 9, but only five notes are left after the drop, so reading starts again
  // from zero.
  Cursor = 0;
  std::vector<TNote> Kept = Turn1;
  // Indexes 3 to 6 were the notes of turn 2; 7 and 8 are the two of turn 3.
  Kept.push_back(All[7]);
  Kept.push_back(All[8]);
  EXPECT_EQ(Meta.NotesSince(Cursor), Kept);
  EXPECT_EQ(Meta.ToText(), Head + kNotesTextDropped);
}

// A text of control characters is written six bytes for each: the longest line there is.
TEST(GameMetaTest, TheLongestNoteLineIsWrittenWhole) {
  TNote Note;
  Note.Turn = 4;
  Note.Hill = 1;
  Note.Ant = 2;
  Note.X = 3;
  Note.Y = 4;
  Note.SetText(std::string(ZV_NOTE_TEXT_MAX, '\x01'));
  TGameMeta Meta;
  Meta.SetGame(TwoPlayers());
  Meta.AddNote(Note);
  std::string Escaped;
  for (int i = 0; i < ZV_NOTE_TEXT_MAX; ++i) Escaped += "\\u0001";
  const std::string Text = Meta.ToText();
  // The line break in the second player's name is escaped, so the first real one ends the first
  // line, and what follows is the note alone.
  EXPECT_EQ(Text.substr(Text.find('\n') + 1),
            "{\"kind\": \"note\", \"turn\": 4, \"hill\": 1, \"ant\": 2, \"x\": 3, \"y\": 4, "
            "\"dx\": 0, \"dy\": 0, \"mark\": false, \"colour\": 0, \"text\": \"" +
                Escaped + "\"}\n");
}

// The engine's way of keeping notes checks each record as CheckNote does, also when the
// same text came before (the meta remembers texts it has kept) and the record is bad in
// another way, and keeps what CheckNote would have made of it.
TEST(GameMetaTest, TakenNotesAreCheckedAsCheckNoteChecksThem) {
  const auto Record = [](std::string_view Text, uint8_t Colour = ZV_NOTE_RED, bool Mark = false,
                         int32_t Dx = 0) {
    // The record is zeroed first, so a text shorter than the field ends with a zero byte. A text
    // that fills the field gets no end at all, which is the case of Field below.
    TAntNote Note{};
    std::memcpy(Note.Text, Text.data(), std::min(Text.size(), sizeof Note.Text));
    Note.Colour = Colour;
    Note.Mark = Mark ? 1 : 0;
    Note.Dx = Dx;
    return Note;
  };
  // The two bytes of ж would be bytes 60 and 61; the limit falls between them, so the whole letter
  // goes.
  const std::string Long = std::string(59, 'd') + "ж" + "e";  // cut to 59 bytes
  const std::string Field(64, 'f');                           // no end: cut to 60
  // Repeated texts take the path of a text already kept. Between them the same text comes with
  // other fields, so that knowing it does not let a bad record through: "привет" with colour 200
  // must still be refused, and a mark must still be held against the map.
  const TAntNote Records[] = {
      Record("привет"),
      Record("привет"),
      Record("привет", 200),
      Record("привет", 2, true, 1),
      Record("привет", 2, true, -1),  // the mark off the map is dropped
      Record("\xff\xfe"),
      Record("\xff\xfe"),
      Record("a\xd0"),
      Record(Long),
      Record(Long),
      Record(Field),
      Record(Field),
      Record(""),
      Record("", 3, true, 1),
      Record("по следу с длинным текстом"),
      Record("по следу с длинным текстом", 9),
      Record("по следу с длинным текстом"),
  };
  TGameMeta Meta;
  std::vector<TNote> Expected;
  for (const TAntNote& Note : Records) {
    // The length is bounded by the field, since a text that fills it has no zero byte to stop at.
    SCOPED_TRACE(std::string(Note.Text, strnlen(Note.Text, sizeof Note.Text)));
    TNote Checked;
    std::string CheckError, TakeError;
    // CheckNote serves as the standard: TakeNote must give the same answer and the same error
    // text. Both are told that the ant stands at (0, 0) on a map of size 5, so a mark with Dx -1
    // would lie at x = -1, off the map.
    const bool Says = CheckNote(Note, 0, 0, 5, Checked, CheckError);
    EXPECT_EQ(Meta.TakeNote(Note, 1, 0, 2, 0, 0, 5, TakeError), Says);
    EXPECT_EQ(TakeError, CheckError);
    if (Says) {
      // CheckNote is told neither the turn nor the ant, so they are filled in here to match what
      // TakeNote was given.
      Checked.Turn = 1;
      Checked.Ant = 2;
      Expected.push_back(Checked);
    }
  }
  // Without this the notes taken would not be seen yet and the list would be empty.
  Meta.CloseNotes();
  size_t Cursor = 0;
  EXPECT_EQ(Meta.NotesSince(Cursor), Expected);
}

// Notes taken are seen once the turn closes them; those of a turn a stop abandons, closed
// or not, are forgotten with it.
TEST(GameMetaTest, TakenNotesAreSeenWhenClosedAndForgottenWithTheirTurn) {
  TGameMeta Meta;
  TAntNote Record{};
  std::strcpy(Record.Text, "стою");
  std::string Error;
  ASSERT_TRUE(Meta.TakeNote(Record, 1, 0, 0, 1, 1, 9, Error));
  size_t Cursor = 0;
  EXPECT_TRUE(Meta.NotesSince(Cursor).empty());
  Meta.CloseNotes();
  EXPECT_EQ(Meta.NotesSince(Cursor).size(), 1u);
  // This note is still open when its turn is dropped. Turn 2 is then played again with ant 1,
  // which tells the new note from the forgotten one of ant 0.
  ASSERT_TRUE(Meta.TakeNote(Record, 2, 0, 0, 1, 1, 9, Error));
  Meta.DropTurn(2);
  ASSERT_TRUE(Meta.TakeNote(Record, 2, 1, 1, 1, 1, 9, Error));
  Meta.CloseNotes();
  Cursor = 0;
  const std::vector<TNote> Notes = Meta.NotesSince(Cursor);
  ASSERT_EQ(Notes.size(), 2u);
  EXPECT_EQ(Notes[0].Turn, 1);
  EXPECT_EQ(Notes[1].Turn, 2);
  EXPECT_EQ(Notes[1].Ant, 1);
  EXPECT_EQ(ParseNotes(Meta.ToText()).Size(), 2u);
}

// A turn dropped after its notes filled more storage than a turn's worth: the notes
// taken again go where the dropped ones lay, into storage already there, and each is
// read back as it was taken.
TEST(GameMetaTest, NotesTakenAgainAfterADroppedTurnAreKeptWhole) {
  constexpr int32_t kPerTurn = 180000;  // more than a chunk of the meta's storage
  TGameMeta Meta;
  std::string Error;
  // Plays one whole turn with the same text for each note and closes it. A failed ASSERT leaves
  // only this lambda, so the count of notes below must catch a turn cut short.
  const auto Take = [&](int32_t Turn, int32_t Hill, const char* Text) {
    TAntNote Record{};
    std::strcpy(Record.Text, Text);
    Record.Colour = ZV_NOTE_BLUE;
    // The remainders keep the values small: ants run from 0 to 59999 three times over, and X stays
    // within 0 to 98 on a map of size 99.
    for (int32_t Ant = 0; Ant < kPerTurn; ++Ant)
      ASSERT_TRUE(Meta.TakeNote(Record, Turn, Hill, Ant % 60000, Ant % 99, 7, 99, Error));
    Meta.CloseNotes();
  };
  Take(1, 0, "домой");
  Take(2, 1, "к еде");
  Meta.DropTurn(2);
  // The second try has another hill and another text than the first, so anything left of the
  // dropped notes would show.
  Take(2, 2, "по следу");
  size_t Cursor = 0;
  const std::vector<TNote> Notes = Meta.NotesSince(Cursor);
  ASSERT_EQ(Notes.size(), 2u * kPerTurn);
  // One flag for all 360000 notes, so that a failure gives one message and not thousands.
  bool Whole = true;
  for (size_t i = 0; i < Notes.size(); ++i) {
    const TNote& Note = Notes[i];
    const bool First = i < kPerTurn;
    const auto Ant = static_cast<int32_t>(i % kPerTurn);
    // What a note must hold follows from its place alone: number 180001 is note 1 of turn 2, so
    // hill 2, ant 1 and X 1.
    Whole = Whole && Note.Turn == (First ? 1 : 2) && Note.Hill == (First ? 0 : 2) &&
            Note.Ant == Ant % 60000 && Note.X == Ant % 99 && Note.Y == 7 &&
            Note.Colour == ZV_NOTE_BLUE && Note.Text() == (First ? "домой" : "по следу");
  }
  EXPECT_TRUE(Whole);
}

// The game thread takes its notes without the meta's lock; a reader on another thread
// that follows them sees each closed note once, whole and in order, also while the meta
// grows its storage and its texts.
TEST(GameMetaConcurrencyTest, AReaderFollowsTheNotesAsTheGameTakesThem) {
  constexpr int32_t kTurns = 400, kAnts = 500;  // past the first chunk of notes
  TGameMeta Meta;
  std::atomic<bool> Done{false};
  // Depends on its arguments only, so both threads can work out the same text without sharing
  // anything: in turn 7 ant 3 says "ход 7", ant 4 "домой" and ant 5 "к еде".
  const auto TextOf = [](int32_t Turn, int32_t Ant) {
    // A new text every turn, and a few that repeat.
    return Ant % 3 == 0 ? "ход " + std::to_string(Turn) : std::string(Ant % 2 ? "к еде" : "домой");
  };
  std::thread Game([&] {
    std::string Error;
    for (int32_t Turn = 1; Turn <= kTurns; ++Turn) {
      for (int32_t Ant = 0; Ant < kAnts; ++Ant) {
        TAntNote Record{};
        const std::string Text = TextOf(Turn, Ant);
        std::memcpy(Record.Text, Text.data(), Text.size());
        Meta.TakeNote(Record, Turn, Ant % 4, Ant, 1, 2, 9, Error);
      }
      // Closing hands the 500 notes of the turn to the reader.
      Meta.CloseNotes();
    }
    Done.store(true);
  });
  size_t Cursor = 0, Seen = 0;
  bool Whole = true;
  for (bool Last = false; !Last;) {
    // Done is read before the notes, not after. If it is already true, the last turn has been
    // closed and this pass collects all that is left; read afterwards, it could end the loop with
    // notes closed in between still unread.
    Last = Done.load();
    for (const TNote& Note : Meta.NotesSince(Cursor)) {
      // The running count tells which note must come next: after 1250 notes it is ant 250 of turn
      // 3. A note lost, doubled or out of order shifts all that follow.
      const auto Turn = static_cast<int32_t>(Seen / kAnts) + 1;
      const auto Ant = static_cast<int32_t>(Seen % kAnts);
      Whole = Whole && Note.Turn == Turn && Note.Ant == Ant && Note.Hill == Ant % 4 &&
              Note.Text() == TextOf(Turn, Ant);
      ++Seen;
    }
  }
  Game.join();
  EXPECT_TRUE(Whole);
  // Notes missing at the very end would leave Whole true, so the count is checked as well.
  EXPECT_EQ(Seen, static_cast<size_t>(kTurns) * kAnts);
}

// The sidecar a reader of a log finds: plain before compressed, the log's own before the
// plain name's of a compressed log.
TEST(GameMetaTest, ASidecarIsFoundBesideItsLogPlainOrCompressed) {
  // The process number keeps test runs at the same time out of each other's folder.
  const fs::path Dir =
      fs::temp_directory_path() / ("zuviran-meta-found-" + std::to_string(getpid()));
  const std::string Log = (Dir / "0001.log").string();
  const struct {
    std::vector<std::string> Files;  // in Dir
    std::string Read;                // the log read
    std::string Found;               // in Dir; empty: none
  } Cases[] = {
      {{}, "0001.log", ""},
      {{"0001.log.meta"}, "0001.log", "0001.log.meta"},
      {{"0001.log.meta.gz"}, "0001.log", "0001.log.meta.gz"},
      {{"0001.log.meta", "0001.log.meta.gz"}, "0001.log", "0001.log.meta"},
      {{"0001.log.meta"}, "0001.log.gz", "0001.log.meta"},
      {{"0001.log.meta.gz"}, "0001.log.gz", "0001.log.meta.gz"},
      {{"0001.log.gz.meta", "0001.log.meta.gz"}, "0001.log.gz", "0001.log.gz.meta"},
      {{"0001.log.meta.gz"}, "0001.txt", ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Read + " beside " + testing::PrintToString(Case.Files));
    // Each case starts from an empty folder, or a sidecar of the case before could be found.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    // The stream is a temporary, closed at the end of the statement, so the file is there before
    // the search. The log itself is never made: its name is enough to look for the sidecar.
    for (const std::string& File : Case.Files) std::ofstream(Dir / File) << "{}\n";
    EXPECT_EQ(TGameMeta::FoundFor((Dir / Case.Read).string()),
              Case.Found.empty() ? "" : (Dir / Case.Found).string());
  }
  fs::remove_all(Dir);
}

TEST(GameMetaTest, SavedBesideTheLogAndRemovedWithIt) {
  const fs::path Log =
      fs::temp_directory_path() / ("zuviran-meta-" + std::to_string(getpid()) + ".log");
  const std::string Path = TGameMeta::PathFor(Log.string());
  EXPECT_EQ(Path, Log.string() + ".meta");
  TGameMeta Meta;
  Meta.SetGame(TwoPlayers());
  Meta.SaveToFile(Path);
  EXPECT_EQ(ReadGameMeta(Path).Game, TwoPlayers());
  // Compressed, as a tournament keeps it, it reads as the plain one.
  CompressFile(Path, Path + ".gz");
  EXPECT_EQ(ReadGameMeta(Path + ".gz").Game, TwoPlayers());
  TGameMeta::RemoveFor(Log.string());
  EXPECT_FALSE(fs::exists(Path));
  EXPECT_FALSE(fs::exists(Path + ".gz"));
  TGameMeta::RemoveFor(Log.string());  // nothing there: no error
  EXPECT_THROW(ReadGameMeta(Path), EInOutError);
  EXPECT_THROW_MESSAGE(
      Meta.SaveToFile("/nonexistent-folder/x.meta"), Exception,
      "Не удалось записать файл \"/nonexistent-folder/x.meta\": файл или папка не найдены");
}

}  // namespace
}  // namespace zv
