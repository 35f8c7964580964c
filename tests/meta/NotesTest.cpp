// Notes from players: asked after each move in this process and from a host alike,
// checked (the cut at 60 bytes between characters, marks off the map, bad records),
// kept in the sidecar and read back by turn and ant; a failed note costs no ant
// anything and changes nothing in the game.
#include "meta/NoteBook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "host/PlayerLoader.h"
#include "log/Log.h"
#include "meta/GameMetaReader.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "support/ExpectThrow.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

// File copied as <temp>/<Folder>/<Name>.so: players built from one source under other
// names then show the same names, so their logs can be compared.
std::string As(const std::string& File, const std::string& Folder, const std::string& Name) {
  namespace fs = std::filesystem;
  const fs::path Dir =
      fs::temp_directory_path() / ("zuviran-notes-" + std::to_string(getpid())) / Folder;
  fs::create_directories(Dir);
  const fs::path Copy = Dir / (Name + ".so");
  fs::copy_file(File, Copy, fs::copy_options::overwrite_existing);
  return Copy.string();
}

struct TPlayed {
  std::string Log;
  std::string Meta;
};

TPlayed Play(const std::vector<std::string>& Files, bool Isolated, int32_t Size = 9,
             int32_t Turns = 30, int32_t Ants = 4, int32_t CallTimeoutMs = 1000) {
  TPlayerOptions Options;
  Options.Isolated = Isolated;
  Options.CallTimeoutMs = CallTimeoutMs;
  TLog Log;
  TGameMeta Meta;
  TFractalFoodInitializer Food(Size);
  {
    TGame Game(&Log, &Meta);
    Game.SetOptions(TGameOptions(Size, Ants, Turns, &Food));
    TPlayerLoader Loader(Options);
    for (size_t i = 0; i < Files.size(); ++i)
      Game.AddPlayer(Loader.Load(Files[i], static_cast<int32_t>(i)));
    Game.Start();
    while (!Game.IsOver()) Game.DoTurn();
    Game.FreePlayers();
  }
  return {Log.SaveToText(), Meta.ToText()};
}

class NotesTest : public testing::TestWithParam<bool> {};

// The noter's ant 0 stands on its hill (0, 0) and gives the note of its n-th call.
TEST_P(NotesTest, EachNoteIsCheckedAndKeptByTurnAndAnt) {
  const TPlayed Played = Play({test::TestPlayerPath("noter")}, GetParam());
  const TNoteBook Book = ParseNotes(Played.Meta);
  const std::vector<const TNote*> Notes = Book.NotesOfAnt(0);
  ASSERT_FALSE(Notes.empty());
  const int32_t Born = Notes.front()->Turn;  // its first call gives a note
  struct TExpected {
    int32_t Call;
    const char* Text;  // null: no note in that turn
    bool Mark;
    int32_t Dx, Dy, Colour;
  };
  const std::string Sixty = std::string(58, 'a') + "ж";
  const std::string Cut = std::string(59, 'b');
  const std::string Field = std::string(60, 'c');
  const TExpected Cases[] = {
      {1, "привет", true, 1, 1, ZV_NOTE_RED},
      {2, Sixty.c_str(), false, 0, 0, ZV_NOTE_COLONY},
      {3, Cut.c_str(), false, 0, 0, ZV_NOTE_COLONY},
      {4, "край", false, 0, 0, ZV_NOTE_COLONY},  // the mark off the map is dropped
      {5, nullptr, false, 0, 0, 0},              // a colour that does not exist
      {6, nullptr, false, 0, 0, 0},              // nothing written
      {7, nullptr, false, 0, 0, 0},              // not UTF-8
      {8, Field.c_str(), false, 0, 0, ZV_NOTE_COLONY},
      {9, "", true, 0, 0, ZV_NOTE_BLUE},
      // The memory and the action GetNote got were copies: the count goes on.
      {10, "стою", false, 0, 0, ZV_NOTE_COLONY},
  };
  for (const TExpected& c : Cases) {
    SCOPED_TRACE(c.Call);
    const TNote* Note = Book.NoteOf(Born + c.Call - 1, 0);
    if (c.Text == nullptr) {
      EXPECT_EQ(Note, nullptr);
      continue;
    }
    ASSERT_NE(Note, nullptr);
    EXPECT_EQ(Note->Text(), c.Text);
    EXPECT_EQ(Note->Hill, 0);
    EXPECT_EQ(Note->X, 0);
    EXPECT_EQ(Note->Y, 0);
    EXPECT_EQ(Note->Mark, c.Mark);
    EXPECT_EQ(Note->Dx, c.Dx);
    EXPECT_EQ(Note->Dy, c.Dy);
    EXPECT_EQ(Note->Colour, c.Colour);
  }
  // The bad records are counted as failed notes, in their turns, and nothing else is.
  const TGameMetaFile File = ParseGameMeta(Played.Meta);
  std::set<std::pair<int32_t, std::string>> Faults;
  for (const TFaultRecord& Fault : File.Faults) {
    EXPECT_EQ(Fault.Cause, TFailureCause::Note);
    if (Fault.Ant == 0) Faults.insert({Fault.Turn - Born + 1, Fault.Detail});
  }
  const std::set<std::pair<int32_t, std::string>> Expected = {{5, "неизвестный цвет заметки 200"},
                                                              {7, "текст заметки не в UTF-8"}};
  EXPECT_EQ(Faults, Expected);
}

