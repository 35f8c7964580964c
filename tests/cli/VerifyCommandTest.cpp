// zuviran-cli verify and diff: a game of the sample players plays again alike, a player
// steered by the clock does not and is named, and two logs are compared line by line.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "support/RunProgram.h"
#include "support/TestPlayers.h"
#include "log/GzipFile.h"
#include "sim/GameMeta.h"
#include "meta/MetaHeader.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The string is sized from file_size and filled by one read, and binary mode keeps the "\r\n" line
// ends that the diff test searches for. A missing file makes file_size throw.
std::string ReadFile(const fs::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  std::string Text(static_cast<size_t>(fs::file_size(Path)), '\0');
  File.read(Text.data(), static_cast<std::streamsize>(Text.size()));
  return Text;
}

class VerifyCommandTest : public ::testing::Test {
 protected:
  // Runs after every test, whichever files it made: fs::remove returns false for a missing file
  // instead of throwing, so a test that wrote LogA alone needs nothing special. Seats in the
  // output file names count from 0, as in LogA.log.0.out, while the messages checked below count
  // players from 1.
  ~VerifyCommandTest() override {
    for (const fs::path& p : {LogA, LogB, fs::path(MetaPathFor(LogA.string()))}) fs::remove(p);
    // The sidecar and the players' output files of either game.
    for (const fs::path& p : {LogA, LogB}) {
      fs::remove(MetaPathFor(p.string()));
      for (int Seat = 0; Seat < 4; ++Seat)
        fs::remove(p.string() + "." + std::to_string(Seat) + ".out");
    }
  }

  // Both streams are emptied first, so Out and Err hold the last command's text only. Anything
  // needed from an earlier command has to be copied before the next call.
  int Cli(const std::vector<std::string>& Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }

  // Options replaces the default list as a whole, so a test that passes its own must repeat each
  // setting it cares about. ASSERT_EQ leaves only this helper, not the calling test: after a
  // failed game the test goes on and its later checks fail too.
  void Play(const fs::path& Log, std::vector<std::string> Players,
            std::vector<std::string> Options = {"--size", "21", "--ants", "10", "--turns", "300"}) {
    std::vector<std::string> Args = {"play", "--log", Log.string()};
    Args.insert(Args.end(), Options.begin(), Options.end());
    Args.insert(Args.end(), Players.begin(), Players.end());
    ASSERT_EQ(Cli(Args), 0) << Err.str();
  }

  const std::string Forager = test::PlayerIn("ZUVIRAN_BIN", "forager");
  const std::string Raider = test::PlayerIn("ZUVIRAN_BIN", "raider");
  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  const std::string Clock = test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "clock_reader");
  // The process id keeps test processes running side by side off each other's files. Id must stay
  // declared above LogA and LogB, since members are initialised in order of declaration and both
  // paths are built from it.
  const std::string Id = std::to_string(getpid());
  fs::path LogA = fs::temp_directory_path() / ("zuviran-verify-a-" + Id + ".log");
  fs::path LogB = fs::temp_directory_path() / ("zuviran-verify-b-" + Id + ".log");
  std::ostringstream Out, Err;
};

TEST_F(VerifyCommandTest, EverySamplePlaysAgainAlike) {
  Play(LogA, {Forager, Raider, Walker, Forager});
  EXPECT_EQ(Cli({"verify", LogA.string(), Forager, Raider, Walker, Forager}), 0)
      << Out.str() << Err.str();
  // Only the first line is compared, which leaves the command free to print more below it.
  EXPECT_EQ(Out.str().substr(0, Out.str().find('\n')), "Партия воспроизводится");
  // In this process as well: the log is the same whether the players are isolated or not.
  EXPECT_EQ(Cli({"verify", "--in-process", LogA.string(), Forager, Raider, Walker, Forager}), 0)
      << Out.str();
  // Fewer ants than the limit were ever born in a short game: the log's count still
  // replays it.
  Play(LogA, {Walker, Forager}, {"--size", "11", "--ants", "50", "--turns", "40"});
  EXPECT_EQ(Cli({"verify", LogA.string(), Walker, Forager}), 0) << Out.str();
}

// A game of Python players replays from its sidecar, and diff finds it equal to the game
// of their C twins.
TEST_F(VerifyCommandTest, PythonPlayersPlayAgainAlikeAndAsTheirTwins) {
  const std::string Scripted = test::SamplePythonPlayerPath("forager");
  Play(LogA, {Scripted, Raider, test::SamplePythonPlayerPath("walker")});
  EXPECT_EQ(Cli({"verify", LogA.string()}), 0) << Out.str() << Err.str();
  EXPECT_EQ(Out.str().substr(0, Out.str().find('\n')), "Партия воспроизводится");
  Play(LogB, {Forager, Raider, Walker});
  EXPECT_EQ(Cli({"diff", LogA.string(), LogB.string()}), 0) << Out.str() << Err.str();
}

