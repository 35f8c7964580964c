#include "log/Log.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/ZuviranException.h"
#include "support/ExpectThrow.h"
#include "support/TestFolder.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const char* const kLoadError = "Ошибка при загрузке лога в строке ";

// A folder of its own for every test, removed afterwards.
class LogFileTest : public TTestFolder {
 protected:
  LogFileTest() : TTestFolder("zuviran-log-") {}

  void TearDown() override {
    // A test may have taken every right to its file away.
    std::error_code Ignored;
    fs::permissions(Dir_ / "locked.log", fs::perms::owner_all, Ignored);
    TTestFolder::TearDown();
  }
};

// The message of a load that fails, whole (it may hold a NUL byte), or "" when it loads.
std::string LoadFailure(TLog& Log, std::string_view Text) {
  try {
    Log.LoadFromText(Text);
  } catch (const Exception& Error) {
    return Error.Message();
  }
  return "";
}

// A log shaped like a small game: set-up, turns with every kind of action, the end.
void FillGame(TLog& Log, int32_t Turns) {
  Log.Add(std::make_unique<TInitMapEvent>(11));
  Log.Add(std::make_unique<TAddFoodEvent>(TPoint{5, 3}, 4));
  Log.Add(std::make_unique<TAddHillEvent>(TPoint{0, 0}, "ant1 Runner"));
  Log.Add(std::make_unique<TAddHillEvent>(TPoint{10, 10}, "Муравей \"№2\" \\ C:\\x"));
  for (int32_t t = 0; t < Turns; ++t) {
    Log.Add(std::make_unique<TAddAntEvent>(TPoint{0, 0}, 0));
    Log.Add(std::make_unique<TSmellEvent>(t, -t));
    Log.Add(std::make_unique<TMoveEvent>(1, 0, t));
    Log.Add(std::make_unique<TBiteEvent>(0, 1, t));
    Log.Add(std::make_unique<TGetEvent>(t));
    Log.Add(std::make_unique<TPutEvent>(t));
    Log.Add(std::make_unique<TEndTurnEvent>());
  }
  Log.Add(std::make_unique<TEndGameEvent>());
}

TEST(LogTest, AddOwnsTheEventAndGetEventHandsItOut) {
  TLog Log;
  EXPECT_EQ(Log.EventCount(), 0);
  auto Event = std::make_unique<TSmellEvent>(1, 2);
  const TGameEvent* Raw = Event.get();
  EXPECT_EQ(Log.Add(std::move(Event)), Raw);
  EXPECT_EQ(Log.GetEvent(0), Raw);
  EXPECT_EQ(Log.EventCount(), 1);
  try {
    Log.Add(nullptr);
    ADD_FAILURE() << "a null event was accepted";
  } catch (const EAssertionFailed& Error) {
    EXPECT_EQ(Error.Message().rfind("Assertion failure (Log, line ", 0), 0u) << Error.Message();
  }
  EXPECT_EQ(Log.EventCount(), 1);
}

// The engine hands its events over as their own classes, the loader as TGameEvent: the
// turns are counted alike, and a null is refused alike.
TEST(LogTest, AddCountsTurnsWhateverClassTheEventComesAs) {
  TLog Log;
  Log.Add(std::make_unique<TEndTurnEvent>());
  Log.Add(std::unique_ptr<TGameEvent>(std::make_unique<TEndTurnEvent>()));
  Log.Add(std::make_unique<TPutEvent>(3));
  Log.Add(std::unique_ptr<TGameEvent>(std::make_unique<TPutEvent>(4)));
  Log.Add(std::make_unique<TEndGameEvent>());
  EXPECT_EQ(Log.EventCount(), 5);
  EXPECT_EQ(Log.TurnCount(), 3);
  std::string Untyped, Typed;
  try {
    Log.Add(std::unique_ptr<TGameEvent>());
  } catch (const EAssertionFailed& Error) {
    Untyped = Error.Message();
  }
  try {
    Log.Add(std::unique_ptr<TPutEvent>());
  } catch (const EAssertionFailed& Error) {
    Typed = Error.Message();
  }
  EXPECT_EQ(Typed, Untyped);
  EXPECT_EQ(Typed.rfind("Assertion failure (Log, line ", 0), 0u) << Typed;
  EXPECT_EQ(Log.EventCount(), 5);
}

TEST(LogTest, GetEventOutsideTheListRaisesTheListError) {
  TLog Log;
  EXPECT_THROW(Log.GetEvent(0), EListError);
  Log.Add(std::make_unique<TEndTurnEvent>());
  EXPECT_THROW_MESSAGE(Log.GetEvent(1), EListError, "Индекс списка вне границ (1, всего 1)");
  EXPECT_THROW_MESSAGE(Log.GetEvent(-1), EListError, "Индекс списка вне границ (-1, всего 1)");
}

