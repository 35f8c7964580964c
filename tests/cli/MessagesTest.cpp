// What zuviran-cli tells a user when something is wrong, run as a user runs it: every
// failure ends with the right exit code and a Russian message on stderr that names what
// failed, the system's own English (errno texts, the loader's, the toolkit's warnings)
// never among it.
#include <elf.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Phrases of the system, the loader and the toolkit that a user must not meet untold.
const char* const kSystemEnglish[] = {
    "No such file",     "Permission denied",    "Is a directory",
    "No space left",    "cannot open",          "invalid ELF",
    "wrong ELF",        "file too short",       "QStandardPaths",
    "XDG_RUNTIME_DIR",  "Resource temporarily", "shared object",
    "terminate called",
};

bool HasCyrillic(const std::string& Text) {
  // Every Cyrillic letter of Russian is encoded with a first byte 0xD0 or 0xD1.
  for (const char c : Text)
    if (static_cast<unsigned char>(c) == 0xD0 || static_cast<unsigned char>(c) == 0xD1) return true;
  return false;
}

class MessagesTest : public TTestFolder {
 protected:
  MessagesTest() : TTestFolder("zuviran-messages-") {}

  void SetUp() override {
    TTestFolder::SetUp();
    Write("game.log",
          "InitMap 5\r\nAddHill 0 0 \"a\"\r\nEndTurn\r\nEndTurn\r\nEndTurn\r\nEndGame\r\n");
    Write("bad.log", "InitMap 5\r\nНеизвестно что\r\n");
    Write("notes.txt", "не библиотека\n");
    fs::create_directories(Dir_ / "folder.so");
    fs::create_directories(Dir_ / "store");
    Write("store/tournament.sqlite", "не база\n");
    PatchedWalker("arm.so", [](Elf64_Ehdr& h) { h.e_machine = EM_AARCH64; });
    PatchedWalker("c32.so", [](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; });
  }

  // A copy of walker.so under Name with Change made to its ELF header: a library built
  // for another machine, without a cross compiler.
  template <typename F>
  void PatchedWalker(const std::string& Name, F Change) {
    fs::copy_file(Walker, PathOf(Name));
    std::fstream File(PathOf(Name), std::ios::in | std::ios::out | std::ios::binary);
    Elf64_Ehdr Header;
    File.read(reinterpret_cast<char*>(&Header), sizeof Header);
    Change(Header);
    File.seekp(0);
    File.write(reinterpret_cast<const char*>(&Header), sizeof Header);
  }

  test::TProgramResult Cli(const std::vector<std::string>& Args) const {
    std::vector<std::string> Argv = {
        (fs::path(std::getenv("ZUVIRAN_BIN")) / "zuviran-cli").string()};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    test::TRunOptions Options;
    Options.Folder = Dir_;
    // The toolkit warns of this one on most machines where a command runs from a script.
    Options.Unsetenv = {"XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"};
    return test::RunProgram(Argv, Options);
  }

  const std::string Walker = test::SamplePlayerPath("walker");
  const std::string Forager = test::SamplePlayerPath("forager");
};

TEST_F(MessagesTest, FailuresExitWithTheirCodeAndSayWhatFailedInRussian) {
  struct TCase {
    std::vector<std::string> Args;
    int Exit;
    std::vector<std::string> Said;  // each on stderr; none: stderr stays empty
  };
  std::vector<TCase> Cases = {
      // The system's errors, in Russian and naming the file.
      {{"score", "missing.log"}, 1, {"missing.log", "файл или папка не найдены"}},
      {{"play", "--turns", "3", "missing.so"}, 2, {"missing.so: файл или папка не найдены"}},
      {{"play", "--turns", "3", "folder.so"}, 2, {"folder.so: это папка, а не файл"}},
      {{"play", "--in-process", "--turns", "3", "notes.txt"}, 2, {"notes.txt: не библиотека ELF"}},
      {{"play", "--turns", "3", "notes.txt"}, 2, {"notes.txt: не библиотека ELF"}},
      // A library for another processor, said as the player check says it, both ways.
      {{"play", "--in-process", "--turns", "3", "arm.so"},
       2,
       {"Не удалось загрузить модуль игрока ",
        "arm.so: библиотека для процессора AArch64, а эта машина x86-64"}},
      {{"play", "--turns", "3", "arm.so"},
       2,
       {"arm.so: библиотека для процессора AArch64, а эта машина x86-64"}},
      {{"play", "--in-process", "--turns", "3", "c32.so"},
       2,
       {"c32.so: библиотека 32-битная, а программа 64-битная"}},
      // A tournament's store that is no database.
      {{"tournament", "--size", "9", "--turns", "5", "--out", "store", Walker, Forager},
       1,
       {"store/tournament.sqlite", "файл повреждён или не является базой турнира"}},
      // diff names the log that did not load.
      {{"diff", "bad.log", "game.log"},
       1,
       {"Не удалось загрузить первый лог \"bad.log\"", "в строке 2"}},
      {{"diff", "game.log", "missing.log"},
       1,
       {"Не удалось загрузить второй лог \"missing.log\"", "файл или папка не найдены"}},
      // Option checks that used to let a value through.
      {{"render", "game.log", "--smell", "-1", "-o", "x.png"},
       2,
       {"Номер муравейника не может быть отрицательным."}},
      {{"play", "--in-process", "--break", "12:9999", "--turns", "20", Walker},
       2,
       {"--break 12:9999: в ходе 12 есть только муравьи с номерами от 0 до 4."}},
      {{"play", "--in-process", "--break", "12:10", "--turns", "20", Walker, Walker},
       2,
       {"--break 12:10: в ходе 12 есть только муравьи с номерами от 0 до 9."}},
      {{"play", "--in-process", "--break", "2", "--turns", "20", Walker},
       2,
       {"--break 2: в ходе 2 ещё нет ни одного муравья."}},
      {{"tournament", "--jobs", "0", "--out", "t", Walker, Forager},
       2,
       {"Партий одновременно должно быть от 1 до 1024."}},
      // The toolkit's warnings stay off the terminal of a command that draws.
      {{"render", "game.log", "-o", "x.png"}, 0, {}},
      {{"html", "game.log", "-o", "x.html"}, 0, {}},
      {{"report", "folder.so"}, 1, {"folder.so/standings.json", "файл или папка не найдены"}},
  };
  if (geteuid() != 0) {
    // Only where permissions hold: the superuser reads and writes anything.
    fs::copy_file(Walker, PathOf("locked.so"));
    fs::permissions(PathOf("locked.so"), fs::perms::none);
    Cases.push_back({{"play", "--turns", "3", "locked.so"}, 2, {"locked.so: нет доступа"}});
    Cases.push_back(
        {{"play", "--in-process", "--turns", "3", "locked.so"}, 2, {"locked.so: нет доступа"}});
  }
  for (const TCase& c : Cases) {
    std::string Line;
    for (const std::string& a : c.Args) Line += a + " ";
    SCOPED_TRACE(Line);
    const test::TProgramResult r = Cli(c.Args);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.All();
    if (c.Said.empty()) {
      EXPECT_EQ(r.Errors, "");
      continue;
    }
    EXPECT_TRUE(HasCyrillic(r.Errors)) << r.Errors;
    for (const std::string& Text : c.Said)
      EXPECT_NE(r.Errors.find(Text), std::string::npos) << r.Errors;
    for (const char* English : kSystemEnglish)
      EXPECT_EQ(r.Errors.find(English), std::string::npos) << English << " in " << r.Errors;
  }
  EXPECT_FALSE(fs::exists(Dir_ / "t"));
}

}  // namespace
}  // namespace zv
