// The Debian packages as a user gets them: both are built from this build folder with
// CPack, unpacked into a temporary root, and used from there alone: the installed
// zuviran-cli plays the installed samples by their bare names, and a starter player made
// by the installed new-player builds against the unpacked kit (CMake and pkg-config),
// never against this source tree, and plays.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::HaveProgram;
using test::RunProgram;
using test::TRunOptions;

// Reads line by line and puts "\n" after each, so a last line without a newline gains one. A file
// that does not open gives an empty string.
std::string ReadText(const fs::path& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::string Text;
  for (std::string Line; std::getline(Stream, Line);) Text += Line + "\n";
  return Text;
}

// The packages are built and unpacked once for the suite, since that is slow, and the tests share
// the result through the static fields. SetUpTestSuite only records how each step went; SetUp
// turns the record into a skip or a failure in each test.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The first missing tool ends the setup with its name in Skip, before anything is created or
    // built.
    for (const char* Tool : {"dpkg-deb", "dpkg-shlibdeps", "file"})
      if (!HaveProgram(Tool)) {
        Skip = std::string("no ") + Tool +
               " here (Debian packages dpkg, dpkg-dev, file): the packages cannot be built";
        return;
      }
    // Makes Work on the way, the folder under which every test puts its own output.
    fs::create_directories(Work / "root");
    // The packages of this build folder, made the way tools/package makes them.
    Packaging = RunProgram({ZUVIRAN_CPACK, "--config", ZUVIRAN_BUILD_DIR "/CPackConfig.cmake", "-B",
                            (Work / "cpack").string()});
    // Without this return the loop below could throw: directory_iterator does so when the folder
    // was never made.
    if (Packaging.ExitCode != 0) return;
    for (const auto& Entry : fs::directory_iterator(Work / "cpack")) {
      // CPack leaves its working folder beside the packages, so entries are chosen by extension.
      if (Entry.path().extension() != ".deb") continue;
      Debs.push_back(Entry.path());
      // Each package is unpacked over the same root, so the runner and the developer's kit end
      // under one prefix, as on a real system. Unpacked keeps only the latest result; returning at
      // the first failure keeps a later success from covering it.
      Unpacked = RunProgram({"dpkg-deb", "-x", Entry.path().string(), (Work / "root").string()});
      if (Unpacked.ExitCode != 0) return;
    }
  }
  // Does no harm after a skipped setup: remove_all of a path that does not exist removes nothing.
  static void TearDownTestSuite() { fs::remove_all(Work); }

  // A skip or a fatal failure here keeps the test's body from running. The packaging is judged
  // before the unpacking, because a failed packaging returns before Unpacked is filled.
  void SetUp() override {
    if (!Skip.empty()) GTEST_SKIP() << Skip;
    ASSERT_EQ(Packaging.ExitCode, 0) << Packaging.All();
    ASSERT_EQ(Unpacked.ExitCode, 0) << Unpacked.All();
  }

  // The unpacked install prefix (the packages of a build install under its prefix).
  static fs::path Prefix() {
    // relative_path drops the leading slash: "/usr" becomes "usr" and the result is Work/root/usr.
    // Joined as it stands, an absolute path would replace Work/root and the tests would look at
    // the machine's own /usr.
    return Work / "root" / fs::path(ZUVIRAN_INSTALL_PREFIX).relative_path();
  }

  // Runs a program with nothing of this build's environment: no ZUVIRAN_* variables.
  static test::TProgramResult Run(const std::vector<std::string>& Args, const fs::path& Folder) {
    TRunOptions Options;
    Options.Folder = Folder;
    // The two search paths go as well: an inherited one could lead CMake or pkg-config to another
    // copy of the kit.
    Options.Unsetenv = {"ZUVIRAN_BIN", "ZUVIRAN_TEST_PLAYERS", "ZUVIRAN_SOURCE",
                        "CMAKE_PREFIX_PATH", "PKG_CONFIG_PATH"};
    return RunProgram(Args, Options);
  }

  // The process id keeps runs at the same time apart, so one does not remove the other's tree at
  // its end.
  static inline const fs::path Work =
      fs::temp_directory_path() / ("zuviran-package-" + std::to_string(getpid()));
  // Empty means that the tools were found.
  static inline std::string Skip;
  static inline test::TProgramResult Packaging, Unpacked;
  // In the order the directory gives them, which is unspecified; a test that needs one package
  // picks it by file name.
  static inline std::vector<fs::path> Debs;
};