TEST(LogTest, ManyEventsStayInOrder) {
  // Crosses several of the log's storage blocks.
  TLog Log;
  const int32_t Count = 30000;
  for (int32_t i = 0; i < Count; ++i) Log.Add(std::make_unique<TSmellEvent>(i, -i));
  ASSERT_EQ(Log.EventCount(), Count);
  for (int32_t i = 0; i < Count; i += 997) {
    const auto* Smell = static_cast<const TSmellEvent*>(Log.GetEvent(i));
    EXPECT_EQ(Smell->AntIndex(), i);
    EXPECT_EQ(Smell->SmellValue(), -i);
  }
  EXPECT_EQ(static_cast<const TSmellEvent*>(Log.GetEvent(Count - 1))->AntIndex(), Count - 1);
}

TEST(LogTest, TurnCountCountsEndGameToo) {
  TLog Log;
  FillGame(Log, 5);
  EXPECT_EQ(Log.TurnCount(), 6);
  TLog Loaded;
  Loaded.LoadFromText(Log.SaveToText());
  EXPECT_EQ(Loaded.TurnCount(), 6);
  EXPECT_EQ(Loaded.EventCount(), Log.EventCount());
}

TEST(LogTest, LoadingSkipsBlankAndControlCharactersBeforeEachLine) {
  const std::string Canonical = "InitMap 5\r\nAddFood 1 2 3\r\nEndTurn\r\nM 0 U\r\nEndGame\r\n";
  const std::string Variants[] = {
      Canonical,
      "InitMap 5\nAddFood 1 2 3\nEndTurn\nM 0 U\nEndGame",  // LF only, no final break
      "\r\n\r\n  InitMap 5\r\n\n\n\tAddFood 1 2 3\r\n \x01\x02\x1f EndTurn\n\r\nM 0 U\r\n"
      "EndGame\r\n\r\n   \t",
      "\0\0 InitMap 5\n\0AddFood 1 2 3\nEndTurn\nM 0 U\nEndGame\n\0"s,
      "InitMap 5\r\nAddFood 1 2 3\r\nEndTurn\r\nM 0 U\r\nEndGame\r",  // CR at the very end
  };
  for (const std::string& Text : Variants) {
    SCOPED_TRACE(Text);
    TLog Log;
    Log.LoadFromText(Text);
    EXPECT_EQ(Log.SaveToText(), Canonical);
    EXPECT_EQ(Log.TurnCount(), 2);
  }
}

TEST(LogTest, LoadingAcceptsAnyPieceAndBufferSize) {
  // The loader reads a stream in pieces; where a piece or the buffer ends must not matter,
  // for good lines and for the line number of a bad one.
  TLog Source;
  FillGame(Source, 20);
  const std::string Good = Source.SaveToText();
  const std::string Bad = "\r\n  EndTurn\r\n\r\nAddHill 1 2 \"a\\\"b\"\n\n\n  M 1 Q \r\n";
  for (size_t BufferSize : {1u, 2u, 3u, 7u, 64u}) {
    for (size_t Piece : {1u, 2u, 5u, 1000u}) {
      SCOPED_TRACE(std::to_string(BufferSize) + " " + std::to_string(Piece));
      for (const std::string* Text : {&Good, &Bad}) {
        size_t At = 0;
        TLog Log;
        std::string Failure;
        try {
          Log.LoadFromStream(
              [&](char* Buffer, size_t Size) {
                const size_t n = std::min({Size, Piece, Text->size() - At});
                std::copy_n(Text->data() + At, n, Buffer);
                At += n;
                return n;
              },
              BufferSize);
        } catch (const Exception& Error) {
          Failure = Error.Message();
        }
        if (Text == &Good) {
          EXPECT_EQ(Failure, "");
          EXPECT_EQ(Log.SaveToText(), Good);
        } else {
          EXPECT_EQ(Failure, std::string(kLoadError) + "3 <M 1 Q >.\r\nНеизвестное направление Q");
          EXPECT_EQ(Log.EventCount(), 2);
        }
      }
    }
  }
}

TEST(LogTest, ErrorOnTheThirdNonEmptyLineReportsLineThree) {
  TLog Log;
  EXPECT_EQ(
      LoadFailure(Log, "\n\n\r\nInitMap 5\r\n\r\n\r\n   EndTurn\n\n\n\n\tBad 1  \r\nEndTurn\r\n"),
      std::string(kLoadError) + "3 <Bad 1  >.\r\nНеизвестное событие Bad");
  EXPECT_EQ(Log.EventCount(), 2);
  EXPECT_EQ(Log.TurnCount(), 1);
}

