/*
 * Loads small player libraries through TInProcessPlayer and checks what reaches the caller: the
 * name, the display name, the answer to a call, or an exception. Most tests pick a library by name
 * with TestPlayerPath, each built to show one behaviour, and compare texts exactly where the
 * program itself writes them. A call takes a view, the ant's memory and an action record owned by
 * the caller; the memory is the state handed from one call to the next. A player must outlive the
 * pointers taken from its library, because destroying the last player of a path unloads it.
 */
#include "sim/Player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/ZuviranException.h"
#include "players/Recorder.h"
#include "sim/PlayerSupport.h"
#include "support/ExpectThrow.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zv {
namespace {

using test::IsLibraryLoaded;
using test::SamplePlayerPath;
using test::TestPlayerPath;

// The first line of a load failure, without the line break. Tests append "\r\n" and then either a
// fixed reason or nothing, when they only compare the beginning.
std::string LoadMessage(const std::string& Path) {
  return "Не удалось загрузить модуль игрока " + Path + ".";
}

// --- Loading ---------------------------------------------------------------------------

TEST(PlayerLoadTest, MissingFileNamesTheFileAndTheLoadersReason) {
  const std::string Path = TestPlayerPath("no_such_player");
  try {
    TInProcessPlayer Player(Path);
    FAIL() << "loaded a missing file";
  } catch (const EZuviranException& Error) {
    // The loader's own words depend on the system, so only the first line is compared exactly; the
    // rest must merely exist. substr cuts at the end of a shorter message, so such a message fails
    // the comparison instead of throwing.
    const std::string Message = Error.what();
    const std::string FirstLine = LoadMessage(Path) + "\r\n";
    ASSERT_EQ(Message.substr(0, FirstLine.size()), FirstLine);
    EXPECT_GT(Message.size(), FirstLine.size()) << "the loader's reason is missing";
  }
}

TEST(PlayerLoadTest, FileThatIsNotALibraryIsRefused) {
  // The process id keeps test processes running at the same time from writing each other's file.
  const std::string Path = (std::filesystem::temp_directory_path() /
                            ("zuviran_not_a_library_" + std::to_string(getpid()) + ".so"))
                               .string();
  {
    // The inner block closes the stream, so the text is on disk before the player is created. The
    // text holds the names of both required exports: a file that merely mentions them must still
    // be refused.
    std::ofstream File(Path, std::ios::binary);
    File << "GetName GetAction\n";
  }
  try {
    TInProcessPlayer Player(Path);
    FAIL() << "loaded a text file";
  } catch (const EZuviranException& Error) {
    // rfind with position 0 looks only at the start of the message, which makes this a test for a
    // prefix.
    EXPECT_EQ(std::string(Error.what()).rfind(LoadMessage(Path) + "\r\n", 0), 0u) << Error.what();
  }
  std::filesystem::remove(Path);
}

#ifndef _WIN32
// The system loader reads an empty name as the program itself and looks a name without a
// folder up among the system's libraries; a player is a file, so neither may happen.
TEST(PlayerLoadTest, NameThatIsNoFileInTheCurrentFolderIsALoadFailure) {
  // Reading the program itself or a system library would succeed as a load and fail only later, at
  // the missing export. That is why the message is also searched for that text below: finding it
  // would mean the name had reached the system's search.
  for (const char* Name : {"", "libc.so.6", "libm.so.6"}) {
    SCOPED_TRACE(Name);
    try {
      TInProcessPlayer Player(Name);
      FAIL() << "loaded " << Name;
    } catch (const EZuviranException& Error) {
      const std::string Message = Error.what();
      const std::string FirstLine = LoadMessage(Name) + "\r\n";
      EXPECT_EQ(Message.substr(0, FirstLine.size()), FirstLine) << Message;
      EXPECT_GT(Message.size(), FirstLine.size()) << "the reason is missing";
      EXPECT_EQ(Message.find("Не найдена функция"), std::string::npos) << Message;
    }
  }
}

TEST(PlayerLoadTest, NameWithoutAFolderIsAFileInTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is remembered here and put back at the
  // end for the tests that follow. The inner block destroys the player before the folder changes
  // back.
  const std::filesystem::path Before = std::filesystem::current_path();
  const std::filesystem::path Library(TestPlayerPath("mover"));
  std::filesystem::current_path(Library.parent_path());
  {
    const std::string Name = Library.filename().string();
    TInProcessPlayer Player(Name);
    // FileName returns the name just as it was given, not a resolved path; the display name is
    // built from the part before the extension and the name the library reports.
    EXPECT_EQ(Player.FileName(), Name);
    EXPECT_EQ(Player.DisplayName(), "mover Вправо");
  }
  std::filesystem::current_path(Before);
}
#endif

// Each library lacks one of the two exports. The message is the load failure's first line plus the
// text GetProc gives for a missing function, so for no_action the second line ends in
// "GetAction.".
TEST(PlayerLoadTest, MissingExportIsWrappedAndTheLibraryUnloaded) {
  struct TCase {
    const char* Player;
    const char* Export;
  };
  const TCase Cases[] = {{"no_action", "GetAction"}, {"no_name", "GetName"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Player);
    const std::string Path = TestPlayerPath(Case.Player);
    EXPECT_THROW_MESSAGE(TInProcessPlayer Player(Path), EZuviranException,
                         LoadMessage(Path) + "\r\nНе найдена функция " + Case.Export + ".");
    // The constructor threw, so no destructor of the player will run; the library has to be
    // released while the constructor unwinds.
    EXPECT_FALSE(IsLibraryLoaded(Path));
  }
}

// An error raised by the library's own GetName is not a load failure: its text must arrive without
// the first line from LoadMessage, and the library must still be released.
TEST(PlayerLoadTest, ErrorInsideGetNamePassesUnchangedAndTheLibraryIsUnloaded) {
  const std::string Path = TestPlayerPath("name_throws");
  try {
    TInProcessPlayer Player(Path);
    FAIL() << "GetName threw, the player was loaded anyway";
  } catch (const EZuviranException& Error) {
    // This handler stands before the one for Exception, so a wrapped error is reported as wrapped
    // and not as a mere difference in text.
    FAIL() << "wrapped as a load failure: " << Error.what();
  } catch (const Exception& Error) {
    EXPECT_STREQ(Error.what(), "Имя не придумано");
  }
  EXPECT_FALSE(IsLibraryLoaded(Path));
}

// Name, FileName and DisplayName are read after loading, and GetProc is asked for an export that
// loading does not require. For an unknown name GetProc throws its one line alone, without the
// load failure's first line.
TEST(PlayerLoadTest, LoadedPlayerKeepsItsNameAndFileName) {
  const std::string Path = TestPlayerPath("recorder");
  TInProcessPlayer Player(Path);
  EXPECT_EQ(Player.Name(), "Самописец");
  EXPECT_EQ(Player.FileName(), Path);
  EXPECT_EQ(Player.DisplayName(), "recorder Самописец");
  EXPECT_TRUE(IsLibraryLoaded(Path));
  EXPECT_NE(Player.GetProc("LastCall"), nullptr);
  EXPECT_THROW_MESSAGE(Player.GetProc("GetNothing"), EZuviranException,
                       "Не найдена функция GetNothing.");
}

// Both players open the same file, which the system loads once and counts. Each player must
// release exactly its own load: the first reset leaves the library in place, the second removes
// it.
TEST(PlayerLoadTest, DestructionUnloadsAndSharedLoadsAreCountedApart) {
  const std::string Path = TestPlayerPath("mover");
  auto First = std::make_unique<TInProcessPlayer>(Path);
  auto Second = std::make_unique<TInProcessPlayer>(Path);
  First.reset();
  // An ASSERT, because the call below would jump into code that is no longer mapped if the library
  // had gone.
  ASSERT_TRUE(IsLibraryLoaded(Path)) << "the second player lost its library";
  TAntView View{};
  TAntMemory Memory{};
  TAntAction Action{};
  Second->GetAction(View, false, &Memory, Action);
  EXPECT_EQ(Action.Action, ZV_MOVE_RIGHT);
  Second.reset();
  EXPECT_FALSE(IsLibraryLoaded(Path));
}

// The name has 17 characters, one more than the display name takes: the first 13, "Очень длинное",
// are kept and "..." brings it to 16. Name still returns the full text.
TEST(PlayerLoadTest, LongCyrillicNameIsShortenedForDisplay) {
  TInProcessPlayer Player(TestPlayerPath("long_name"));
  EXPECT_EQ(Player.Name(), "Очень длинное имя");
  EXPECT_EQ(Player.DisplayName(), "long_name Очень длинное...");
}

// --- Display names ---------------------------------------------------------------------

TEST(DisplayNameTest, BaseNameAndShortening) {
  struct TCase {
    const char* FileName;
    const char* Name;
    const char* Expected;
  };
  // Names of up to 16 characters stay whole; longer ones keep 13 and get "...", so
  // "abcdefghijklmnop" is unchanged and one more letter gives "abcdefghijklm...". Only the last
  // extension is cut and dots in folders do not count. An empty name leaves the separating space
  // at the end. "\r\n" turns into two spaces, one for each character.
  const TCase Cases[] = {
      {"robot.alpha.dll", "Rex", "robot.alpha Rex"},
      {"/home/user/players/robot.alpha.dll", "Rex", "robot.alpha Rex"},
      {"/some.folder/plain", "Rex", "plain Rex"},
      {"forager.so", "", "forager "},
      {"p.so", "abcdefghijklmnop", "p abcdefghijklmnop"},
      {"p.so", "abcdefghijklmnopq", "p abcdefghijklm..."},
      {"p.so", "Шестнадцатьбукв!", "p Шестнадцатьбукв!"},
      {"p.so", "Семнадцать букв!!", "p Семнадцать бу..."},
      {"муравей.so", "Рыжий", "муравей Рыжий"},
      // Four-byte characters count as one each and are never split.
      {"p.so", "🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜", "p 🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜🐜..."},
      // A byte that is not UTF-8 counts as one character and stays as it is.
      {"p.so", "\xE9t\xE9 abcdefghijklmn", "p \xE9t\xE9 abcdefghi..."},
      // A line break would break the log line that carries the name.
      {"p.so", "Rex\r\nSecond line", "p Rex  Second line"},
      {"two\nlines.so", "Rex", "two lines Rex"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.FileName) + " / " + Case.Name);
    EXPECT_EQ(MakeDisplayName(Case.FileName, Case.Name), Case.Expected);
  }
}

