// What in-process players print goes to their file, capped, and the runner's own output
// comes back afterwards.
#include "cli/OutputRedirect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << File.rdbuf();
  return Bytes.str();
}

class OutputRedirectTest : public ::testing::Test {
 protected:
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
    for (int i = 0; i < 40; ++i)
      ASSERT_EQ(::write(1, Chunk.data(), Chunk.size()), ssize_t(Chunk.size()));
  }
  const std::string Text = Read(Path);
  ASSERT_GT(Text.size(), TOutputRedirect::kOutputCap);
  EXPECT_EQ(Text.find_first_not_of('x'), TOutputRedirect::kOutputCap);
  EXPECT_EQ(Text.substr(TOutputRedirect::kOutputCap), kOutputCutNote);
}

TEST_F(OutputRedirectTest, NothingPrintedLeavesNoFile) {
  { TOutputRedirect Redirect(Path.string()); }
  EXPECT_FALSE(fs::exists(Path));
  EXPECT_THROW(TOutputRedirect("/nonexistent-folder/x.out"), std::exception);
}

}  // namespace
}  // namespace zv
