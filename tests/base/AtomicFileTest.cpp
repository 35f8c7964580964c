// Whole files replaced only once complete: the file a symbolic link names is replaced and
// the link kept, a replaced file keeps its access, a save given up leaves nothing.
#include "base/AtomicFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/ZuviranException.h"
#include "support/TestFolder.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Works in a folder of its own from TTestFolder, so the tests can compare the folder's whole
// contents and not only the file they saved.
class AtomicFileTest : public TTestFolder {
 protected:
  AtomicFileTest() : TTestFolder("zuviran-atomic-") {}

  // A set, because directory_iterator promises no order; a temporary file left behind shows up as
  // an extra name.
  std::set<std::string> Names() const {
    std::set<std::string> Result;
    for (const auto& Entry : fs::directory_iterator(Dir_))
      Result.insert(Entry.path().filename().string());
    return Result;
  }
};

TEST_F(AtomicFileTest, ReplacesTheFileALinkNamesAndKeepsItsAccess) {
  const std::string Target = Write("real.png", "old");
  ::chmod(Target.c_str(), 0600);
  fs::create_symlink(Target, PathOf("link.png"));
  WriteFileAtomically(PathOf("link.png"), "new");
  EXPECT_TRUE(fs::is_symlink(PathOf("link.png")));
  EXPECT_EQ(Read(Target), "new");
  // Mode 0600 is narrower than a new file gets under the usual umask, so a replacement that did
  // not carry the access over would show here.
  EXPECT_EQ(fs::status(Target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Names(), (std::set<std::string>{"link.png", "real.png"}));
}

TEST_F(AtomicFileTest, ASaveNotCommittedLeavesTheOldFileAndNothingBesideIt) {
  const std::string Path = Write("page.html", "old");
  {
    // Nothing in this block completes the save, so the end of the scope has to give it up and
    // remove the temporary file.
    TAtomicFile File(Path);
    EXPECT_NE(File.WritePath(), Path);
    // Write takes a bare name in the test's folder, so this reaches the temporary file only while
    // that lies beside the target.
    Write(fs::path(File.WritePath()).filename().string(), "half of the new");
  }
  EXPECT_EQ(Read(Path), "old");
  EXPECT_EQ(Names(), std::set<std::string>{"page.html"});
  try {
    WriteFileAtomically(PathOf("no/page.html"), "x", "файл страницы");
    ADD_FAILURE() << "a file in a missing folder was written";
  } catch (const EInOutError& e) {
    // rfind from position 0 compared with 0 is a prefix check: the system's reason after the colon
    // is left open.
    EXPECT_EQ(e.Message().rfind(
                  "Не удалось записать файл страницы \"" + PathOf("no/page.html") + "\": ", 0),
              0u)
        << e.Message();
  }
}

}  // namespace
}  // namespace zv