TEST_F(VerifyCommandTest, APlayerSteeredByTheClockIsNamed) {
  Play(LogA, {Walker, Clock});
  // Exit code 3 means the replay differed from the log; 0 is a match, while 1 and 2 are kept for
  // failures and bad usage, as the cases further down show.
  EXPECT_EQ(Cli({"verify", LogA.string(), Walker, Clock}), 3) << Err.str();
  const std::string Text = Out.str();
  // rfind with position 0 can match only at the very start, so this is a prefix test. The text
  // stops before the turn number, because the clock decides where the games part.
  EXPECT_EQ(Text.rfind("Партия не воспроизводится: Игрок 2 (clock_reader Часы), ход ", 0), 0u)
      << Text;
  // Both sides must show an M line: the clock changes which move is made, not the kind of event.
  EXPECT_NE(Text.find("  в логе:      M "), std::string::npos) << Text;
  EXPECT_NE(Text.find("  при повторе: M "), std::string::npos) << Text;
}

TEST_F(VerifyCommandTest, TheSidecarOfAPlayedGameNamesItsPlayers) {
  Play(LogA, {Walker, Forager, Raider}, {"--size", "13", "--ants", "50", "--turns", "30"});
  ASSERT_TRUE(fs::exists(MetaPathFor(LogA.string())));
  EXPECT_EQ(Cli({"verify", LogA.string()}), 0) << Out.str() << Err.str();
  EXPECT_EQ(Out.str().substr(0, Out.str().find('\n')), "Партия воспроизводится");
  // The ants limit of 50 is the sidecar's: the log alone shows fewer births.
  EXPECT_EQ(Err.str(), "");
}

TEST_F(VerifyCommandTest, PlayersAndSettingsComeFromTheSidecar) {
  Play(LogA, {Walker, Forager}, {"--size", "15", "--ants", "50", "--turns", "30"});
  // Replaces the sidecar that Play wrote. The stream is a temporary, destroyed at the end of the
  // statement, so the file is flushed and closed before verify opens it. The second JSON line
  // checks that records after the header do not disturb reading it.
  std::ofstream(MetaPathFor(LogA.string()), std::ios::binary)
      << R"({"format": 1, "players": [{"file": ")" << Walker << R"(", "name": "w"}, {"file": ")"
      << Forager << R"(", "name": "f"}], "size": 15, "ants": 50, "turns": 30, "map": "x"})"
      << "\n{\"kind\": \"note\", \"turn\": 1}\n";
  EXPECT_EQ(Cli({"verify", LogA.string()}), 0) << Out.str() << Err.str();
  // An option overrides the header: a shorter game differs where the log goes on.
  EXPECT_EQ(Cli({"verify", LogA.string(), "--turns", "20"}), 3);
  // The replay ends after its 20 turns and writes EndGame where the 30-turn log begins turn 21, so
  // that turn is the one named.
  EXPECT_NE(Out.str().find(", ход 21"), std::string::npos) << Out.str();
  EXPECT_NE(Out.str().find("  при повторе: EndGame"), std::string::npos) << Out.str();
}

TEST_F(VerifyCommandTest, AGameStoppedByAnErrorReproducesItsStop) {
  const std::string Code10 = test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "action_code10");
  std::vector<std::string> Args = {"play", "--log", LogA.string(), "--size", "7", Walker, Code10};
  // Play cannot be used here, since it demands exit code 0 and this game ends with 1. The log must
  // still be left on disk, as verify replays it next and counts the same stop as a match.
  ASSERT_EQ(Cli(Args), 1);
  EXPECT_EQ(Cli({"verify", LogA.string(), Walker, Code10}), 0) << Out.str() << Err.str();
  EXPECT_NE(Out.str().find("Повтор остановлен той же ошибкой: "), std::string::npos) << Out.str();
  EXPECT_NE(Out.str().find("Неизвестное действие 10\n"), std::string::npos) << Out.str();
}

