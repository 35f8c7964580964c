// Loading a game's players by its options, and the stop of a game whose isolated player
// never returns.
#include "host/PlayerLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/HostPool.h"
#include "log/Log.h"
#include "sim/Game.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

// Tells from the dynamic type of a loaded player whether a pool with default options runs players
// in this process. The temporary pool and player both live until the end of the full expression,
// so the cast looks at a live object.
bool PoolLoadsInProcess() {
  return dynamic_cast<TInProcessPlayer*>(
             THostPool(TPlayerOptions{}).Load(test::TestPlayerPath("trivial"), 0).get()) != nullptr;
}

TEST(PlayerLoaderTest, InProcessOptionsLoadIntoThisProcessAndHaveNoSandbox) {
  TPlayerOptions Options;
  Options.Isolated = false;
  TPlayerLoader Loader(Options);
  const auto Player = Loader.Load(test::TestPlayerPath("trivial"), 0);
  EXPECT_NE(dynamic_cast<TInProcessPlayer*>(Player.get()), nullptr);
  EXPECT_TRUE(TPlayerLoader::SandboxGaps(Options).empty());
  // Default options must report the pool's own gaps, so the empty list above comes from switching
  // isolation off.
  EXPECT_EQ(TPlayerLoader::SandboxGaps(TPlayerOptions{}), THostPool::SandboxGaps());
}

TEST(PlayerLoaderTest, ALibraryThatDoesNotLoadIsRefusedInEitherMode) {
  for (const bool Isolated : {false, true}) {
    SCOPED_TRACE(Isolated);
    TPlayerOptions Options;
    Options.Isolated = Isolated;
    TPlayerLoader Loader(Options);
    try {
      Loader.Load("/nonexistent/player.so", 0);
      ADD_FAILURE() << "loaded";
    } catch (const EZuviranException& Error) {
      // rfind from position 0 can match only at the start, so 0 means the message begins with this
      // text; the reason after it is not compared.
      EXPECT_EQ(std::string(Error.what())
                    .rfind("Не удалось загрузить модуль игрока /nonexistent/player.so.", 0),
                0u)
          << Error.what();
    }
  }
}

TEST(PlayerLoaderTest, AGameWithAnIsolatedSleeperStopsAtOnce) {
  if (PoolLoadsInProcess())
    GTEST_SKIP() << "the host pool loads players in this process on this build";
  TLog Log;
  TGame Game(&Log);
  Game.SetOptions(TGameOptions(7, 5, 100, nullptr));
  TPlayerLoader Loader(TPlayerOptions{});
  Game.AddPlayer(Loader.Load(test::TestPlayerPath("sleeper"), 0));
  Game.Start();
  // The interrupt has to come from a second thread, because this one is held inside DoTurn while
  // the player sleeps.
  std::thread Stopper([&] {
    // The first ant is born in the third turn; its call sleeps.
    while (Log.TurnCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Gives the main thread time to get from the logged turn into the sleeping call.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Game.Interrupt();
  });
  const auto Begin = std::chrono::steady_clock::now();
  while (!Game.IsOver() && !Game.Stopped()) Game.DoTurn();
  Stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - Begin, std::chrono::seconds(5));
  EXPECT_TRUE(Game.Abandoned());
  EXPECT_EQ(Game.CurrentTurn(), 2);
  // A call cut short by the interrupt is not held against the player as a fault.
  EXPECT_TRUE(Game.Meta().Faults().empty());
}

}  // namespace
}  // namespace zv