TEST(LogTest, UnknownEventOnTheFifthLineKeepsTheFourBefore) {
  TLog Log;
  EXPECT_EQ(LoadFailure(Log, "InitMap 5\r\nEndTurn\r\nG 0\r\nEndTurn\r\nFoo 1\r\nEndGame\r\n"),
            std::string(kLoadError) + "5 <Foo 1>.\r\nНеизвестное событие Foo");
  ASSERT_EQ(Log.EventCount(), 4);
  EXPECT_EQ(Log.GetEvent(3)->Kind(), TEventKind::EndTurn);
  EXPECT_EQ(Log.TurnCount(), 2);
}

TEST(LogTest, MissingFieldReportsTheEndOfText) {
  TLog Log;
  EXPECT_EQ(LoadFailure(Log, "InitMap 5\nAddFood 1 2\n"),
            std::string(kLoadError) + "2 <AddFood 1 2>.\r\nНеожиданный конец строки");
}

TEST(LogTest, LoadingAppendsAndRestartsTheTurnCount) {
  TLog Log;
  Log.Add(std::make_unique<TEndTurnEvent>());
  Log.Add(std::make_unique<TEndTurnEvent>());
  Log.LoadFromText("G 1\nEndTurn\n");
  EXPECT_EQ(Log.EventCount(), 4);
  EXPECT_EQ(Log.TurnCount(), 1);
}

TEST(LogTest, EmptyTextsGiveAnEmptyLog) {
  for (const char* Text : {"", "\r\n", "   \n\t\n"}) {
    TLog Log;
    Log.LoadFromText(Text);
    EXPECT_EQ(Log.EventCount(), 0);
    EXPECT_EQ(Log.TurnCount(), 0);
    EXPECT_EQ(Log.SaveToText(), "");
  }
}

TEST(LogTest, BinaryGarbageIsRefusedWithTheLoadError) {
  std::mt19937 Random(20261222);
  for (int Round = 0; Round < 50; ++Round) {
    std::string Bytes(1 + Random() % 5000, '\0');
    for (char& b : Bytes) b = static_cast<char>(Random());
    TLog Log;
    const std::string Failure = LoadFailure(Log, Bytes);
    // Random bytes practically never make a valid first word.
    EXPECT_EQ(Failure.rfind(kLoadError, 0), 0u) << Failure;
  }
}

TEST(LogTest, NulBytesEndWordsLikeAnyOtherCharacter) {
  TLog Log;
  Log.LoadFromText("\0\0EndTurn\0junk\n\0\0G 7\0\n"s);
  EXPECT_EQ(Log.SaveToText(), "EndTurn\r\nG 7\r\n");
  EXPECT_EQ(LoadFailure(Log, "M\0 1 U\n"s),
            kLoadError + "1 <M\0 1 U>.\r\n\"\" не является целым числом"s);
}

TEST(LogTest, AHugeLineIsQuotedShortInTheMessage) {
  // An unclosed name of eight million Cyrillic letters: the load fails without hanging,
  // and the message quotes the first characters only, each letter whole.
  std::string Line = "AddHill 1 2 \"";
  for (int i = 0; i < 8'000'000; ++i) Line += "я";
  TLog Log;
  const std::string Failure = LoadFailure(Log, "InitMap 3\n" + Line + "\nEndTurn\n");
  std::string Quoted = "AddHill 1 2 \"";
  for (size_t i = Quoted.size(); i < TLog::kMaxQuotedLength; ++i) Quoted += "я";
  EXPECT_EQ(Failure, std::string(kLoadError) + "2 <" + Quoted + "…>.\r\nНеожиданный конец строки");
  EXPECT_EQ(Log.EventCount(), 1);
}

TEST(LogTest, AHugeValidLineLoads) {
  const std::string Name(5'000'000, 'n');
  TLog Log;
  Log.LoadFromText("AddHill 0 0 \"" + Name + "\"\r\nEndTurn");
  ASSERT_EQ(Log.EventCount(), 2);
  EXPECT_EQ(static_cast<const TAddHillEvent*>(Log.GetEvent(0))->Name(), Name);
}

TEST(LogTest, ALineBeyondTheLimitIsRefusedBeforeItIsRead) {
  // No line break at all: the loader stops once the line passes the limit.
  const std::string Text = "EndTurn\n" + std::string(TLog::kMaxLineLength + 100, 'x');
  TLog Log;
  const std::string Failure = LoadFailure(Log, Text);
  EXPECT_EQ(Failure, std::string(kLoadError) + "2 <" + std::string(TLog::kMaxQuotedLength, 'x') +
                         "…>.\r\nСтрока длиннее " + std::to_string(TLog::kMaxLineLength) + " байт");
  EXPECT_EQ(Log.EventCount(), 1);
}