TEST_P(NotesTest, NotesAndFailedNotesChangeNothingInTheGame) {
  const TPlayed Silent = Play(
      {As(test::TestPlayerPath("noter_silent"), "silent", "noter"), test::TestPlayerPath("mover")},
      GetParam());
  const TPlayed Noted =
      Play({test::TestPlayerPath("noter"), test::TestPlayerPath("mover")}, GetParam());
  const TPlayed Faulting = Play(
      {As(test::TestPlayerPath("noter_faults"), "faults", "noter"), test::TestPlayerPath("mover")},
      GetParam());
  EXPECT_EQ(Noted.Log, Silent.Log);
  EXPECT_EQ(Faulting.Log, Silent.Log);
  EXPECT_EQ(ParseNotes(Silent.Meta).Size(), 0u);
  EXPECT_EQ(ParseGameMeta(Silent.Meta).Faults.size(), 0u);
  // Every note of the faulting export is lost and counted, and costs its ant nothing:
  // the log, where a punished ant would drop food and stand stunned, is the same.
  const TGameMetaFile File = ParseGameMeta(Faulting.Meta);
  ASSERT_FALSE(File.Faults.empty());
  for (const TFaultRecord& Fault : File.Faults) {
    EXPECT_EQ(Fault.Hill, 0);
    EXPECT_EQ(Fault.Cause, TFailureCause::Note);
    EXPECT_EQ(Fault.Detail, "SIGSEGV");
  }
  const auto Seats = File.Seats();
  EXPECT_EQ(Seats[0].Count(TFailureCause::Note), static_cast<int32_t>(File.Faults.size()));
  EXPECT_EQ(Seats[0].Count(TFailureCause::Fault), 0);
  EXPECT_EQ(Seats[1].Total(), 0);
  EXPECT_EQ(ParseNotes(Faulting.Meta).Size(), 0u);
}