TEST_F(PackageTest, BothPackagesHoldTheirFiles) {
  ASSERT_EQ(Debs.size(), 2u);
  const fs::path P = Prefix();
  // Relative to the prefix, and drawn from both packages, which share one tree here.
  const char* Files[] = {
      "bin/zuviran-cli",
      "lib/zuviran/forager.so",
      "lib/zuviran/raider.so",
      "lib/zuviran/walker.so",
      "lib/zuviran/python/forager.py",
      "lib/zuviran/python/walker.py",
      "share/man/man1/zuviran.1.gz",
      "share/man/man1/zuviran-cli.1.gz",
      "share/doc/zuviran/copyright",
      "share/doc/zuviran/changelog.gz",
      "share/doc/zuviran/README.md",
      "share/icons/hicolor/scalable/apps/zuviran.svg",
      "share/applications/zuviran.desktop",
      "include/zuviran/ZuviranPlayer.h",
      "share/cmake/ZuviranPlayer/ZuviranPlayerConfig.cmake",
      "share/cmake/ZuviranPlayer/ZuviranPlayerConfigVersion.cmake",
      "share/pkgconfig/zuviran-player.pc",
      "lib/python3/dist-packages/zuviran.py",
      "share/doc/zuviran-dev/README.md",
      "share/doc/zuviran-dev/copyright",
      "share/doc/zuviran-dev/examples/forager.c",
      "share/doc/zuviran-dev/examples/CMakeLists.txt",
      "share/doc/zuviran-dev/examples/python/forager.py",
  };
  for (const char* File : Files) EXPECT_TRUE(fs::is_regular_file(P / File)) << File;
#ifdef ZUVIRAN_HAVE_GUI
  EXPECT_TRUE(fs::is_regular_file(P / "bin/zuviran"));
#endif
#ifdef ZUVIRAN_HAVE_HOST
  // The hosts are started as programs, so being there is not enough: they must have kept their
  // execute permission.
  EXPECT_EQ(access((P / "lib/zuviran/zuviran-player-host").c_str(), X_OK), 0);
  EXPECT_EQ(access((P / "lib/zuviran/zuviran-python-host").c_str(), X_OK), 0);
#endif
  for (const char* Page : {"zuviran.1.gz", "zuviran-cli.1.gz"}) {
    const auto Tested = RunProgram({"gzip", "-t", (P / "share/man/man1" / Page).string()});
    EXPECT_EQ(Tested.ExitCode, 0) << Page << Tested.All();
  }
  if (HaveProgram("desktop-file-validate")) {
    const auto Valid =
        RunProgram({"desktop-file-validate", (P / "share/applications/zuviran.desktop").string()});
    EXPECT_EQ(Valid.ExitCode, 0) << Valid.All();
    // The validator can exit with 0 and still print warnings or hints, so its output must be empty
    // too.
    EXPECT_EQ(Valid.All(), "");
  }
  // The dependencies come from the binaries.
  for (const fs::path& Deb : Debs) {
    // The underscore ends the package's name in a .deb file name: "zuviran_1.0_amd64.deb" passes,
    // while a name that begins "zuviran-dev_" is left out.
    if (Deb.filename().string().rfind("zuviran_", 0) != 0) continue;
    const auto Depends = RunProgram({"dpkg-deb", "-f", Deb.string(), "Depends"});
    EXPECT_NE(Depends.Output.find("libc6"), std::string::npos) << Depends.All();
    EXPECT_NE(Depends.Output.find("libstdc++6"), std::string::npos) << Depends.All();
#ifdef ZUVIRAN_HAVE_HOST
    // The Python host's interpreter, which brings its standard library.
    EXPECT_NE(Depends.Output.find("libpython3.11"), std::string::npos) << Depends.All();
#endif
#ifdef ZUVIRAN_HAVE_GUI
    EXPECT_NE(Depends.Output.find("libqt6widgets6"), std::string::npos) << Depends.All();
#endif
  }
}