TEST(LogTest, AReaderFollowingEventCountCanFetchEveryEventItSees) {
  TLog Log;
  const int32_t Total = 200000;
  std::atomic<bool> Done{false};
  std::thread Writer([&] {
    for (int32_t i = 0; i < Total; ++i) {
      if (i % 10 == 9)
        Log.Add(std::make_unique<TEndTurnEvent>());
      else
        Log.Add(std::make_unique<TSmellEvent>(i, i));
    }
    Done = true;
  });
  int32_t Seen = 0;
  int32_t Wrong = 0;
  while (Seen < Total) {
    const int32_t Count = Log.EventCount();
    for (; Seen < Count; ++Seen) {
      const TGameEvent* Event = Log.GetEvent(Seen);
      if (Seen % 10 == 9) {
        Wrong += !Event->IsEndTurn();
      } else {
        Wrong += Event->Kind() != TEventKind::Smell ||
                 static_cast<const TSmellEvent*>(Event)->SmellValue() != Seen;
      }
    }
    if (Done && Seen == Log.EventCount()) break;
  }
  Writer.join();
  EXPECT_EQ(Seen, Total);
  EXPECT_EQ(Wrong, 0);
  EXPECT_EQ(Log.TurnCount(), Total / 10);
}

TEST_F(LogFileTest, SaveLoadSaveIsByteIdentical) {
  TLog Log;
  FillGame(Log, 30);
  const std::string First = PathOf("first.log");
  Log.SaveToFile(First);
  const std::string Bytes = Read(First);
  EXPECT_EQ(Bytes, Log.SaveToText());
  const std::string Head =
      "InitMap 11\r\nAddFood 5 3 4\r\nAddHill 0 0 \"ant1 Runner\"\r\n"
      "AddHill 10 10 \"Муравей \\\"№2\\\" \\\\ C:\\\\x\"\r\n"
      "AddAnt 0 0 0\r\nS 0 0\r\nM 0 R\r\nB 0 D\r\nG 0\r\nP 0\r\nEndTurn\r\nAddAnt 0 0 0\r\nS 1 "
      "-1\r\n";
  EXPECT_EQ(Bytes.substr(0, Head.size()), Head);
  EXPECT_TRUE(Bytes.ends_with("P 29\r\nEndTurn\r\nEndGame\r\n"));

  TLog Loaded;
  Loaded.LoadFromFile(First);
  EXPECT_EQ(Loaded.EventCount(), Log.EventCount());
  EXPECT_EQ(Loaded.TurnCount(), 31);
  const std::string Second = PathOf("second.log");
  Loaded.SaveToFile(Second);
  EXPECT_EQ(Read(Second), Bytes);
}

TEST_F(LogFileTest, FileLargerThanTheBufferLoads) {
  TLog Log;
  FillGame(Log, 40000);  // several MiB
  const std::string Path = PathOf("big.log");
  Log.SaveToFile(Path);
  ASSERT_GT(fs::file_size(Path), 2 * TLog::kBufferSize);
  TLog Loaded;
  Loaded.LoadFromFile(Path);
  EXPECT_EQ(Loaded.EventCount(), Log.EventCount());
  EXPECT_EQ(Loaded.SaveToText(), Read(Path));
}

TEST_F(LogFileTest, EmptyLogSavesAnEmptyFileThatLoadsEmpty) {
  const std::string Path = PathOf("empty.log");
  TLog().SaveToFile(Path);
  EXPECT_EQ(fs::file_size(Path), 0u);
  TLog Loaded;
  Loaded.LoadFromFile(Path);
  EXPECT_EQ(Loaded.EventCount(), 0);
  EXPECT_EQ(Loaded.TurnCount(), 0);
}

TEST_F(LogFileTest, SavingReplacesTheOldContents) {
  const std::string Path = Write("old.log", std::string(10000, 'z'));
  TLog Log;
  Log.Add(std::make_unique<TEndGameEvent>());
  Log.SaveToFile(Path);
  EXPECT_EQ(Read(Path), "EndGame\r\n");
}

TEST_F(LogFileTest, FilesThatCannotBeOpenedRaiseTheIOErrorUnwrapped) {
  TLog Log;
  Log.Add(std::make_unique<TEndTurnEvent>());
  const std::string Missing = PathOf("missing.log");
  EXPECT_THROW_MESSAGE(Log.LoadFromFile(Missing), EInOutError,
                       "Не удалось открыть файл \"" + Missing + "\": файл или папка не найдены");
  EXPECT_EQ(Log.TurnCount(), 0);
  EXPECT_EQ(Log.EventCount(), 1);

  const std::string Folder = PathOf("folder.log");
  fs::create_directory(Folder);
  EXPECT_THROW_MESSAGE(Log.LoadFromFile(Folder), EInOutError,
                       "Не удалось открыть файл \"" + Folder + "\": это папка, а не файл");
  EXPECT_EQ(Log.EventCount(), 1);
}