TEST_F(VerifyCommandTest, BadUsageAndBadLogs) {
  Play(LogA, {Walker, Forager}, {"--size", "11", "--turns", "20"});
  fs::remove(MetaPathFor(LogA.string()));  // no sidecar to name the players
  const struct {
    std::vector<std::string> Args;
    int Code;
    const char* Message;
  } Cases[] = {
      {{"verify", LogA.string()}, 2, "Не заданы модули игроков"},
      {{"verify", LogA.string(), Walker},
       2,
       "В логе муравейников: 2, а модулей игроков задано: 1."},
      {{"verify", LogA.string(), Walker, "/nonexistent/p.so"},
       2,
       "Не удалось загрузить модуль игрока /nonexistent/p.so."},
      {{"verify", LogA.string(), Walker, Forager, "--size", "1"}, 2, "Размер поля 1"},
      {{"verify", LogA.string(), Walker, Forager, "--call-timeout", "0"},
       2,
       "Время на вызов игрока должно быть не меньше 1 мс."},
      {{"verify", "/nonexistent/game.log", Walker}, 1, "/nonexistent/game.log"},
      {{"diff", LogA.string(), "/nonexistent/game.log"}, 1, "/nonexistent/game.log"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Cli(c.Args), c.Code);
    EXPECT_NE(Err.str().find(c.Message), std::string::npos) << Err.str();
  }
  // A sidecar that is there but cannot be read (here a folder in its place) is said to be
  // unreadable, not to name no players.
  fs::create_directory(MetaPathFor(LogA.string()));
  EXPECT_EQ(Cli({"verify", LogA.string()}), 2);
  EXPECT_NE(Err.str().find("со списком игроков не прочитан"), std::string::npos) << Err.str();
  EXPECT_EQ(Err.str().find("их нет"), std::string::npos) << Err.str();
  fs::remove(MetaPathFor(LogA.string()));
  // A different player in a seat: the set-up already differs, at that player's hill.
  EXPECT_EQ(Cli({"verify", LogA.string(), Walker, Raider}), 3);
  EXPECT_EQ(
      Out.str().rfind("Партия не воспроизводится: Игрок 2 (forager Фуражир), при расстановке.", 0),
      0u)
      << Out.str();
}

TEST_F(VerifyCommandTest, DiffComparesTwoLogsLineByLine) {
  Play(LogA, {Forager, Walker}, {"--size", "11", "--turns", "50"});
  fs::copy_file(LogA, LogB, fs::copy_options::overwrite_existing);
  EXPECT_EQ(Cli({"diff", LogA.string(), LogB.string()}), 0);
  EXPECT_EQ(Out.str().substr(0, Out.str().find('\n')), "Логи совпадают");

  // The first move of the walker's first ant turned round.
  std::string Text = ReadFile(LogA);
  // On a field of size 11 the far corner is 10 10, where the walker, as second player, has its
  // hill.
  const size_t Birth = Text.find("AddAnt 10 10 1\r\n");
  ASSERT_NE(Birth, std::string::npos);
  // Searching from Birth finds the first move of ant 1 after it is born. "M 1 " is four characters
  // long, so the direction letter stands at Move + 4.
  const size_t Move = Text.find("M 1 ", Birth);
  ASSERT_NE(Move, std::string::npos);
  const char Letter = Text[Move + 4];
  // U becomes D and any other letter becomes U, so the new letter always differs and exactly one
  // byte of the log changes.
  Text[Move + 4] = Letter == 'U' ? 'D' : 'U';
  std::ofstream(LogB, std::ios::binary) << Text;
  EXPECT_EQ(Cli({"diff", LogA.string(), LogB.string()}), 3);
  EXPECT_NE(Out.str().find("Логи расходятся: Игрок 2 (walker Бродяга), ход "), std::string::npos)
      << Out.str();
  EXPECT_NE(Out.str().find(", муравей 1.\n"), std::string::npos) << Out.str();
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// A player given by a path relative to where play ran is kept absolute in the sidecar,
// so verify finds it from any folder; bare names are the samples for both commands.
TEST(VerifyFromElsewhereTest, ThePlayersOfTheSidecarAreFoundFromAnyFolder) {
  namespace fs = std::filesystem;
  const fs::path Root =
      fs::temp_directory_path() / ("zuviran-elsewhere-" + std::to_string(getpid()));
  fs::create_directories(Root / "players");
  fs::create_directories(Root / "other");
  fs::copy_file(test::TestPlayerPath("mover"), Root / "players" / "mover.so");
  const std::string Cli = (fs::path(std::getenv("ZUVIRAN_BIN")) / "zuviran-cli").string();
  const std::string Log = (Root / "game.log").string();
  const test::TProgramResult Played = test::RunProgram(
      {Cli, "play", "--size", "11", "--turns", "20", "--log", Log, "players/mover.so", "walker"},
      {Root, {}, {}});
  ASSERT_EQ(Played.ExitCode, 0) << Played.All();
  const std::string Sidecar = ReadTextFile(TGameMeta::FoundFor(Log), true);
  EXPECT_NE(Sidecar.find("\"" + (Root / "players" / "mover.so").string() + "\""), std::string::npos)
      << Sidecar;
  for (const std::vector<std::string>& Players :
       {std::vector<std::string>{}, std::vector<std::string>{"../players/mover.so", "walker"}}) {
    SCOPED_TRACE(Players.empty() ? "the sidecar's players" : "the players given");
    std::vector<std::string> Args = {Cli, "verify", Log};
    Args.insert(Args.end(), Players.begin(), Players.end());
    const test::TProgramResult Verified = test::RunProgram(Args, {Root / "other", {}, {}});
    EXPECT_EQ(Verified.ExitCode, 0) << Verified.All();
  }
  fs::remove_all(Root);
}

}  // namespace
}  // namespace zv