TEST(DisplayNameTest, CountsUnicodeCharacters) {
  EXPECT_EQ(Utf8Length(""), 0);
  EXPECT_EQ(Utf8Length("Rex"), 3);
  // Seven letters of two bytes each: the result is 7, not the 14 bytes of the string.
  EXPECT_EQ(Utf8Length("Муравей"), 7);
  EXPECT_EQ(Utf8Length("🐜a"), 2);
  EXPECT_EQ(Utf8Length("\xD0"), 1);  // a lead byte cut off at the end
  // 0xD0 announces a second byte, but "z" cannot be one, so the lead byte counts alone and "z"
  // counts again.
  EXPECT_EQ(Utf8Length("\xD0z"), 2);
}

// --- Calls -----------------------------------------------------------------------------

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Player = std::make_unique<TInProcessPlayer>(TestPlayerPath("recorder"));
    using TLastCall = const TRecorderCall* (*)();
    // The export is called once and its pointer kept, so the tests rely on the library refreshing
    // the same record on each call.
    LastCall = reinterpret_cast<TLastCall>(Player->GetProc("LastCall"))();
    // Byte i gets i + 1 (1, 2, 3 and so on), so neighbouring bytes differ and a view copied with a
    // shift or cut short is noticed.
    for (size_t i = 0; i < sizeof View; ++i) {
      reinterpret_cast<unsigned char*>(&View)[i] = static_cast<unsigned char>(i + 1);
    }
  }

  std::unique_ptr<TInProcessPlayer> Player;
  // Points into the library's data and is valid only while Player is loaded.
  const TRecorderCall* LastCall = nullptr;
  TAntView View{};
  TAntMemory Memory{};
};