TEST_F(LogFileTest, UnreadableFileRaisesTheIOError) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser can read any file";
  const std::string Path = Write("locked.log", "EndTurn\r\n");
  fs::permissions(Path, fs::perms::none);
  TLog Log;
  EXPECT_THROW_MESSAGE(Log.LoadFromFile(Path), EInOutError,
                       "Не удалось открыть файл \"" + Path + "\": нет доступа");
}

TEST_F(LogFileTest, LoadErrorsFromAFileNameTheLine) {
  const std::string Path = Write("bad.log", "InitMap 5\r\n\r\nEndTurn\r\nAddHill 1 2 Bob\r\n");
  TLog Log;
  EXPECT_THROW_MESSAGE(
      Log.LoadFromFile(Path), Exception,
      std::string(kLoadError) +
          "3 <AddHill 1 2 Bob>.\r\nНепредвиденный символ <B>. Ожидался символ <\">.");
  EXPECT_EQ(Log.EventCount(), 2);
}

TEST_F(LogFileTest, SavingWhereNoFileCanBeCreatedRaisesTheWriteError) {
  TLog Log;
  Log.Add(std::make_unique<TEndTurnEvent>());
  const std::string NoFolder = PathOf("no/such/folder/game.log");
  EXPECT_THROW_MESSAGE(Log.SaveToFile(NoFolder), Exception,
                       "Не удалось записать лог файл \"" + NoFolder + "\" на диск. " +
                           "Не удалось создать файл \"" + NoFolder +
                           "\": файл или папка не найдены");
  const std::string Folder = Dir_.string();
  EXPECT_THROW_MESSAGE(Log.SaveToFile(Folder), Exception,
                       "Не удалось записать лог файл \"" + Folder + "\" на диск. " +
                           "Не удалось создать файл \"" + Folder + "\": это папка, а не файл");
}

TEST_F(LogFileTest, SavingToAFullDiskRaisesTheWriteError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TLog Log;
  FillGame(Log, 3);
  EXPECT_THROW_MESSAGE(Log.SaveToFile("/dev/full"), Exception,
                       "Не удалось записать лог файл \"/dev/full\" на диск. Ошибка записи в "
                       "файл \"/dev/full\": на диске нет места");
}

TEST_F(LogFileTest, AnthillNameWithALineBreakStopsTheSaveAfterTheLinesBefore) {
  TLog Log;
  Log.Add(std::make_unique<TInitMapEvent>(5));
  Log.Add(std::make_unique<TAddHillEvent>(TPoint{0, 0}, "Good"));
  Log.Add(std::make_unique<TAddHillEvent>(TPoint{4, 4}, "Bad\nName"));
  Log.Add(std::make_unique<TEndTurnEvent>());
  const std::string Path = PathOf("partial.log");
  EXPECT_THROW_MESSAGE(Log.SaveToFile(Path), Exception,
                       "Не удалось записать лог файл \"" + Path +
                           "\" на диск. Ошибка при сериализации Bad\nName. Недопустимый символ "
                           "\"\n\"");
  EXPECT_EQ(Read(Path), "InitMap 5\r\nAddHill 0 0 \"Good\"\r\n");
  EXPECT_THROW_MESSAGE(Log.SaveToText(), Exception,
                       "Ошибка при сериализации Bad\nName. Недопустимый символ \"\n\"");
}

TEST_F(LogFileTest, ALargeLogSavesInOrderAndStopsAtAFailureFarIntoIt) {
  // Large enough to be written in many pieces; a bad name in the middle of one piece.
  constexpr int32_t kEvents = 700000, kBad = 456789;
  const auto Fill = [](TLog& Log, bool WithBadName) {
    for (int32_t i = 0; i < kEvents; ++i) {
      if (WithBadName && i == kBad)
        Log.Add(std::make_unique<TAddHillEvent>(TPoint{i, 0}, "Bad\nName"));
      else if (i % 7 == 6)
        Log.Add(std::make_unique<TEndTurnEvent>());
      else
        Log.Add(std::make_unique<TSmellEvent>(i, -i));
    }
  };
  TLog Good;
  Fill(Good, false);
  std::string Expected;
  for (int32_t i = 0; i < kEvents; ++i) Expected += Good.GetEvent(i)->ToText() + "\r\n";
  EXPECT_TRUE(Good.SaveToText() == Expected);
  const std::string Path = PathOf("large.log");
  Good.SaveToFile(Path);
  EXPECT_TRUE(Read(Path) == Expected);

  TLog Bad;
  Fill(Bad, true);
  EXPECT_THROW(Bad.SaveToFile(Path), Exception);
  size_t Before = 0;
  for (int32_t i = 0; i < kBad; ++i) Before += Good.GetEvent(i)->ToText().size() + 2;
  const std::string Written = Read(Path);
  EXPECT_EQ(Written.size(), Before);
  EXPECT_TRUE(Written == Expected.substr(0, Before));
}

