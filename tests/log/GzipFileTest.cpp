// Compressed logs: a log compressed with CompressFile loads as its plain text does, and
// a damaged or cut-off one fails with a message naming the file.
#include "log/GzipFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/ZuviranException.h"
#include "log/Log.h"
#include "support/ExpectThrow.h"
#include "support/TestFolder.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Write returns the path it wrote, so it can be passed straight to a load or to CompressFile.
class GzipFileTest : public TTestFolder {
 protected:
  GzipFileTest() : TTestFolder("zuviran-gzip-") {}

  // The log text of Path saved again: what a load kept, byte for byte.
  std::string Reloaded(const std::string& Path) const {
    // Loading appends to a log, so each call starts from an empty one.
    TLog Log;
    Log.LoadFromFile(Path);
    // again.log is overwritten by every call; comparing two reloads works because each returns the
    // contents as a string.
    Log.SaveToFile(PathOf("again.log"));
    return Read(PathOf("again.log"));
  }
};

// A short game's worth of lines, long enough to span several buffers when repeated.
std::string SampleLog(int Turns) {
  std::string Text = "InitMap 5\r\nAddFood 2 2 3\r\n";
  // A turn adds 15 + 9 = 24 bytes, so 40000 turns give about 960 KB and 0 turns leave just the
  // three fixed lines.
  for (int i = 0; i < Turns; ++i) Text += "AddFood 1 2 1\r\nEndTurn\r\n";
  return Text + "EndGame\r\n";
}

TEST_F(GzipFileTest, CompressedLogLoadsAsThePlainOne) {
  for (const int Turns : {0, 1, 5000, 40000}) {
    SCOPED_TRACE(Turns);
    const std::string Plain = Write("game.log", SampleLog(Turns));
    CompressFile(Plain, PathOf("game.log.gz"));
    const std::string Packed = Read(PathOf("game.log.gz"));
    ASSERT_GE(Packed.size(), 2u);
    EXPECT_EQ(Packed.substr(0, 2), "\x1f\x8b");
    if (Turns >= 5000) {
      EXPECT_LT(Packed.size() * 10, Read(Plain).size());
    }
    EXPECT_EQ(Reloaded(PathOf("game.log.gz")), Reloaded(Plain));
    // Nothing is left beside the files of the test (no temporary file).
    std::set<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Dir_))
      Names.insert(Entry.path().filename().string());
    EXPECT_EQ(Names, (std::set<std::string>{"again.log", "game.log", "game.log.gz"}));
  }
}

// A sidecar is read whole or by its first line alone, plain or compressed alike.
TEST_F(GzipFileTest, TextFilesReadPlainOrCompressedWholeOrByTheirFirstLine) {
  const std::string Long(300000, 'x');  // longer than a read buffer: the line spans several
  const struct {
    std::string Text, FirstLine;
  } Cases[] = {
      {"", ""},
      {"no end of line", "no end of line"},
      {"{\"format\": 1}\n{\"kind\": \"note\"}\n", "{\"format\": 1}"},
      {"\nafter an empty first line\n", ""},
      {Long + "\n" + Long, Long},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text.substr(0, 20));
    const std::string Plain = Write("game.log.meta", Case.Text);
    CompressFile(Plain, PathOf("game.log.meta.gz"), kSidecarLevel);
    for (const std::string& Path : {Plain, PathOf("game.log.meta.gz")}) {
      EXPECT_EQ(ReadTextFile(Path), Case.Text);
      EXPECT_EQ(ReadTextFile(Path, true), Case.FirstLine);
    }
  }
  EXPECT_THROW_MESSAGE(
      ReadTextFile(PathOf("none.meta")), EInOutError,
      "Не удалось открыть файл \"" + PathOf("none.meta") + "\": файл или папка не найдены");
  Write("cut.meta.gz", Read(PathOf("game.log.meta.gz")).substr(0, 40));
  EXPECT_THROW(ReadTextFile(PathOf("cut.meta.gz")), EInOutError);
}

TEST_F(GzipFileTest, ConcatenatedMembersReadAsOneText) {
  CompressFile(Write("a.log", "InitMap 5\r\nAddFood 2 2 3\r\n"), PathOf("a.gz"));
  CompressFile(Write("b.log", "EndTurn\r\nEndGame\r\n"), PathOf("b.gz"));
  // Gzip allows members back to back. A reader stopping after the first would lose EndTurn and
  // EndGame without an error.
  Write("ab.gz", Read(PathOf("a.gz")) + Read(PathOf("b.gz")));
  Write("ab.log", "InitMap 5\r\nAddFood 2 2 3\r\nEndTurn\r\nEndGame\r\n");
  EXPECT_EQ(Reloaded(PathOf("ab.gz")), Reloaded(PathOf("ab.log")));
}