// Checks the three ways data crosses the border: the view goes over as a copy, while memory and
// action go by the caller's own addresses, so only writes to those two come back.
TEST_F(RecorderTest, LibrarySeesACopyOfTheViewItsMemoryAndThePresetAction) {
  for (size_t i = 0; i < sizeof Memory; ++i) Memory.Bytes[i] = static_cast<uint8_t>(0x40 + i);
  Memory.Bytes[4] = 0;  // the recorder answers nothing
  // Copies from before the call, since the library may write to its memory and to the view it was
  // given.
  const TAntMemory MemoryBefore = Memory;
  const TAntView ViewBefore = View;
  TAntAction Action;
  // Fills the record with junk so that a preset which skipped a field would show up as 0xAB in it.
  std::memset(&Action, 0xAB, sizeof Action);

  Player->GetAction(View, true, &Memory, Action);

  EXPECT_EQ(std::memcmp(&LastCall->View, &ViewBefore, sizeof View), 0) << "view bytes differ";
  EXPECT_NE(LastCall->ViewAddress, static_cast<const void*>(&View)) << "not a copy";
  EXPECT_EQ(std::memcmp(&View, &ViewBefore, sizeof View), 0) << "the library's write came back";
  EXPECT_EQ(LastCall->HasFood, 1);
  EXPECT_EQ(LastCall->MemoryAddress, static_cast<const void*>(&Memory));
  EXPECT_EQ(std::memcmp(&LastCall->Memory, &MemoryBefore, sizeof Memory), 0);
  EXPECT_EQ(LastCall->ActionAddress, static_cast<const void*>(&Action));
  // What the library found on entry, before it could write: the preset is ZV_PUT without a smell.
  EXPECT_EQ(LastCall->Action.Action, ZV_PUT);
  EXPECT_EQ(LastCall->Action.PutSmell, 0);
  EXPECT_EQ(LastCall->Action.SmellValue, 0);
  // Written nothing: the answer is the preset.
  EXPECT_EQ(Action.Action, ZV_PUT);
  EXPECT_EQ(Action.PutSmell, 0);
  EXPECT_EQ(Action.SmellValue, 0);

  Player->GetAction(View, false, &Memory, Action);
  EXPECT_EQ(LastCall->HasFood, 0);
}