TEST_F(PackageTest, TheInstalledRunnerPlaysTheInstalledSamplesByName) {
  // A folder of its own, because the game writes game.log into the current folder when no --log is
  // given.
  const fs::path Here = Work / "play";
  fs::create_directories(Here);
  const auto Played = Run({(Prefix() / "bin/zuviran-cli").string(), "play", "--json", "--size",
                           "21", "--turns", "200", "forager", "walker"},
                          Here);
  ASSERT_EQ(Played.ExitCode, 0) << Played.All();
  const auto Doc = nlohmann::json::parse(Played.Output);
  ASSERT_EQ(Doc["standings"].size(), 2u);
  EXPECT_EQ(Doc["standings"][0]["name"], "forager Фуражир");
  EXPECT_TRUE(fs::is_regular_file(Here / "game.log"));
  // check finds its opponent, the installed walker, by itself.
  const auto Checked = Run({(Prefix() / "bin/zuviran-cli").string(), "check", "--turns", "20",
                            (Prefix() / "lib/zuviran/forager.so").string()},
                           Here);
  EXPECT_EQ(Checked.ExitCode, 0) << Checked.All();
#ifdef ZUVIRAN_HAVE_HOST
  // The installed Python sample plays in the installed Python host, as its C twin does.
  const auto Python = Run(
      {(Prefix() / "bin/zuviran-cli").string(), "play", "--json", "--size", "21", "--turns", "200",
       "--log", "python.log", (Prefix() / "lib/zuviran/python/forager.py").string(), "walker"},
      Here);
  ASSERT_EQ(Python.ExitCode, 0) << Python.All();
  const auto Scripted = nlohmann::json::parse(Python.Output)["standings"];
  ASSERT_EQ(Scripted.size(), 2u);
  // Compared key by key, so that a failure names the field that differs; the size asserted above
  // makes both indexes valid.
  for (size_t i = 0; i < 2; ++i) {
    for (const char* Key : {"hill", "food", "place", "name", "faults"})
      EXPECT_EQ(Scripted[i][Key], Doc["standings"][i][Key]) << Key;
  }
  // A call of it made again under python3 with the unpacked kit's zuviran module.
  const auto Repro = Run({(Prefix() / "bin/zuviran-cli").string(), "repro", "python.log", "--hill",
                          "1", "--turn", "20", "--ant", "0", "-o", "repro"},
                         Here);
  // repro reads python.log by its relative name, so it must run in the same folder and after the
  // game that wrote it.
  ASSERT_EQ(Repro.ExitCode, 0) << Repro.All();
  const std::string Script = ReadText(Here / "repro/repro.py");
  // The script must name the module inside the unpacked root, and below, nothing of the build
  // folder.
  EXPECT_NE(Script.find((Prefix() / "lib/python3/dist-packages/zuviran.py").string()),
            std::string::npos);
  EXPECT_EQ(Script.find(ZUVIRAN_BUILD_DIR), std::string::npos);
  const auto Again = Run({"/usr/bin/python3", "repro/repro.py"}, Here);
  EXPECT_EQ(Again.ExitCode, 0) << Again.All();
#endif
}

