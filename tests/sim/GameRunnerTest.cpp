// The game runner: a game stopped by its player's error, also by a player that ends the
// game's thread, is saved up to there with the stop in its sidecar, and never beside the
// sidecar of an older log.
#include "sim/GameRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "log/Log.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/GameMeta.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(GameRunnerTest, AGameStoppedByItsPlayerIsSavedWithTheStop) {
  struct Case {
    const char* Player;
    bool EndsThread;    // the player calls pthread_exit: the game runs on a thread of its own
    const char* Error;  // the stop, as the runner reports it and the sidecar records it
  };
  const Case Cases[] = {
      {"action_code10", false,
       "Игрок 1 (action_code10 Код 10), ход 3, муравей 0: Неизвестное действие 10"},
      {"ends_thread", true,
       "Игрок 1 (ends_thread Выход), ход 3, муравей 0: модуль игрока завершил поток игры "
       "(pthread_exit)"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Player);
    const fs::path Folder = fs::path(testing::TempDir()) /
                            ("zuviran-runner-" + std::to_string(::getpid()) + "-" + c.Player);
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    const std::string LogPath = (Folder / "game.log").string();
    // An older game's sidecar, which must not pass for the new game's.
    std::ofstream(TGameMeta::PathFor(LogPath)) << "old\n";

    TLog Log;
    TGameMeta Meta;
    TGame Game(&Log, &Meta);
    TFractalFoodInitializer Food(5);
    Game.SetOptions(TGameOptions(5, 1, 10, &Food));
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(test::TestPlayerPath(c.Player)));
    // Looked at between turns: a game cut off before it is saved leaves no old sidecar.
    bool OldSidecarThere = false;
    TGameRunner Runner(Game, {LogPath, 0, [&] {
                                OldSidecarThere |= fs::exists(TGameMeta::PathFor(LogPath));
                                return false;
                              }});
    bool SavedWhileUnwinding = false;
    if (c.EndsThread) {
      // The unwinding ends the thread whatever it meets: the log is saved on its way.
      std::thread([&] {
        Runner.Play([&] {
          Runner.Save();
          SavedWhileUnwinding = true;
        });
      }).join();
      EXPECT_TRUE(SavedWhileUnwinding);
      EXPECT_EQ(Runner.Outcome().UnwindError, c.Error);
    } else {
      Runner.Play();
      EXPECT_EQ(Runner.Outcome().UnwindError, "");
      Runner.Save();
    }
    EXPECT_EQ(Runner.Outcome().Error, c.Error);
    EXPECT_FALSE(Runner.Outcome().Stopped);

    EXPECT_FALSE(OldSidecarThere);
    ASSERT_TRUE(fs::exists(TGameMeta::SavedPathFor(LogPath)));
    TLog Saved;
    Saved.LoadFromFile(LogPath);
    EXPECT_EQ(Saved.TurnCount(), 2);  // the turn the player stopped has no end
    const std::string Text = Meta.ToText();
    EXPECT_NE(Text.find("\"stop\""), std::string::npos) << Text;
    EXPECT_NE(Text.find(c.Error), std::string::npos) << Text;
    fs::remove_all(Folder);
  }
}

}  // namespace
}  // namespace zv