// Memory starts as zeros, and the record shows it as it was on entry: call 0 sees 0, call 1 sees
// 1, call 2 sees 2. The library adds one afterwards, so the caller's memory holds 3 at the end.
TEST_F(RecorderTest, MemoryWrittenByTheLibraryIsSeenOnTheNextCall) {
  TAntAction Action{};
  for (int32_t Call = 0; Call < 3; ++Call) {
    Player->GetAction(View, false, &Memory, Action);
    int32_t Count = 0;
    // The counter is copied out with memcpy because a byte array promises no alignment for an
    // int32_t.
    std::memcpy(&Count, LastCall->Memory.Bytes, sizeof Count);
    EXPECT_EQ(Count, Call);
  }
  int32_t Count = 0;
  std::memcpy(&Count, Memory.Bytes, sizeof Count);
  EXPECT_EQ(Count, 3);
}

TEST_F(RecorderTest, AnswerIsReadBackFromTheActionRecord) {
  // One is added because zero in this byte means no answer; the library gives back the code
  // itself.
  Memory.Bytes[4] = ZV_BITE_LEFT + 1;
  Memory.Bytes[5] = 1;
  // A negative number with four different bytes, so a lost byte, a wrong order or a dropped sign
  // changes the result.
  const int32_t Value = -123456789;
  std::memcpy(&Memory.Bytes[8], &Value, sizeof Value);
  TAntAction Action{};
  Player->GetAction(View, false, &Memory, Action);
  EXPECT_EQ(Action.Action, ZV_BITE_LEFT);
  EXPECT_EQ(Action.PutSmell, 1);
  EXPECT_EQ(Action.SmellValue, Value);
}

TEST(PlayerCallTest, AnswersOfSimplePlayers) {
  struct TCase {
    const char* Player;
    uint8_t Action;
    uint8_t PutSmell;
    int32_t SmellValue;
  };
  // The bytes come back as the library wrote them: PutSmell 7 stays 7 and is not turned into 1,
  // and code 10 is handed on. action_nothing gets the preset back.
  const TCase Cases[] = {
      {"action_nothing", ZV_PUT, 0, 0}, {"action_smell_byte", ZV_GET, 7, 42},
      {"action_code10", 10, 1, 1010},   {"mover", ZV_MOVE_RIGHT, 0, 0},
      {"trivial", ZV_PUT, 0, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Player);
    TInProcessPlayer Player(TestPlayerPath(Case.Player));
    TAntView View{};
    TAntMemory Memory{};
    TAntAction Action;
    std::memset(&Action, 0x5C, sizeof Action);  // the preset must replace whatever was there
    Player.GetAction(View, false, &Memory, Action);
    EXPECT_EQ(Action.Action, Case.Action);
    EXPECT_EQ(Action.PutSmell, Case.PutSmell);
    EXPECT_EQ(Action.SmellValue, Case.SmellValue);
  }
}

