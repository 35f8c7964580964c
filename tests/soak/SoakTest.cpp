// The largest game end to end, in the long label (tools/test --long, under the sanitizers):
// played by the sample players, saved, loaded, replayed into a mirror to the end and drawn
// by the render command, with the peak memory reported.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "log/Log.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/WorldMirror.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(SoakTest, TheLargestGamePlaysSavesLoadsReplaysAndDraws) {
  const fs::path Dir = fs::temp_directory_path() / ("zuviran-soak-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  const std::string LogFile = (Dir / "game.log").string();
  const std::string Picture = (Dir / "end.png").string();

  TLog Log;
  // Food and Log are handed over by address and declared before Game, so they outlive it.
  TFractalFoodInitializer Food(99);
  TGame Game(&Log);
  Game.SetOptions(TGameOptions(99, 50, 10000, &Food));
  for (const char* Name : {"forager", "raider", "walker", "forager"})
    Game.AddPlayer(std::make_unique<TInProcessPlayer>(test::SamplePlayerPath(Name)));
  Game.Start();
  while (!Game.IsOver()) Game.DoTurn();
  // The players are released once the last turn is done; the game's final state stays readable and
  // is compared with the mirror below.
  Game.FreePlayers();
  // One more than the 10000 turns played, because the log counts turn 0, the state before the
  // first move, as well.
  ASSERT_EQ(Log.TurnCount(), 10001);
  Log.SaveToFile(LogFile);

  TLog Loaded;
  Loaded.LoadFromFile(LogFile);
  // Stops here on a mismatch, since replaying a log with lost events would only give misleading
  // differences further down.
  ASSERT_EQ(Loaded.EventCount(), Log.EventCount());
  EXPECT_EQ(Loaded.TurnCount(), 10001);
  TWorldMirror Mirror;
  // Events build on the state left by those before them, so they are applied in log order. The
  // mirror sees nothing but the loaded file, which makes the comparison below a check of saving
  // and loading too.
  for (int32_t i = 0; i < Loaded.EventCount(); ++i) Loaded.GetEvent(i)->Apply(Mirror);
  ASSERT_NE(Mirror.State(), nullptr);
  EXPECT_EQ(Mirror.CurrentTurn(), 10000);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TPoint Hill = Game.State()->GetHill(i).Position();
    EXPECT_EQ(Mirror.State()->GetCell(Hill).Food(), Game.State()->GetCell(Hill).Food());
  }

#ifdef ZUVIRAN_HAVE_DRAW
  const char* Argv[] = {"zuviran-cli", "render", LogFile.c_str(), "-o", Picture.c_str()};
  std::ostringstream Out, Err;
  EXPECT_EQ(RunCli(5, Argv, Out, Err), 0) << Err.str();
  // Only rules out an empty or stub picture; what it shows is not compared.
  EXPECT_GT(fs::file_size(Picture), 1000u);
#endif

  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  // Linux gives ru_maxrss in kilobytes. It is the peak of the whole process so far, so it covers
  // the game, both logs, the mirror and the drawing.
  const long PeakMb = Usage.ru_maxrss / 1024;
  std::printf("soak: %d events, %lld bytes of log, peak resident memory %ld MB\n", Log.EventCount(),
              static_cast<long long>(fs::file_size(LogFile)), PeakMb);
  RecordProperty("peak_rss_mb", static_cast<int>(PeakMb));
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace zv
