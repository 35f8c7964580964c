// What in-process players print goes to their file, capped, and the runner's own output
// comes back afterwards.
#include "cli/OutputRedirect.h"
#include "sim/PlayerOutput.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "support/SpareUser.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, not as an error, so the cases check the size
// before they cut the text.
std::string Read(const fs::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << File.rdbuf();
  return Bytes.str();
}

class OutputRedirectTest : public ::testing::Test {
 protected:
  // The process id in the name keeps parallel runs apart, but the cases of one process share the
  // path, so each must leave it free.
  ~OutputRedirectTest() override { fs::remove(Path); }
  fs::path Path = fs::temp_directory_path() / ("zuviran-out-" + std::to_string(getpid()) + ".out");
};

TEST_F(OutputRedirectTest, EveryStreamGoesToTheFileAndComesBack) {
  {
    TOutputRedirect Redirect(Path.string());
    std::printf("printf ");
    std::fprintf(stderr, "stderr ");
    std::cout << "cout ";
    ASSERT_EQ(::write(1, "fd1 ", 4), 4);
    ASSERT_EQ(::write(2, "fd2", 3), 3);
  }
  // Buffered streams reach the file when they are flushed, so only the pieces count.
  const std::string Text = Read(Path);
  // 26 bytes in whatever order: nothing was lost or written twice.
  EXPECT_EQ(Text.size(), std::string("printf stderr cout fd1 fd2").size()) << Text;
  for (const char* Piece : {"printf ", "stderr ", "cout ", "fd1 ", "fd2"})
    EXPECT_NE(Text.find(Piece), std::string::npos) << Piece;
  // Descriptor 1 is the test's own again: a pipe of ours would have no reader now.
  EXPECT_EQ(::write(1, "", 0), 0);
}

TEST_F(OutputRedirectTest, TheFileKeepsOneMebibyteAndSaysTheRestWasCut) {
  const std::string Chunk(64 * 1024, 'x');
  {
    TOutputRedirect Redirect(Path.string());
    // 40 chunks of 64 KiB are 2.5 MiB. Each write must succeed in full even past the cap, so the
    // printing code never sees the cut.
    for (int i = 0; i < 40; ++i)
      ASSERT_EQ(::write(1, Chunk.data(), Chunk.size()), ssize_t(Chunk.size()));
  }
  const std::string Text = Read(Path);
  ASSERT_GT(Text.size(), TOutputRedirect::kOutputCap);
  // The first byte that is not an x marks where the kept output ends and the note begins.
  EXPECT_EQ(Text.find_first_not_of('x'), TOutputRedirect::kOutputCap);
  EXPECT_EQ(Text.substr(TOutputRedirect::kOutputCap), kOutputCutNote);
}

TEST_F(OutputRedirectTest, WithoutAThreadToDrainItTheFileIsWrittenAndCutAlike) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own threads count against the limit";
#endif
  if (geteuid() != 0)
    GTEST_SKIP() << "switching to a spare user id, whose threads the limit counts, needs root";
  // A folder of the spare user's, where it runs alone under a limit of one thread.
  const auto Uid = static_cast<uid_t>(test::SpareUid());
  const fs::path Folder = Path.string() + ".d";
  fs::create_directories(Folder);
  // The child creates its file here after it has given up root.
  ASSERT_EQ(chown(Folder.c_str(), Uid, Uid), 0);
  const fs::path File = Folder / "players.out";
  const pid_t Child = fork();
  if (Child == 0) {
    const rlimit One{1, 1};
    // The groups go first, because after setuid the process may no longer change them. The limit
    // of one is used up by the child itself, so starting a thread fails; root would not be held to
    // it.
    if (setgroups(0, nullptr) != 0 || setgid(Uid) != 0 || setuid(Uid) != 0 ||
        setrlimit(RLIMIT_NPROC, &One) != 0)
      _exit(3);
    const std::string Chunk(64 * 1024, 'x');
    bool Direct = false;
    {
      TOutputRedirect Redirect(File.string());
      // A note from the redirect is taken as the sign that it runs without its thread.
      Direct = !Redirect.Note().empty();
      for (int i = 0; i < 40; ++i)
        if (::write(1, Chunk.data(), Chunk.size()) != ssize_t(Chunk.size())) _exit(4);
    }
    // _exit runs no destructors, so the redirect has to end with the block above. It also keeps
    // the child out of the parent's test framework and fixture clean-up.
    _exit(Direct ? 0 : 5);
  }
  int Status = -1;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  if (WEXITSTATUS(Status) == 3) GTEST_SKIP() << "cannot switch to user id " << Uid;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "5: a thread drained the pipe after all";
  const std::string Text = Read(File);
  ASSERT_GT(Text.size(), TOutputRedirect::kOutputCap);
  EXPECT_EQ(Text.find_first_not_of('x'), TOutputRedirect::kOutputCap);
  EXPECT_EQ(Text.substr(TOutputRedirect::kOutputCap), kOutputCutNote);
  fs::remove_all(Folder);
}

TEST_F(OutputRedirectTest, NothingPrintedLeavesNoFile) {
  { TOutputRedirect Redirect(Path.string()); }
  EXPECT_FALSE(fs::exists(Path));
  // A file that cannot be created is reported by the constructor itself.
  EXPECT_THROW(TOutputRedirect("/nonexistent-folder/x.out"), std::exception);
}

}  // namespace
}  // namespace zv
