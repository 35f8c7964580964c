// zuviran-cli new-player: the starter player builds with the kit, plays, and beats walker
// on the default map; bad folders, names and languages are refused before anything is
// written; names and folders that reach the files are quoted.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/StarterPlayer.h"
#include "support/RunProgram.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;
using test::TRunOptions;

// Tests the starter players from the command line down to the functions that make their text. The
// main test runs the built program for each language, builds the result where the language needs
// it, and plays it against walker. Refusals and the default name go through RunCli inside the test
// process, with its two streams captured. The last tests call the quoting functions and
// MakeStarterPlayer directly, the latter to choose a kit folder of their own. Everything on disk
// lives under Root, which is created and removed around each test.
class NewPlayerCommandTest : public ::testing::Test {
 protected:
  NewPlayerCommandTest() { fs::create_directories(Root); }
  ~NewPlayerCommandTest() override { fs::remove_all(Root); }

  int NewPlayer(std::vector<std::string> Args) {
    // Done before any pointer is taken: Argv points into the strings of Args, which must neither
    // move nor die until RunCli returns.
    Args.insert(Args.begin(), {"zuviran-cli", "new-player"});
    std::vector<const char*> Argv;
    for (const std::string& a : Args) Argv.push_back(a.c_str());
    // Emptied for each call, so that Out and Err hold the words of the latest command alone when a
    // test loops over cases.
    Out.str("");
    Err.str("");
    return RunCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err);
  }

  // Configures and builds the player folder Folder with warnings as errors.
  void Build(const fs::path& Folder, const std::vector<std::string>& Extra = {}) {
    // Flags for both languages are passed, so one helper serves the C and the C++ starter; -Werror
    // turns a warning into a failed build.
    std::vector<std::string> Configure = {"cmake",
                                          "-S",
                                          Folder.string(),
                                          "-B",
                                          (Folder / "build").string(),
                                          "-G",
                                          "Ninja",
                                          "-DCMAKE_C_FLAGS=-Wall -Wextra -Wpedantic -Werror",
                                          "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror"};
    Configure.insert(Configure.end(), Extra.begin(), Extra.end());
    const auto Configured = RunProgram(Configure);
    // A failed ASSERT leaves only this helper. The calling test goes on, already marked as failed.
    ASSERT_EQ(Configured.ExitCode, 0) << Configured.All();
    const auto Built = RunProgram({"cmake", "--build", (Folder / "build").string()});
    ASSERT_EQ(Built.ExitCode, 0) << Built.All();
  }

  // The process number keeps test programs running at the same time out of each other's folders.
  fs::path Root = fs::temp_directory_path() / ("zuviran-new-player-" + std::to_string(getpid()));
  std::ostringstream Out, Err;
};

std::string Bin(const std::string& Name) {
  // ZUVIRAN_BIN must be set, since a path cannot be made from a null pointer.
  return (fs::path(std::getenv("ZUVIRAN_BIN")) / Name).string();
}

// Debian's cargo (the one the Rust starter's README means), else any on the path;
// empty when there is none.
std::string Cargo() {
  if (fs::exists("/usr/bin/cargo")) return "/usr/bin/cargo";
  // Running it is the probe: any exit code but 0 counts as no cargo.
  return RunProgram({"cargo", "--version"}).ExitCode == 0 ? "cargo" : "";
}

