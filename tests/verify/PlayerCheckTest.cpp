// The checks of a player file: the ELF header and the exports read without loading it,
// and the games that a faulting player or one steered by the clock fails; a Python
// player compiled and looked into in its host.
#include <elf.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/TestPlayers.h"
#include "verify/PlayerCheck.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The fixture holds what the player checks share: the path of a working player library, a scratch
// path for altered copies of it, and settings for full checks. The tests run from the narrowest
// check to the widest, first the header alone, then the exports, then whole checks with games.
// Each test gets a fixture of its own, but the scratch name depends only on the process id, so it
// is kept apart between processes and not within one.
class PlayerCheckTest : public ::testing::Test {
 protected:
  // Tests that never call Patch leave no file here; fs::remove then just returns false.
  ~PlayerCheckTest() override { fs::remove(Patched); }

  // walker.so with Change made to its header.
  std::string Patch(const std::function<void(Elf64_Ehdr&)>& Change) {
    // Every call starts again from the intact library, so changes do not add up from case to case.
    // Without overwrite_existing the second call would fail on the file left by the first.
    fs::copy_file(Walker, Patched, fs::copy_options::overwrite_existing);
    // Opening for both in and out keeps the contents; out alone would truncate the copy before its
    // header could be read.
    std::fstream File(Patched, std::ios::in | std::ios::out | std::ios::binary);
    Elf64_Ehdr Header;
    File.read(reinterpret_cast<char*>(&Header), sizeof Header);
    Change(Header);
    // A file stream has one position for reading and writing, and the read left it just past the
    // header. Without the seek the changed header would land behind the old one.
    File.seekp(0);
    File.write(reinterpret_cast<const char*>(&Header), sizeof Header);
    // The path is the same for every call, so a result must be used before the next Patch.
    return Patched.string();
  }

  TCheckSettings Settings() const {
    TCheckSettings s;
    s.Walker = Walker;
    s.Turns = 60;
    return s;
  }

  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  fs::path Patched =
      fs::temp_directory_path() / ("zuviran-check-" + std::to_string(getpid()) + ".so");
};