// Keeps the compiler from dropping a fetch whose result is not used.
void KeepFetched(const TGameEvent* Event) {
  static std::atomic<const TGameEvent*> Sink;
  Sink.store(Event, std::memory_order_relaxed);
}

// Large enough to be formatted by helper threads, a round of pieces at a time.
void FillLarge(TLog& Log, int32_t Events) {
  for (int32_t i = 0; i < Events; ++i) {
    if (i % 7 == 6)
      Log.Add(std::make_unique<TEndTurnEvent>());
    else
      Log.Add(std::make_unique<TSmellEvent>(i, -i));
  }
}

std::string LinesOf(const TLog& Log) {
  std::string Text;
  for (int32_t i = 0; i < Log.EventCount(); ++i) Text += Log.GetEvent(i)->ToText() + "\r\n";
  return Text;
}

TEST_F(LogFileTest, WithoutHelperThreadsTheCallingThreadWritesTheSameBytes) {
  TLog Log;
  FillLarge(Log, 1200000);
  const std::string Expected = LinesOf(Log);
  const std::string Path = PathOf("alone.log");
  TLog::FailHelperThreadsForTest(true);
  EXPECT_NO_THROW(Log.SaveToFile(Path));
  const std::string Text = Log.SaveToText();
  TLog::FailHelperThreadsForTest(false);
  EXPECT_TRUE(Read(Path) == Expected);
  EXPECT_TRUE(Text == Expected);
  // A failure far into the log still stops the save and raises.
  Log.Add(std::make_unique<TAddHillEvent>(TPoint{0, 0}, "Bad\nName"));
  TLog::FailHelperThreadsForTest(true);
  EXPECT_THROW(Log.SaveToFile(Path), Exception);
  TLog::FailHelperThreadsForTest(false);
  EXPECT_TRUE(Read(Path) == Expected);
}

// In a child process that may start no more threads (RLIMIT_NPROC, lowered as an
// unprivileged user since the superuser is not held to it), a large log is saved and
// loaded again.
TEST_F(LogFileTest, UnderAProcessLimitALargeLogIsSavedAndLoadedCompletely) {
  const passwd* Nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && !Nobody) GTEST_SKIP() << "no user nobody to run the limited save as";
  fs::permissions(Dir_, fs::perms::all);
  const std::string Path = PathOf("limited.log");
  TLog Log;
  FillLarge(Log, 700000);
  const std::string Expected = LinesOf(Log);
  enum : int { kSaved = 0, kSaveFailed = 3, kThreadsStillStart = 4, kNoLimit = 5, kLoadDiffers = 6 };
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    if (::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody->pw_gid) != 0 ||
          ::setuid(Nobody->pw_uid) != 0)
        ::_exit(kNoLimit);
    }
    const rlimit Limit{1, 1};
    if (::setrlimit(RLIMIT_NPROC, &Limit) != 0) ::_exit(kNoLimit);
    try {
      std::thread([] {}).join();
      ::_exit(kThreadsStillStart);
    } catch (const std::system_error&) {
    }
    try {
      Log.SaveToFile(Path);
    } catch (...) {
      ::_exit(kSaveFailed);
    }
    try {
      TLog Loaded;
      Loaded.LoadFromFile(Path);
      if (LinesOf(Loaded) != Expected) ::_exit(kLoadDiffers);
    } catch (...) {
      ::_exit(kLoadDiffers);
    }
    ::_exit(kSaved);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  if (WEXITSTATUS(Status) == kNoLimit) GTEST_SKIP() << "the process limit cannot be lowered here";
  if (WEXITSTATUS(Status) == kThreadsStillStart)
    GTEST_SKIP() << "threads still start under RLIMIT_NPROC 1 here";
  ASSERT_EQ(WEXITSTATUS(Status), kSaved);
  EXPECT_TRUE(Read(Path) == Expected);
}

// A save while the game thread appends and the replay follows: the file holds exactly the
// events present when the save began, and nobody waits for the whole save.
TEST(LogConcurrencyTest, ASaveWhileTheGameAppendsWritesTheEventsPresentWhenItBegan) {
  TLog Log;
  FillLarge(Log, 400000);
  std::atomic<bool> Stop{false};
  std::thread Writer([&] { FillLarge(Log, 300000); });
  std::thread Follower([&] {
    int32_t Seen = 0;
    while (!Stop.load()) {
      const int32_t Count = Log.EventCount();
      for (; Seen < Count; ++Seen) KeepFetched(Log.GetEvent(Seen));
    }
  });
  const int32_t Before = Log.EventCount();
  const std::string Text = Log.SaveToText();
  const int32_t After = Log.EventCount();
  Writer.join();
  Stop = true;
  Follower.join();
  const auto Lines = static_cast<int32_t>(std::count(Text.begin(), Text.end(), '\n'));
  EXPECT_GE(Lines, Before);
  EXPECT_LE(Lines, After);
  std::string Expected;
  for (int32_t i = 0; i < Lines; ++i) Expected += Log.GetEvent(i)->ToText() + "\r\n";
  EXPECT_TRUE(Text == Expected);
  EXPECT_LT(Log.LongestSaveLockNanoseconds(), int64_t{1000000000});
}