TEST_F(PackageTest, TheStarterBuildsAgainstTheUnpackedKitAloneAndPlays) {
  const fs::path Cli = Prefix() / "bin/zuviran-cli";
  // The last part of the path becomes the player's name: the files checked below include myant.c,
  // and the build gives myant.so.
  const fs::path Folder = Work / "myant";
  const auto Made = Run({Cli.string(), "new-player", Folder.string()}, Work);
  ASSERT_EQ(Made.ExitCode, 0) << Made.All();
  // Nothing the player's build reads leads back to this source tree or build folder.
  for (const char* File : {"CMakeLists.txt", "README.md", "myant.c"}) {
    const std::string Text = ReadText(Folder / File);
    EXPECT_EQ(Text.find(ZUVIRAN_SOURCE_DIR), std::string::npos) << File;
    EXPECT_EQ(Text.find(ZUVIRAN_BUILD_DIR), std::string::npos) << File;
  }
  // The package registry is turned off because find_package could otherwise find a kit that
  // another build registered for this user. The exported compile commands are read below to see
  // which headers were really used.
  const auto Configured =
      Run({"cmake", "-S", Folder.string(), "-B", (Folder / "build").string(), "-G", "Ninja",
           "-DCMAKE_PREFIX_PATH=" + (Work / "root/usr").string() + ";" + Prefix().string(),
           "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"},
          Folder);
  ASSERT_EQ(Configured.ExitCode, 0) << Configured.All();
  const auto Built = Run({"cmake", "--build", (Folder / "build").string()}, Folder);
  ASSERT_EQ(Built.ExitCode, 0) << Built.All();
  const std::string Commands = ReadText(Folder / "build/compile_commands.json");
  // The spaces on both sides ask for the folder as a whole argument, as it stands after -isystem;
  // a longer path that merely begins the same does not match.
  EXPECT_NE(Commands.find(" " + (Prefix() / "include/zuviran").string() + " "), std::string::npos)
      << Commands;
  EXPECT_EQ(Commands.find(ZUVIRAN_SOURCE_DIR), std::string::npos) << Commands;

  const auto Played = Run({Cli.string(), "play", "--json", "build/myant.so", "walker"}, Folder);
  ASSERT_EQ(Played.ExitCode, 0) << Played.All();
  const auto Doc = nlohmann::json::parse(Played.Output);
  ASSERT_EQ(Doc["standings"].size(), 2u);
  EXPECT_EQ(Doc["standings"][0]["name"], "myant myant");
  // Strictly more: a starter that only equals the walker fails.
  EXPECT_GT(Doc["standings"][0]["food"], Doc["standings"][1]["food"]);
}

TEST_F(PackageTest, TheKitServesPkgConfigAndTheExamples) {
  // Skips the whole test, the CMake build of the examples included.
  if (!HaveProgram("pkg-config")) GTEST_SKIP() << "no pkg-config here";
  TRunOptions Options;
  // Run would unset PKG_CONFIG_PATH, so this call goes to RunProgram with options of its own.
  Options.Setenv = {{"PKG_CONFIG_PATH", (Prefix() / "share/pkgconfig").string()}};
  Options.Unsetenv = {"ZUVIRAN_SOURCE"};
  // --define-prefix works the prefix out from where the .pc file lies, two folders above
  // share/pkgconfig, and not from the prefix written in it, which is not where the kit was
  // unpacked.
  const auto Flags =
      RunProgram({"pkg-config", "--define-prefix", "--cflags", "zuviran-player"}, Options);
  ASSERT_EQ(Flags.ExitCode, 0) << Flags.All();
  const std::string Include = "-I" + (Prefix() / "include/zuviran").string();
  // rfind from position 0 finds the flag only at the very start of the output; whatever follows,
  // such as the line's end, does not matter.
  EXPECT_EQ(Flags.Output.rfind(Include, 0), 0u) << Flags.All();
  // Compiles with the flag just checked and no CMake, straight from the installed example.
  const auto Compiled = RunProgram({"cc", "-shared", "-fPIC", "-fvisibility=hidden", Include,
                                    (Prefix() / "share/doc/zuviran-dev/examples/walker.c").string(),
                                    "-o", (Work / "walker-pc.so").string()});
  EXPECT_EQ(Compiled.ExitCode, 0) << Compiled.All();

  const fs::path Examples = Prefix() / "share/doc/zuviran-dev/examples";
  // Built outside the examples' folder, so the unpacked tree stays as the packages left it.
  const auto Configured =
      Run({"cmake", "-S", Examples.string(), "-B", (Work / "examples").string(), "-G", "Ninja",
           "-DCMAKE_PREFIX_PATH=" + Prefix().string(), "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"},
          Work);
  ASSERT_EQ(Configured.ExitCode, 0) << Configured.All();
  const auto Built = Run({"cmake", "--build", (Work / "examples").string()}, Work);
  ASSERT_EQ(Built.ExitCode, 0) << Built.All();
  for (const char* Player : {"walker.so", "forager.so", "raider.so"})
    EXPECT_TRUE(fs::is_regular_file(Work / "examples" / Player)) << Player;
}

}  // namespace
}  // namespace zv