TEST_P(NotesTest, TheForagerSaysWhatItDoesAndPlaysAsBefore) {
  const int32_t Size = 21;
  const TPlayed Silent = Play({As(test::TestPlayerPath("forager_silent"), "silent", "forager"),
                               test::SamplePlayerPath("walker")},
                              GetParam(), Size, 200);
  const TPlayed Noted = Play({test::SamplePlayerPath("forager"), test::SamplePlayerPath("walker")},
                             GetParam(), Size, 200);
  EXPECT_EQ(Noted.Log, Silent.Log);
  const TNoteBook Book = ParseNotes(Noted.Meta);
  ASSERT_GT(Book.Size(), 100u);
  std::set<std::string> Texts;
  for (int32_t Turn = 1; Turn <= 200; ++Turn) {
    for (const TNote* Note : Book.NotesOf(Turn)) {
      Texts.insert(std::string(Note->Text()));
      EXPECT_EQ(Note->Hill, 0);
      if (Note->Mark) {
        EXPECT_GE(Note->X + Note->Dx, 0);
        EXPECT_LT(Note->X + Note->Dx, Size);
        EXPECT_GE(Note->Y + Note->Dy, 0);
        EXPECT_LT(Note->Y + Note->Dy, Size);
      }
    }
  }
  for (const char* Text : {"домой", "к еде", "по следу", "поиск"})
    EXPECT_EQ(Texts.count(Text), 1u) << Text;
  EXPECT_EQ(Texts.size(), 4u);
  EXPECT_EQ(ParseGameMeta(Noted.Meta).Faults.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, NotesTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& Info) {
                           return Info.param ? "Isolated" : "InProcess";
                         });

// A host gives the move before it asks for the note, so a note that ends the host or
// never returns loses only itself: the ant plays its move as the silent twin's does, the
// note is counted as failed, and the next call finds a host started afresh (with the
// ants' memories) that goes on noting.
TEST(HostedNotesTest, ANoteThatEndsOrHangsItsHostCostsTheAntNothing) {
  struct TCase {
    const char* Player;
    const char* Detail;
  };
  const TCase Cases[] = {
      {"noter_aborts", "SIGABRT"},
      {"noter_exits", "код выхода 7"},
      // Two ants, so two timeouts: a third would disqualify the player.
      {"noter_hangs", "превышено время хода"},
  };
  constexpr int32_t kAnts = 2, kTurns = 12;
  const auto PlayAs = [&](const std::string& Player) {
    return Play({As(test::TestPlayerPath(Player), Player, "noter"), test::TestPlayerPath("mover")},
                true, 9, kTurns, kAnts, 100);
  };
  const TPlayed Silent = PlayAs("noter_silent");
  const TPlayed Noter = PlayAs("noter");
  const TGameMetaFile NoterFile = ParseGameMeta(Noter.Meta);
  const TNoteBook Noted = ParseNotes(Noter.Meta);
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Player);
    const TPlayed Played = PlayAs(c.Player);
    EXPECT_EQ(Played.Log, Silent.Log);
    // Besides the noter's own bad notes, each ant's third note, and only that, is lost
    // and counted.
    const TGameMetaFile File = ParseGameMeta(Played.Meta);
    std::vector<TFaultRecord> Extra = File.Faults;
    for (const TFaultRecord& Fault : NoterFile.Faults) {
      const auto At = std::find(Extra.begin(), Extra.end(), Fault);
      ASSERT_NE(At, Extra.end()) << Fault.Detail;
      Extra.erase(At);
    }
    ASSERT_EQ(Extra.size(), static_cast<size_t>(kAnts));
    const TNoteBook Book = ParseNotes(Played.Meta);
    for (const TFaultRecord& Fault : Extra) {
      SCOPED_TRACE(Fault.Ant);
      EXPECT_EQ(Fault.Hill, 0);
      EXPECT_EQ(Fault.Cause, TFailureCause::Note);
      EXPECT_EQ(Fault.Detail, c.Detail);
      std::vector<const TNote*> Expected = Noted.NotesOfAnt(Fault.Ant);
      ASSERT_GE(Expected.size(), 4u);
      EXPECT_EQ(Fault.Turn, Expected[2]->Turn);
      Expected.erase(Expected.begin() + 2);
      const std::vector<const TNote*> Kept = Book.NotesOfAnt(Fault.Ant);
      ASSERT_EQ(Kept.size(), Expected.size());
      for (size_t i = 0; i < Kept.size(); ++i) EXPECT_EQ(*Kept[i], *Expected[i]);
    }
    EXPECT_EQ(File.Seats()[0].Total(), NoterFile.Seats()[0].Total() + kAnts);
    EXPECT_EQ(File.Seats()[1].Total(), 0);
  }
}