// A log text of several MiB, long enough to be parsed by helper threads in many pieces:
// every kind of short line, with runs of blank lines and control characters between
// lines here and there and around each MiB boundary, where the reads and the pieces end.
struct TLargeText {
  std::string Text;
  // The lines as the log writes them, in order; the blank ones are no lines.
  std::vector<std::string> Lines;
  // Where each line ends in Text (just past its LF).
  std::vector<size_t> Ends;
};

TLargeText MakeLargeText(size_t Bytes) {
  static const char* const kShapes[] = {"M %d U", "B %d L", "S %d -%d", "G %d", "P %d",
                                        "EndTurn"};
  TLargeText Large;
  std::mt19937 Random(7);
  size_t NextBoundary = TLog::kBufferSize - 40;
  for (int32_t i = 0; Large.Text.size() < Bytes; ++i) {
    if (Large.Text.size() >= NextBoundary || Random() % 97 == 0) {
      // Blank lines, blanks and control characters from just before a boundary on.
      Large.Text += "\r\n\n \t\x01\r\n";
      Large.Text.append(Random() % 80, ' ');
      Large.Text += "\n\n";
      if (Large.Text.size() >= NextBoundary) NextBoundary += TLog::kBufferSize;
    }
    char Line[32];
    std::snprintf(Line, sizeof Line, kShapes[Random() % 6], i, i % 1000 + 1);
    Large.Lines.push_back(Line);
    Large.Text += Line;
    Large.Text += "\r\n";
    Large.Ends.push_back(Large.Text.size());
  }
  return Large;
}

// The lines of the events of Log, as the log writes them.
std::vector<std::string> LineTexts(const TLog& Log) {
  std::vector<std::string> Lines;
  for (int32_t i = 0; i < Log.EventCount(); ++i) Lines.push_back(Log.GetEvent(i)->ToText());
  return Lines;
}

// Loads Text through buffers of BufferSize bytes; the message of the failure, or "".
std::string LoadInBuffers(TLog& Log, std::string_view Text, size_t BufferSize) {
  size_t At = 0;
  try {
    Log.LoadFromStream(
        [&](char* Buffer, size_t Size) {
          const size_t n = std::min(Size, Text.size() - At);
          std::copy_n(Text.data() + At, n, Buffer);
          At += n;
          return n;
        },
        BufferSize);
  } catch (const Exception& Error) {
    return Error.Message();
  }
  return "";
}

// A long text is parsed on helper threads, or on the loading thread where none can be
// started; either way the events, the line number of a bad line far into the text and
// the events kept before it are those of small buffers read and parsed one after another.
TEST(LogLoadConcurrencyTest, ALargeTextLoadsAsReadLineByLine) {
  const TLargeText Large = MakeLargeText(5 * TLog::kBufferSize);
  const size_t Bad = Large.Lines.size() * 7 / 10;
  std::string BadText = Large.Text;
  // The line keeps its place and length: "Q" is no event.
  const size_t BadBegin = Large.Ends[Bad] - 2 - Large.Lines[Bad].size();
  BadText[BadBegin] = 'Q';
  const std::string BadLine = "Q" + Large.Lines[Bad].substr(1);
  const std::string Expected = std::string(kLoadError) + std::to_string(Bad + 1) + " <" + BadLine +
                               ">.\r\nНеизвестное событие " + BadLine.substr(0, BadLine.find(' '));
  for (const bool HelpersFail : {false, true}) {
    SCOPED_TRACE(HelpersFail ? "without helpers" : "with helpers");
    TLog::FailHelperThreadsForTest(HelpersFail);
    TLog Good;
    const std::string GoodFailure = LoadInBuffers(Good, Large.Text, TLog::kBufferSize);
    TLog Failed;
    const std::string Failure = LoadInBuffers(Failed, BadText, TLog::kBufferSize);
    TLog::FailHelperThreadsForTest(false);
    EXPECT_EQ(GoodFailure, "");
    EXPECT_TRUE(LineTexts(Good) == Large.Lines);
    EXPECT_EQ(Good.TurnCount(), static_cast<int32_t>(std::count(
                                    Large.Lines.begin(), Large.Lines.end(), "EndTurn")));
    EXPECT_EQ(Failure, Expected);
    ASSERT_EQ(Failed.EventCount(), static_cast<int32_t>(Bad));
    EXPECT_TRUE(LineTexts(Failed) ==
                std::vector<std::string>(Large.Lines.begin(),
                                             Large.Lines.begin() + static_cast<std::ptrdiff_t>(Bad)));
  }
  // The same bad text read a few KiB at a time, parsed by the loading thread as it reads.
  TLog Serial;
  const std::string SerialFailure = LoadInBuffers(Serial, BadText, 4096);
  TLog Parallel;
  EXPECT_EQ(LoadInBuffers(Parallel, BadText, TLog::kBufferSize), SerialFailure);
  EXPECT_EQ(Serial.EventCount(), static_cast<int32_t>(Bad));
  EXPECT_EQ(SerialFailure.rfind(std::string(kLoadError) + std::to_string(Bad + 1) + " <Q", 0),
            0u);
}

