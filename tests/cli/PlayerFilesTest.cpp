// Player names on the command line: a bare name is a sample player, whatever the current
// folder holds; a name with a folder or a suffix is a path, made absolute. And
// the folders an installed program finds its samples and its kit in.
#include "cli/PlayerFiles.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "package/InstallLayout.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class PlayerFilesTest : public ::testing::Test {
 protected:
  PlayerFilesTest() {
    fs::create_directories(Root / "usr/bin");
    fs::create_directories(Samples);
    fs::create_directories(Root / "here");
    std::ofstream(Samples / "forager.so") << "";
    std::ofstream(Samples / "walker.so") << "";
    std::ofstream(Root / "here/walker") << "";  // a file of that name in the current folder
    Old = fs::current_path();
    fs::current_path(Root / "here");
  }
  ~PlayerFilesTest() override {
    fs::current_path(Old);
    fs::remove_all(Root);
  }

  fs::path Root = fs::temp_directory_path() / ("zuviran-player-files-" + std::to_string(getpid()));
  fs::path Samples = Root / "usr/lib/zuviran";
  fs::path Old;
};

TEST_F(PlayerFilesTest, ABareNameIsASampleAndAnythingElseAnAbsolutePath) {
  struct Case {
    const char* Given;
    std::string Expected;
  };
  const fs::path Here = fs::current_path();
  const Case Cases[] = {
      {"forager", (Samples / "forager.so").string()},
      {"walker", (Samples / "walker.so").string()},  // a file here of that name is no player
      {"raider", "raider"},  // no such sample: the loader names what was typed
      {"forager.so", (Here / "forager.so").string()},  // a suffix: a path
      {"x.py", (Here / "x.py").string()},              // whatever the suffix
      {"./forager", (Here / "forager").string()},      // a folder: a path
      {"sub/../sub/forager", (Here / "sub/forager").string()},
      {"/abs/walker", "/abs/walker"},
      {"", ""},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Given);
    EXPECT_EQ(ResolvePlayerFile(c.Given, Samples), c.Expected);
  }
}

TEST_F(PlayerFilesTest, AProgramInPrefixBinFindsPrefixLibZuviranElseItsOwnFolder) {
  EXPECT_EQ(SamplePlayersFolder(Root / "usr/bin"), fs::canonical(Samples));
  // A build folder: the samples lie beside the programs.
  EXPECT_EQ(SamplePlayersFolder(Root / "here"), Root / "here");
  // No kit beside either.
  EXPECT_EQ(PlayerKitFolder(Root / "usr/bin"), fs::path());
  fs::create_directories(Root / "usr/share/cmake/ZuviranPlayer");
  std::ofstream(Root / "usr/share/cmake/ZuviranPlayer/ZuviranPlayerConfig.cmake") << "";
  EXPECT_EQ(PlayerKitFolder(Root / "usr/bin"),
            fs::canonical(Root / "usr/share/cmake/ZuviranPlayer"));
  EXPECT_EQ(PythonKitModule(Root / "usr/bin"), fs::path());
  fs::create_directories(Root / "usr/lib/python3/dist-packages");
  std::ofstream(Root / "usr/lib/python3/dist-packages/zuviran.py") << "";
  EXPECT_EQ(PythonKitModule(Root / "usr/bin"),
            fs::canonical(Root / "usr/lib/python3/dist-packages") / "zuviran.py");
}

TEST(InstallLayoutTest, OnlyTheConfiguredFolderCountsAsInstalled) {
  EXPECT_TRUE(IsInstalledProgramFolder(InstalledProgramFolder()));
  EXPECT_TRUE(IsInstalledProgramFolder(InstalledProgramFolder() / "." / ""));
  EXPECT_FALSE(IsInstalledProgramFolder(fs::temp_directory_path()));
  EXPECT_FALSE(IsInstalledProgramFolder(fs::path()));
  // The tests run from the build folder, which is no install folder.
  EXPECT_FALSE(IsInstalledProgramFolder(ExecutableFolder()));
  EXPECT_FALSE(ExecutableFolder().empty());
}

}  // namespace
}  // namespace zv