TEST(NotesSidecarTest, IsolatedAndInProcessGamesWriteTheSameSidecar) {
  const std::vector<std::string> Players = {test::TestPlayerPath("noter"),
                                            test::SamplePlayerPath("forager")};
  const TPlayed InProcess = Play(Players, false);
  const TPlayed Isolated = Play(Players, true);
  EXPECT_EQ(Isolated.Log, InProcess.Log);
  EXPECT_EQ(Isolated.Meta, InProcess.Meta);
}

// The lines after the first (which names the players' files, wherever they lie) of a
// game of the noter, the forager and the faulting noter, as the sidecar has always had
// them: the notes' fields, their order among the failed notes, the escapes of the texts.
TEST(NotesSidecarTest, ANotingGameWritesTheLinesItAlwaysWrote) {
  const TPlayed Played = Play({test::TestPlayerPath("noter"), test::SamplePlayerPath("forager"),
                               As(test::TestPlayerPath("noter_faults"), "faults", "noter")},
                              false, 11, 40);
  const std::string Lines = Played.Meta.substr(Played.Meta.find('\n') + 1);
  std::ifstream File(std::string(ZUVIRAN_SOURCE_DIR) + "/tests/meta/NotingGame.meta",
                     std::ios::binary);
  ASSERT_TRUE(File) << "no NotingGame.meta";
  std::ostringstream Expected;
  Expected << File.rdbuf();
  EXPECT_EQ(Lines, Expected.str());
}

TEST(NotesSidecarTest, BadNoteLinesAreRefusedWithTheirLineNumber) {
  const std::string Head =
      "{\"format\": 1, \"players\": [], \"size\": 9, \"ants\": 1, \"turns\": 5, \"map\": "
      "\"fractal\"}\n";
  const std::string Good =
      "{\"kind\": \"note\", \"turn\": 3, \"hill\": 0, \"ant\": 1, \"x\": 2, \"y\": 4, \"dx\": -1, "
      "\"dy\": 0, \"mark\": true, \"colour\": 2, \"text\": \"к еде\"}\n";
  const TNoteBook Book = ParseNotes(Head + Good);
  ASSERT_EQ(Book.Size(), 1u);
  const TNote* Note = Book.NoteOf(3, 1);
  ASSERT_NE(Note, nullptr);
  EXPECT_EQ(Note->Text(), "к еде");
  EXPECT_EQ(Note->X, 2);
  EXPECT_EQ(Note->Dx, -1);
  EXPECT_TRUE(Note->Mark);
  EXPECT_EQ(Book.NoteOf(2, 1), nullptr);
  EXPECT_EQ(Book.NoteOf(3, 0), nullptr);
  for (const std::string Bad : {"{\"kind\": \"note\", \"turn\": 3}\n",
                                "{\"kind\": \"note\", \"turn\": \"3\", \"hill\": 0}\n"}) {
    SCOPED_TRACE(Bad);
    try {
      ParseNotes(Head + Good + Bad);
      ADD_FAILURE() << "accepted";
    } catch (const EZuviranException& Error) {
      EXPECT_EQ(std::string(Error.what()).rfind("Ошибка в файле сведений об игре, строка 3: ", 0),
                0u)
          << Error.what();
    }
  }
}