TEST_F(GzipFileTest, DamagedOrCutOffFilesFailNamingTheFile) {
  CompressFile(Write("game.log", SampleLog(3000)), PathOf("game.log.gz"));
  const std::string Packed = Read(PathOf("game.log.gz"));
  std::string Damaged = Packed;
  // Flips bits in 40 bytes past the fixed ten byte gzip header, so the file is still recognised as
  // gzip and fails while unpacking.
  for (size_t i = 20; i < 60; ++i) Damaged[i] = static_cast<char>(Damaged[i] ^ 0x5A);
  const struct {
    const char* Name;
    std::string Bytes;
    // Only the file cut in half must be reported as cut off; for the other two the common start of
    // the message is enough.
    const char* Why;
  } Cases[] = {
      {"cut.gz", Packed.substr(0, Packed.size() / 2), "сжатый файл обрывается"},
      {"magic.gz", "\x1f\x8b", "сжатый файл"},
      {"damaged.gz", Damaged, "сжатый файл"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    TLog Log;
    try {
      Log.LoadFromFile(Write(c.Name, c.Bytes));
      ADD_FAILURE() << "loaded";
    } catch (const EInOutError& e) {
      const std::string Message = e.what();
      // rfind from position 0 tests for a prefix, so the message has to begin with the file's full
      // path, while Why may stand anywhere.
      EXPECT_EQ(Message.rfind("Ошибка чтения файла \"" + PathOf(c.Name) + "\": ", 0), 0u)
          << Message;
      EXPECT_NE(Message.find(c.Why), std::string::npos) << Message;
    }
  }
}

// A small file made to unpack to far more than any game writes is refused at the bound,
// having cost no more than that. Blank lines make the log's bomb: the loader skips them,
// so only the unpacking can stop it.
TEST_F(GzipFileTest, FilesUnpackingPastTheBoundAreRefusedNamingIt) {
  CompressFile(Write("blank.log", std::string(size_t{16} << 20, '\n')), PathOf("blank.gz"));
  const std::string Member = Read(PathOf("blank.gz"));
  ASSERT_LT(Member.size(), 100000u);
  const auto Members = [&](size_t Count) {
    std::string Bytes;
    for (size_t i = 0; i < Count; ++i) Bytes += Member;
    return Bytes;
  };
  const std::string Refused = "распаковывается больше чем в 128 МиБ";
  const struct {
    const char* Name;
    size_t Members;  // of 16 MiB each
    bool Loads;
  } Cases[] = {
      {"112 MiB", 7, true},
      {"144 MiB", 9, false},
      {"1 GiB", 64, false},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const std::string Path = Write("bomb.log.gz", Members(c.Members));
    TLog Log;
    try {
      Log.LoadFromFile(Path);
      EXPECT_TRUE(c.Loads);
      EXPECT_EQ(Log.EventCount(), 0);
    } catch (const EInOutError& e) {
      EXPECT_FALSE(c.Loads) << e.what();
      EXPECT_EQ(std::string(e.what()),
                "Файл \"" + Path + "\" " + Refused + ": столько не пишет ни одна игра.");
    }
  }
  // A sidecar's reader stops at its own bound the same way.
  const std::string Path = Write("game.log.meta.gz", Members(2));
  struct TCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  const std::unique_ptr<std::FILE, TCloser> File(std::fopen(Path.c_str(), "rb"));
  TGzipReader Reader(File.get(), Path, size_t{20} << 20);
  std::vector<char> Buffer(size_t{1} << 20);
  size_t Total = 0;
  EXPECT_THROW_MESSAGE(
      while (const size_t Got = Reader.Read(Buffer.data(), Buffer.size())) Total += Got,
      EInOutError,
      "Файл \"" + Path + "\" распаковывается больше чем в 20 МиБ: столько не пишет ни одна игра.");
  EXPECT_LE(Total, size_t{20} << 20);
}

TEST_F(GzipFileTest, MissingSourceOrUnwritableTargetRaise) {
  EXPECT_THROW(CompressFile(PathOf("none.log"), PathOf("none.log.gz")), EInOutError);
  EXPECT_THROW(CompressFile(Write("game.log", "EndTurn\r\n"), PathOf("no/such/folder.gz")),
               EInOutError);
  // A source that cannot be opened must not leave an empty archive behind.
  EXPECT_FALSE(fs::exists(PathOf("none.log.gz")));
}

}  // namespace
}  // namespace zv
