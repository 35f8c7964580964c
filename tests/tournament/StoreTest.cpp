// The tournament's store: what is saved is there after reopening, byte for byte, also
// texts that would change a statement built from text.
#include "tournament/Store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/ZuviranException.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(StoreTest, SavedRowsSurviveReopeningVerbatim) {
  const fs::path Dir = fs::temp_directory_path() / ("zuviran-store-" + std::to_string(getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  const std::string Path = (Dir / "tournament.sqlite").string();
  const std::string Hostile = "x'); DROP TABLE games; --\n\"Фуражир\"\t";
  {
    TStore Store(Path);
    EXPECT_FALSE(Store.Option("options").has_value());
    Store.SetOption("options", Hostile);
    Store.SetSchedule({{"0001", "{\"a\":1}"}, {"0002", Hostile}});
    Store.SaveGame({"0001", false, Hostile, "", 1});
    Store.SaveGame({"0002", true, "", "партия не закончилась за 600 с", 2});
    Store.SaveGame({"0002", true, "", "второй раз", 2});  // replaces
    // Write-ahead logging, so that another program may read while the tournament writes.
    EXPECT_TRUE(fs::exists(Dir / "tournament.sqlite-wal"));
    EXPECT_THROW(Store.InTransaction([&] {
      Store.SaveGame({"0003", false, "{}", "", 1});
      throw Exception("отказ");
    }),
                 Exception);
  }
  TStore Store(Path);
  EXPECT_EQ(Store.Option("options"), Hostile);
  ASSERT_EQ(Store.Schedule().size(), 2u);
  EXPECT_EQ(Store.Schedule()[1].second, Hostile);
  const auto Games = Store.Games();
  ASSERT_EQ(Games.size(), 2u);  // the rolled-back row is not there
  EXPECT_EQ(Games.at("0001").Result, Hostile);
  EXPECT_FALSE(Games.at("0001").Failed);
  EXPECT_TRUE(Games.at("0002").Failed);
  EXPECT_EQ(Games.at("0002").Reason, "второй раз");
  fs::remove_all(Dir);
  EXPECT_THROW(TStore("/nonexistent/folder/tournament.sqlite"), Exception);
}

}  // namespace
}  // namespace zv