// A read that fails part-way (a cancel, an I/O error) leaves the events of every whole
// line read before it, in order, and nothing after; a bad line among those wins.
TEST(LogLoadConcurrencyTest, AFailingReadKeepsTheWholeLinesReadBeforeIt) {
  const TLargeText Large = MakeLargeText(6 * TLog::kBufferSize);
  for (const size_t FailingRead : {size_t{1}, size_t{2}, size_t{5}}) {
    SCOPED_TRACE(FailingRead);
    size_t At = 0, Reads = 0;
    const auto Read = [&](char* Buffer, size_t Size) -> size_t {
      if (++Reads > FailingRead) throw ELoadCancelled();
      const size_t n = std::min(Size, Large.Text.size() - At);
      std::copy_n(Large.Text.data() + At, n, Buffer);
      At += n;
      return n;
    };
    TLog Log;
    EXPECT_THROW_MESSAGE(Log.LoadFromStream(Read), ELoadCancelled, "Загрузка лога прервана.");
    const auto Whole = static_cast<size_t>(
        std::upper_bound(Large.Ends.begin(), Large.Ends.end(), At) - Large.Ends.begin());
    ASSERT_EQ(Log.EventCount(), static_cast<int32_t>(Whole));
    EXPECT_TRUE(LineTexts(Log) ==
                std::vector<std::string>(Large.Lines.begin(),
                                             Large.Lines.begin() + static_cast<std::ptrdiff_t>(Whole)));

    // A bad line in the first piece read: its error, not the read's.
    std::string BadText = Large.Text;
    BadText[0] = 'Q';
    At = Reads = 0;
    const auto ReadBad = [&](char* Buffer, size_t Size) -> size_t {
      if (++Reads > FailingRead) throw ELoadCancelled();
      const size_t n = std::min(Size, BadText.size() - At);
      std::copy_n(BadText.data() + At, n, Buffer);
      At += n;
      return n;
    };
    TLog Bad;
    try {
      Bad.LoadFromStream(ReadBad);
      ADD_FAILURE() << "the bad line was accepted";
    } catch (const ELoadCancelled&) {
      ADD_FAILURE() << "the read's error came first";
    } catch (const Exception& Error) {
      EXPECT_EQ(Error.Message().rfind(std::string(kLoadError) + "1 <Q", 0), 0u);
    }
    EXPECT_EQ(Bad.EventCount(), 0);
  }
}

TEST_F(LogFileTest, ALoadReportsItsProgressAndStopsWhenCancelled) {
  TLog Log;
  FillLarge(Log, 600000);
  const std::string Path = PathOf("progress.log");
  Log.SaveToFile(Path);
  const auto Size = static_cast<int64_t>(fs::file_size(Path));
  ASSERT_GT(Size, static_cast<int64_t>(3 * TLog::kBufferSize));

  std::vector<std::pair<int64_t, int64_t>> Reports;
  TLoadProgress Progress;
  Progress.Report = [&](int64_t Done, int64_t Total) { Reports.emplace_back(Done, Total); };
  TLog Whole;
  Whole.LoadFromFile(Path, Progress);
  EXPECT_EQ(Whole.EventCount(), Log.EventCount());
  ASSERT_GE(Reports.size(), 3u);
  for (size_t i = 1; i < Reports.size(); ++i) EXPECT_GT(Reports[i].first, Reports[i - 1].first);
  EXPECT_EQ(Reports.back(), std::make_pair(Size, Size));

  // Asked to stop after the first piece: the events read so far stay, nothing more.
  std::atomic<bool> Cancel{false};
  Progress.Cancel = &Cancel;
  Progress.Report = [&](int64_t, int64_t) { Cancel = true; };
  TLog Part;
  EXPECT_THROW_MESSAGE(Part.LoadFromFile(Path, Progress), ELoadCancelled,
                       "Загрузка лога прервана.");
  EXPECT_GT(Part.EventCount(), 0);
  EXPECT_LT(Part.EventCount(), Log.EventCount());
  for (int32_t i = 0; i < Part.EventCount(); ++i)
    ASSERT_EQ(Part.GetEvent(i)->ToText(), Log.GetEvent(i)->ToText());
}

}  // namespace
}  // namespace zv