// Every failing call ends as an error of that call alone: the same player can be called
// again (and fails the same way), and another player still answers in between.
TEST(PlayerCallTest, FaultsAndExceptionsEndOnlyTheCall) {
  struct TCase {
    const char* Player;
    // Chooses what action_throws raises: with 0 its text arrives unchanged, with 1 the caller gets
    // the general message for an unhandled exception.
    uint8_t FirstMemoryByte;
    const char* Message;
  };
  const TCase Cases[] = {
      {"action_segv", 0, "Сбой в модуле игрока: SIGSEGV"},
      {"action_fpe", 0, "Сбой в модуле игрока: SIGFPE"},
      {"action_ill", 0, "Сбой в модуле игрока: SIGILL"},
      {"action_throws", 0, "Муравей запутался"},
      {"action_throws", 1, "Необработанное исключение в модуле игрока"},
      {"action_recurse", 0, "Сбой в модуле игрока: SIGSEGV"},  // a stack overflow
  };
  // Loaded once, outside the loop, so one and the same player has to keep answering after each of
  // the failures below.
  TInProcessPlayer Healthy(TestPlayerPath("mover"));
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Player) + " " + std::to_string(Case.FirstMemoryByte));
    TInProcessPlayer Player(TestPlayerPath(Case.Player));
    // Repeating the call shows that recovery works more than once: signal handling or a stack left
    // in a bad state by the first failure would spoil the second or third.
    for (int Call = 0; Call < 3; ++Call) {
      TAntView View{};
      TAntMemory Memory{};
      // Memory is made anew for each call, so a library that wrote to it before failing cannot
      // change which case runs next.
      Memory.Bytes[0] = Case.FirstMemoryByte;
      TAntAction Action{};
      EXPECT_THROW_MESSAGE(Player.GetAction(View, Call % 2 == 1, &Memory, Action), Exception,
                           Case.Message);
      Healthy.GetAction(View, false, &Memory, Action);
      EXPECT_EQ(Action.Action, ZV_MOVE_RIGHT);
    }
  }
}

// --- Sample players ----------------------------------------------------------------------

// The view of an ant on the hill in the top left corner of an empty map.
TAntView CornerView() {
  TAntView View{};
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      // Marks the five cells left of or above the ant as outside. The ant's own cell, the right
      // one, the lower one and the one between them stay on the map.
      if (dx < 0 || dy < 0) View.Cells[ZV_CELL(dx, dy)].Outside = 1;
    }
  }
  View.Cells[ZV_HERE].OwnHill = 1;
  return View;
}

struct TAnswer {
  TAntAction Action;
  TAntMemory Memory;
};

// Works on a copy of Memory and returns it with the action, so the caller can ask again from the
// same starting point.
TAnswer Ask(TPlayer& Player, const TAntView& View, bool HasFood, const TAntMemory& Memory) {
  TAnswer Answer{};
  Answer.Memory = Memory;
  Player.GetAction(View, HasFood, &Answer.Memory, Answer.Action);
  return Answer;
}

TEST(SamplePlayerTest, AnswersAreValidAndReproducible) {
  for (const char* Name : {"walker", "forager", "raider"}) {
    SCOPED_TRACE(Name);
    TInProcessPlayer Player(SamplePlayerPath(Name));
    EXPECT_FALSE(Player.Name().empty());
    const TAntView View = CornerView();
    TAntMemory Memory{};
    for (int Turn = 0; Turn < 20; ++Turn) {
      // The same view and memory are given twice. A player that kept state outside its memory, or
      // used a clock or an unseeded generator, could answer differently the second time.
      const TAnswer First = Ask(Player, View, false, Memory);
      const TAnswer Again = Ask(Player, View, false, Memory);
      EXPECT_EQ(std::memcmp(&First.Memory, &Again.Memory, sizeof Memory), 0);
      EXPECT_EQ(First.Action.Action, Again.Action.Action);
      EXPECT_EQ(First.Action.SmellValue, Again.Action.SmellValue);
      // From the corner a move may only go right or down.
      EXPECT_TRUE(First.Action.Action == ZV_MOVE_RIGHT || First.Action.Action == ZV_MOVE_DOWN ||
                  First.Action.Action >= ZV_GET)
          << int(First.Action.Action);
      EXPECT_LE(First.Action.Action, ZV_PUT);
      // The memory goes on to the next turn, so later answers start from states the player
      // produced itself; the view stays the same for all 20 turns.
      Memory = First.Memory;
    }
  }
}

TEST(SamplePlayerTest, CarriedFoodIsPutDownOnTheOwnHillAndStaysThere) {
  for (const char* Name : {"walker", "forager", "raider"}) {
    SCOPED_TRACE(Name);
    TInProcessPlayer Player(SamplePlayerPath(Name));
    TAntView Hill = CornerView();
    // The first call starts from zeroed memory and gives the player a chance to set itself up.
    // Both questions below use its resulting memory, so the second does not depend on the first.
    const TAnswer Born = Ask(Player, Hill, false, TAntMemory{});
    // Carrying food on its own hill: every sample puts it down there.
    Hill.Cells[ZV_HERE].Food = 1;
    EXPECT_EQ(Ask(Player, Hill, true, Born.Memory).Action.Action, ZV_PUT);
    // The food lying on the own hill is the score: never picked up again.
    EXPECT_NE(Ask(Player, Hill, false, Born.Memory).Action.Action, ZV_GET);
  }
}

}  // namespace
}  // namespace zv