TEST_F(NewPlayerCommandTest, TheStarterBuildsWithTheKitAndBeatsWalkerOnTheDefaultMap) {
  struct Case {
    const char* Language;
    const char* Name;
    std::vector<std::string> Files;
    std::string Player;  // the file to play, in the player's folder
  };
  // The names differ from the folders, so --name has to take effect. Cargo turns the dash of a
  // package name into an underscore, hence librust_starter.so for rust-starter.
  const Case Cases[] = {
      {"c", "starter", {"starter.c", "CMakeLists.txt", "README.md"}, "build/starter.so"},
      {"c++", "Starter_2", {"Starter_2.cpp", "CMakeLists.txt", "README.md"}, "build/Starter_2.so"},
      {"python", "py-starter", {"py-starter.py", "README.md"}, "py-starter.py"},
      {"rust",
       "rust-starter",
       {"Cargo.toml", "src/lib.rs", "README.md"},
       "target/release/librust_starter.so"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Language);
    // One folder for each language, so no case finds the files of another and is refused for a
    // folder in use.
    const fs::path Folder = Root / c.Language;
    // The program of the build folder, as a user runs it; it names its own kit.
    const auto Made = RunProgram({Bin("zuviran-cli"), "new-player", Folder.string(), "--name",
                                  c.Name, "--lang", c.Language});
    ASSERT_EQ(Made.ExitCode, 0) << Made.All();
    for (const std::string& File : c.Files) EXPECT_TRUE(fs::is_regular_file(Folder / File)) << File;
    // The README gives the commands the program printed.
    std::ostringstream Readme;
    // The temporary stream lives until the end of the statement, long enough to be copied. A
    // missing README leaves the text empty and fails the searches below.
    Readme << std::ifstream(Folder / "README.md").rdbuf();
    const std::string ReadmeText = Readme.str();
    EXPECT_NE(ReadmeText.find(" play " + c.Player + " walker forager"), std::string::npos);
    EXPECT_NE(Made.Output.find(" play " + c.Player + " walker forager"), std::string::npos);
    const std::string Language = c.Language;
    // Python needs no step here: its source file is what gets played.
    if (Language == "c" || Language == "c++") Build(Folder);
    if (Language == "rust") {
      // The qualifier is needed because the new variable already hides the function of the same
      // name in its own initializer.
      const std::string Cargo = zv::Cargo();
      if (Cargo.empty()) {
        std::cout << "[  SKIPPED ] the Rust starter: no cargo here (tools/install-deps cargo)\n";
        // Skips the game too, as there is no library to play. The checks of the files and the
        // README have been made by then, and the test can still pass.
        continue;
      }
      EXPECT_NE(ReadmeText.find("cargo build --release --offline"), std::string::npos);
      TRunOptions InFolder;
      // cargo looks for Cargo.toml from the folder it runs in, as it is given no path.
      InFolder.Folder = Folder;
      const auto Built = RunProgram({Cargo, "build", "--release", "--offline"}, InFolder);
      ASSERT_EQ(Built.ExitCode, 0) << Built.All();
      // cargo ends with 0 in spite of warnings, so they are looked for in its output; this matches
      // what -Werror does for C and C++.
      EXPECT_EQ(Built.All().find("warning"), std::string::npos) << Built.All();
      // The crate's own test: its records laid out as the C header lays them out.
      const auto Tested = RunProgram({Cargo, "test", "--offline"}, InFolder);
      EXPECT_EQ(Tested.ExitCode, 0) << Tested.All();
      // cargo test also succeeds when it finds no tests, so the exit code is not enough and the
      // test's own line is required.
      EXPECT_NE(Tested.Output.find("records_are_laid_out_as_the_c_header_says ... ok"),
                std::string::npos)
          << Tested.All();
    }
    const auto Played =
        RunProgram({Bin("zuviran-cli"), "play", "--json", "--log", (Folder / "game.log").string(),
                    (Folder / c.Player).string(), "walker"});
    ASSERT_EQ(Played.ExitCode, 0) << Played.All();
    const auto Doc = nlohmann::json::parse(Played.Output);
    ASSERT_EQ(Doc["standings"].size(), 2u);
    EXPECT_EQ(Doc["standings"][0]["hill"], 0) << Played.All();  // the starter first
    EXPECT_GT(Doc["standings"][0]["food"], Doc["standings"][1]["food"]);
    // Beating walker could mean 1 to 0, so the starter must also bring in more than 50.
    EXPECT_GT(Doc["standings"][0]["food"], 50);
    // Winning is not enough either: a starter that failed on the way is no example to build on.
    for (const char* Cause : {"ended", "exception", "fault", "note", "timeout"})
      EXPECT_EQ(Doc["standings"][0]["faults"][Cause], 0) << Cause << ": " << Played.All();
  }
}