#if defined(__x86_64__)
// The expected notes name x86-64 as this machine and treat AArch64 as foreign, hence the guard
// around the test.
TEST_F(PlayerCheckTest, TheLibraryMustBeOneForThisMachine) {
  // The unaltered library passes, so each refusal below comes from the one field its case changes.
  EXPECT_TRUE(CheckLibraryFile(Walker).Passed);
  const struct {
    const char* Name;
    std::function<void(Elf64_Ehdr&)> Change;
    const char* Note;
  } Cases[] = {
      {"not ELF", [](Elf64_Ehdr& h) { h.e_ident[1] = 'X'; }, "не библиотека ELF"},
      {"32-bit", [](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; },
       "библиотека 32-битная, а программа 64-битная"},
      {"big-endian", [](Elf64_Ehdr& h) { h.e_ident[EI_DATA] = ELFDATA2MSB; },
       "другой порядок байтов"},
      {"ARM", [](Elf64_Ehdr& h) { h.e_machine = EM_AARCH64; },
       "библиотека для процессора AArch64, а эта машина x86-64"},
      {"unknown machine", [](Elf64_Ehdr& h) { h.e_machine = 999; },
       "библиотека для другого процессора (машина ELF 999)"},
      {"a program", [](Elf64_Ehdr& h) { h.e_type = ET_EXEC; },
       "не разделяемая библиотека (ELF не ET_DYN)"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const TCheckResult r = CheckLibraryFile(Patch(c.Change));
    // Ran tells a check that failed from one that was skipped, as Passed alone would not.
    EXPECT_TRUE(r.Ran);
    EXPECT_FALSE(r.Passed);
    EXPECT_EQ(r.Note, c.Note);
  }
  EXPECT_EQ(CheckLibraryFile("/nonexistent/p.so").Note, "файл не открывается");
}
#endif

TEST_F(PlayerCheckTest, BothExportsAreFoundInTheSymbolTableWithoutLoading) {
  const struct {
    const char* Player;
    const char* Note;
  } Cases[] = {
      {"recorder", ""},
      {"no_action", "не найдена функция GetAction"},
      {"no_name", "не найдена функция GetName"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Player);
    const TCheckResult r = CheckExports(test::PlayerIn("ZUVIRAN_TEST_PLAYERS", c.Player));
    EXPECT_EQ(r.Note, c.Note);
    // A case that expects no note expects a pass, so the note decides both results.
    EXPECT_EQ(r.Passed, std::string(c.Note).empty());
  }
}

TEST_F(PlayerCheckTest, SamplesPassFaultsAndTheClockFail) {
  for (const char* Sample : {"forager", "raider", "walker"}) {
    SCOPED_TRACE(Sample);
    const TFileCheck c = CheckPlayer(test::PlayerIn("ZUVIRAN_BIN", Sample), Settings());
    EXPECT_TRUE(c.Passed());
    for (const TCheckResult& r : c.Results) EXPECT_EQ(r.Note, "");
  }

  const TFileCheck Segv =
      CheckPlayer(test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "action_segv"), Settings());
  EXPECT_TRUE(Segv[TCheck::Loads].Passed);
  EXPECT_FALSE(Segv[TCheck::Games].Passed);
  // The note is matched in pieces because the failure counts and turn numbers between them are
  // left open. Seats 1 and 4 must both appear, so the checked player is reported from more than
  // one seat.
  for (const char* Seat : {"место 1: сбоев вызова ", "Игрок 1 (action_segv Сбой памяти), ход ",
                           ", муравей 0: SIGSEGV", "место 4: ", "Игрок 4 (action_segv"}) {
    EXPECT_NE(Segv[TCheck::Games].Note.find(Seat), std::string::npos) << Segv[TCheck::Games].Note;
  }

  const TFileCheck Clock =
      CheckPlayer(test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "clock_reader"), Settings());
  // Reading the clock is no fault in itself, so the games pass and only the comparison with a
  // second game fails.
  EXPECT_TRUE(Clock[TCheck::Games].Passed);
  EXPECT_FALSE(Clock[TCheck::Repeat].Passed);
  // rfind from position 0 yields 0 only when the note begins with this text; the turn where the
  // games part is left open.
  EXPECT_EQ(Clock[TCheck::Repeat].Note.rfind(
                "вторая партия на месте 1 пошла иначе: Игрок 1 (clock_reader Часы), ход ", 0),
            0u)
      << Clock[TCheck::Repeat].Note;

  // Hostile players fail the games in their sandbox, whatever they do to their host.
  for (const char* Hostile : {"host_exit", "host_abort", "host_pthread_exit"}) {
    SCOPED_TRACE(Hostile);
    TCheckSettings Short = Settings();
    Short.Turns = 20;
    const TFileCheck c = CheckPlayer(test::PlayerIn("ZUVIRAN_TEST_PLAYERS", Hostile), Short);
    EXPECT_TRUE(c[TCheck::Loads].Passed) << c[TCheck::Loads].Note;
    EXPECT_FALSE(c[TCheck::Games].Passed);
    EXPECT_NE(c[TCheck::Games].Note.find("место 1: сбоев вызова "), std::string::npos)
        << c[TCheck::Games].Note;
  }

  // A player whose notes fail fails the games, and its first failure is named, a lost
  // note too, not what came of it later.
  const struct {
    const char* Player;
    const char* First;
  } kNoteCases[] = {
      {"noter_faults", "первый: Игрок 1 (noter_faults Заметки), ход "},
      // Its hung notes put it out of the game later (in turn 9).
      {"noter_hangs",
       "первый: Игрок 1 (noter_hangs Заметки), ход 5, муравей 0: заметка: "
       "превышено время хода"},
  };
  for (const auto& n : kNoteCases) {
    SCOPED_TRACE(n.Player);
    TCheckSettings Short = Settings();
    Short.Turns = 20;
    // The short limit ends each hung call soon. Twenty turns still reach beyond turn 9, so the
    // note has to keep turn 5 although a later failure exists.
    Short.Options.CallTimeoutMs = 50;
    const TFileCheck c = CheckPlayer(test::PlayerIn("ZUVIRAN_TEST_PLAYERS", n.Player), Short);
    const std::string& Note = c[TCheck::Games].Note;
    EXPECT_FALSE(c[TCheck::Games].Passed);
    EXPECT_NE(Note.find(n.First), std::string::npos) << Note;
    EXPECT_NE(Note.find(": заметка: "), std::string::npos) << Note;
  }

  // An earlier failure skips the checks that need it.
  const TFileCheck NoAction =
      CheckPlayer(test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "no_action"), Settings());
  EXPECT_TRUE(NoAction[TCheck::Library].Passed);
  EXPECT_FALSE(NoAction[TCheck::Exports].Passed);
  // Ran is tested here, not Passed: after the missing export, loading and the repeat are not
  // attempted at all.
  EXPECT_FALSE(NoAction[TCheck::Loads].Ran);
  EXPECT_FALSE(NoAction[TCheck::Repeat].Ran);
}

TEST_F(PlayerCheckTest, PythonPlayersAreCheckedInTheirHost) {
  const struct {
    std::string File;
    // The marks stand in the order library, exports, loading, games, repeat. In "+.-.." a syntax
    // error stops loading and the exports count as skipped, not failed; in "+++-+" the repeat
    // still runs and passes after failed games.
    const char* Marks;  // per check: + passed, - failed, . skipped
    TCheck Failed;      // the failed check whose note holds Note
    const char* Note;
  } Cases[] = {
      {test::SamplePythonPlayerPath("forager"), "+++++", TCheck::Library, ""},
      // A set of strings iterates alike in every host: the repeat agrees.
      {test::TestPythonPlayerPath("py_set_order"), "+++++", TCheck::Library, ""},
      {test::TestPythonPlayerPath("py_no_action"), "+-...", TCheck::Exports,
       "не найдена функция get_action"},
      {test::TestPythonPlayerPath("py_syntax"), "+.-..", TCheck::Loads, "SyntaxError: "},
      {test::TestPythonPlayerPath("py_sys_exit"), "+++-+", TCheck::Games, "SystemExit: 3"},
      {test::TestPythonPlayerPath("py_no_such_file"), "-....", TCheck::Library, ""},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.File);
    TCheckSettings Short = Settings();
    Short.Turns = 20;
    const TFileCheck Check = CheckPlayer(c.File, Short);
    std::string Marks;
    // Ran is looked at first, so a skipped check gives a dot whatever its Passed holds.
    for (const TCheckResult& r : Check.Results) Marks += !r.Ran ? '.' : r.Passed ? '+' : '-';
    EXPECT_EQ(Marks, c.Marks);
    EXPECT_NE(Check[c.Failed].Note.find(c.Note), std::string::npos) << Check[c.Failed].Note;
  }
}

}  // namespace
}  // namespace zv