TEST(CutUtf8Test, CutsBeforeTheFirstCharacterThatDoesNotFitWhole) {
  struct TCase {
    std::string Text;
    size_t Max;
    std::string Kept;
  };
  const TCase Cases[] = {
      {"abc", 3, "abc"}, {"abcd", 3, "abc"}, {"aж", 2, "a"},  // a two-byte letter across the end
      {"aж", 3, "aж"},   {"ab€", 4, "ab"},  // three bytes, two of them past the end
      {"a😀", 4, "a"},                       // four bytes
      {"a😀b", 5, "a😀"},  {"", 0, ""},
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(CutUtf8(c.Text, c.Max), c.Kept);
  }
}

// The window reads the failures and the notes in one pass: it gives what the two separate
// readings give, and a bad note line costs only the notes (with the message their own
// reading raises), while a bad fault line still refuses the whole file.
TEST(NotesSidecarTest, OneReadingGivesTheFailuresAndTheNotes) {
  const std::string Head =
      "{\"format\": 1, \"players\": [{\"file\": \"a.so\", \"name\": \"A\"}], \"size\": 9, "
      "\"ants\": 1, \"turns\": 5, \"map\": \"fractal\"}\n";
  const std::string Note =
      "{\"kind\": \"note\", \"turn\": 2, \"hill\": 0, \"ant\": 1, \"x\": 2, \"y\": 4, \"dx\": 0, "
      "\"dy\": 0, \"mark\": false, \"colour\": 1, \"text\": \"сюда\"}\n";
  const std::string Fault =
      "{\"kind\": \"fault\", \"turn\": 3, \"hill\": 0, \"ant\": 1, \"cause\": \"timeout\", "
      "\"detail\": \"1000 мс\"}\n";
  const std::string BadNote = "{\"kind\": \"note\", \"turn\": 3}\n";
  const std::string BadFault = "{\"kind\": \"fault\", \"turn\": 3}\n";
  struct Case {
    const char* Name;
    std::string Text;
    size_t Notes;
    bool NotesFail;
  };
  const Case Cases[] = {
      {"notes and faults", Head + Note + Fault + Note, 2, false},
      {"a bad note first", Head + BadNote + Note + Fault, 0, true},
      {"a bad note last", Head + Note + Fault + BadNote, 0, true},
      {"cut short", Head + Note + Fault + Note.substr(0, 20), 1, false},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    const TGameMetaFile Both = ParseGameMeta(c.Text, {}, false, TMetaNotes::Apart);
    const TGameMetaFile Alone = ParseGameMeta(c.Text);
    EXPECT_EQ(Both.Game, Alone.Game);
    EXPECT_EQ(Both.Faults, Alone.Faults);
    ASSERT_EQ(Both.Faults.size(), 1u);
    EXPECT_EQ(Both.CutShort, Alone.CutShort);
    EXPECT_EQ(Both.Notes.CutShort(), Alone.CutShort);
    EXPECT_EQ(Both.Notes.Size(), c.Notes);
    if (c.NotesFail) {
      EXPECT_THROW_MESSAGE(ParseNotes(c.Text), EZuviranException, Both.NotesError);
      EXPECT_FALSE(Both.NotesError.empty());
    } else {
      const TNoteBook Notes = ParseNotes(c.Text);
      ASSERT_EQ(Notes.Size(), c.Notes);
      for (int32_t Turn = 1; Turn <= 3; ++Turn) {
        ASSERT_EQ(Both.Notes.NotesOf(Turn).size(), Notes.NotesOf(Turn).size());
        for (size_t i = 0; i < Notes.NotesOf(Turn).size(); ++i)
          EXPECT_EQ(*Both.Notes.NotesOf(Turn)[i], *Notes.NotesOf(Turn)[i]);
      }
      EXPECT_EQ(Both.NotesError, "");
    }
  }
  EXPECT_THROW_MESSAGE(ParseGameMeta(Head + Note + BadFault, {}, false, TMetaNotes::Apart),
                       EZuviranException,
                       "Ошибка в файле сведений об игре, строка 3: нет целого поля \"hill\"");
}

}  // namespace
}  // namespace zv