TEST_F(NewPlayerCommandTest, BadFoldersNamesAndLanguagesWriteNothing) {
  const fs::path Full = Root / "full";
  fs::create_directories(Full);
  // A single file of the user's makes the folder count as full; the check at the end expects to
  // find just this one entry.
  std::ofstream(Full / "mine.c") << "int x;\n";
  std::ofstream(Root / "file") << "";
  struct Case {
    std::vector<std::string> Args;
    const char* Message;
  };
  // Never created by the test, so if it exists after a refusal, the command wrote before it had
  // checked everything.
  const std::string Fresh = (Root / "fresh").string();
  // The full folder is tried with the default language and two others, so the refusal does not
  // hang on one language. "bad name" comes without --name, which shows that a name taken from the
  // folder meets the same rule as a given one.
  const Case Cases[] = {
      {{Full.string()}, "не пуста"},
      {{Full.string(), "--lang", "python"}, "не пуста"},
      {{Full.string(), "--lang", "rust"}, "не пуста"},
      {{(Root / "file").string()}, "это не папка"},
      {{Fresh, "--name", "two words"}, "Недопустимое имя игрока \"two words\""},
      {{Fresh, "--name", "quote\"s"}, "Недопустимое имя"},
      {{Fresh, "--name", "$(touch x)"}, "Недопустимое имя"},
      {{Fresh, "--name", "../up"}, "Недопустимое имя"},
      {{Fresh, "--name", "1st"}, "Недопустимое имя"},
      {{Fresh, "--name", "муравей"}, "Недопустимое имя"},
      {{Fresh, "--name", std::string(33, 'a')}, "Недопустимое имя"},
      {{(Root / "bad name").string()}, "Недопустимое имя игрока \"bad name\""},
      {{Fresh, "--lang", "fortran"}, "Неизвестный язык \"fortran\""},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Args.back());
    EXPECT_EQ(NewPlayer(c.Args), 2);
    EXPECT_NE(Err.str().find(c.Message), std::string::npos) << Err.str();
    // Looked at after every case, even those that use another folder, so the trace names the first
    // case that left something behind.
    EXPECT_FALSE(fs::exists(Fresh));
    EXPECT_FALSE(fs::exists(Root / "bad name"));
  }
  // The folder that was full is as it was.
  EXPECT_EQ(std::distance(fs::directory_iterator(Full), fs::directory_iterator()), 1);
}

TEST_F(NewPlayerCommandTest, AnEmptyFolderIsTakenAndTheNameDefaultsToItsOwn) {
  const fs::path Folder = Root / "empty-one";
  fs::create_directories(Folder);
  // The slash at the end matters: the last part of such a path is empty, and the name must still
  // come out as empty-one.
  ASSERT_EQ(NewPlayer({Folder.string() + "/"}), 0) << Err.str();
  EXPECT_TRUE(fs::is_regular_file(Folder / "empty-one.c"));
  EXPECT_NE(Out.str().find("build/empty-one.so walker"), std::string::npos) << Out.str();
}

TEST(StarterPlayerTest, QuotingKeepsFoldersFromBecomingCode) {
  // In a CMake string the quote, the dollar and the backslash each get a backslash in front, while
  // the semicolon and @NAME@ stay as they are. The raw \n here is two characters and becomes \\n.
  EXPECT_EQ(CMakeQuoted(R"(/a b/"x"/${HOME}/\n;@NAME@)"), R"("/a b/\"x\"/\${HOME}/\\n;@NAME@")");
  // Single quotes already keep the dollar and the backquotes inert. Only the apostrophe needs
  // work: '\'' closes the quotes, adds an escaped one and opens them again.
  EXPECT_EQ(ShellQuoted("/it's $HOME/`x`"), R"('/it'\''s $HOME/`x`')");
}

TEST_F(NewPlayerCommandTest, AKitInAFolderWithQuotesAndDollarsIsFoundAsNamed) {
  // A copy of the build folder's kit, in a folder whose name CMake must not expand.
  const fs::path Kit = Root / R"(kit "q" ${HOME} @NAME@ $ENV{PATH})";
  // The kit is expected beside the folder of the programs, under their common parent.
  const fs::path BuildKit = fs::path(std::getenv("ZUVIRAN_BIN")).parent_path() / "kit";
  fs::create_directories(Kit);
  // Copies one level only, so it relies on the kit being a flat folder of files.
  for (const auto& Entry : fs::directory_iterator(BuildKit))
    fs::copy_file(Entry.path(), Kit / Entry.path().filename());
  const fs::path Folder = Root / "odd";
  fs::create_directories(Folder);
  // MakeStarterPlayer returns names and texts and the test writes them itself, which lets it pass
  // its own kit folder instead of the one the program would name.
  for (const TStarterFile& File : MakeStarterPlayer("odd", TStarterLanguage::C, Kit, "zuviran-cli"))
    std::ofstream(Folder / File.Name, std::ios::binary) << File.Text;
  // Keeps CMake's system package registry out of the search for the kit.
  Build(Folder, {"-DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF"});
  std::ifstream Cache(Folder / "build" / "CMakeCache.txt");
  std::string Text;
  for (std::string Line; std::getline(Cache, Line);) Text += Line + "\n";
  // CMake records where it found a package as <name>_DIR. A build that used some other kit would
  // succeed as well, so this line shows that the odd folder was taken, with ${HOME} and the rest
  // left unexpanded.
  EXPECT_NE(Text.find("ZuviranPlayer_DIR:PATH=" + Kit.string()), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(Folder / "build" / "odd.so"));
}

}  // namespace
}  // namespace zv
