// The SHA-256 by which a tournament knows its player files: the standard's test vectors,
// a file the same as its bytes, a missing file refused, and a Python player known by
// every .py file of its folder.
#include "tournament/FileHash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/ZuviranException.h"

namespace zv {
namespace {

TEST(FileHashTest, KnownDigestsAndFiles) {
  EXPECT_EQ(Sha256Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A file larger than the read buffer hashes as its bytes do.
  const std::string Bytes(200000, 'z');
  const auto Path = std::filesystem::temp_directory_path() /
                    ("zuviran-hash-" + std::to_string(getpid()) + ".bin");
  std::ofstream(Path, std::ios::binary) << Bytes;
  EXPECT_EQ(Sha256OfFile(Path.string()), Sha256Of(Bytes));
  std::filesystem::remove(Path);
  EXPECT_THROW(Sha256OfFile(Path.string()), EInOutError);
}

// A Python player may import any module of its folder: a change to any of them is a
// change of the player, a change to anything else is not.
TEST(FileHashTest, PythonPlayerIsHashedWithEveryModuleOfItsFolder) {
  const auto Folder =
      std::filesystem::temp_directory_path() / ("zuviran-hash-py-" + std::to_string(getpid()));
  std::filesystem::create_directories(Folder);
  const std::string Player = (Folder / "player.py").string();
  std::ofstream(Player) << "import helper\n";
  std::ofstream(Folder / "helper.py") << "X = 1\n";
  std::ofstream(Folder / "notes.txt") << "a\n";
  const std::string First = Sha256OfPlayer(Player);
  EXPECT_NE(First, Sha256OfFile(Player));
  EXPECT_EQ(Sha256OfPlayer(Player), First);
  std::ofstream(Folder / "notes.txt") << "b\n";
  EXPECT_EQ(Sha256OfPlayer(Player), First);
  std::ofstream(Folder / "helper.py") << "X = 2\n";
  const std::string Second = Sha256OfPlayer(Player);
  EXPECT_NE(Second, First);
  std::ofstream(Folder / "other.py") << "\n";
  EXPECT_NE(Sha256OfPlayer(Player), Second);
  // A library is its own file alone.
  EXPECT_EQ(Sha256OfPlayer((Folder / "notes.txt").string()),
            Sha256OfFile((Folder / "notes.txt").string()));
  std::filesystem::remove_all(Folder);
}

}  // namespace
}  // namespace zv
