// The sidecar's header read tolerantly for a rerun: a sidecar that does not read is said
// and left out, a later format is read as far as its fields are known.
#include "meta/MetaHeader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(MetaHeaderTest, ABadSidecarIsSaidAndLeftOut) {
  const fs::path LogPath =
      fs::temp_directory_path() / ("zuviran-meta-" + std::to_string(getpid()) + ".log");
  std::string Warning;
  EXPECT_FALSE(ReadMetaHeader(LogPath.string(), Warning));
  EXPECT_EQ(Warning, "");
  for (const char* Text : {"not json\n", "[1, 2]\n", "{\"players\": []}\n", ""}) {
    SCOPED_TRACE(Text);
    std::ofstream(MetaPathFor(LogPath.string()), std::ios::binary) << Text;
    EXPECT_FALSE(ReadMetaHeader(LogPath.string(), Warning));
    EXPECT_NE(Warning.find(".meta"), std::string::npos) << Warning;
  }
  std::ofstream(MetaPathFor(LogPath.string()), std::ios::binary) << "{\"format\": 2}\r\n";
  const auto Header = ReadMetaHeader(LogPath.string(), Warning);
  ASSERT_TRUE(Header);
  EXPECT_EQ(Header->Format, 2);
  EXPECT_EQ(Warning, "");
  fs::remove(MetaPathFor(LogPath.string()));
}

}  // namespace
}  // namespace zv
