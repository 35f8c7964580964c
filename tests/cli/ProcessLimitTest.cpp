// zuviran-cli play on a machine at its limit of processes and threads (a container's
// pids limit, a cluster job's, `ulimit -u`): every thread or process it needs either
// has a way round or the game fails before it begins, saying why; nothing aborts, a
// game played is never lost, and the players' output file holds the players' output.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/Log.h"
#include "sim/GameMap.h"
#include "sim/GameState.h"
#include "sim/WorldMirror.h"
#include "support/RunProgram.h"
#include "support/SpareUser.h"
#include "support/TestFolder.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The hill (name, food) pairs of the standings play printed, in either form (the table
// with or without its column of failed calls).
std::vector<std::pair<std::string, int>> PrintedStandings(const std::string& Out, bool Json) {
  std::vector<std::pair<std::string, int>> Result;
  if (Json) {
    const auto Doc = nlohmann::json::parse(Out, nullptr, false);
    if (!Doc.is_object() || !Doc.contains("standings")) return Result;
    for (const auto& Line : Doc["standings"])
      Result.emplace_back(Line.at("name").get<std::string>(), Line.at("food").get<int>());
  } else {
    static const std::regex Row(R"(^\d+\s+(\d+)\s+(?:\d+\s+)?(.+)$)");
    std::istringstream Lines(Out);
    std::smatch Match;
    for (std::string Line; std::getline(Lines, Line);)
      if (std::regex_match(Line, Match, Row)) Result.emplace_back(Match[2], std::stoi(Match[1]));
  }
  std::sort(Result.begin(), Result.end());
  return Result;
}

// The same pairs from the log itself, replayed into a mirror.
std::vector<std::pair<std::string, int>> LoggedStandings(const TLog& Log) {
  TWorldMirror Mirror;
  for (int32_t i = 0; i < Log.EventCount(); ++i) Log.GetEvent(i)->Apply(Mirror);
  std::vector<std::pair<std::string, int>> Result;
  const TGameState* State = Mirror.State();
  if (State == nullptr) return Result;
  const auto Scores = State->CalcScores();
  for (int32_t i = 0; i < Scores->HillCount(); ++i)
    Result.emplace_back(Scores->GetHill(i)->Name(), Scores->GetFood(i));
  std::sort(Result.begin(), Result.end());
  return Result;
}

class ProcessLimitTest : public TTestFolder {
 protected:
  ProcessLimitTest() : TTestFolder("zuviran-limit-") {}

  void SetUp() override {
    TTestFolder::SetUp();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own threads count against the limit";
#endif
    if (geteuid() != 0)
      GTEST_SKIP() << "switching to a spare user id, whose processes the limit counts, needs root";
    test::TRunOptions AsSpare;
    AsSpare.Uid = test::SpareUid();
    const test::TProgramResult Version = test::RunProgram({Cli, "--version"}, AsSpare);
    if (Version.ExitCode == test::kCouldNotSwitchUser)
      GTEST_SKIP() << "cannot switch to user id " << AsSpare.Uid;
    if (Version.ExitCode != 0)
      GTEST_SKIP() << "user id " << AsSpare.Uid << " cannot run " << Cli
                   << " (is the build tree readable by everyone?): " << Version.All();
  }

  // The options to run a program as a spare user id under Limit, in a folder of that
  // user's own (Folder).
  test::TRunOptions AsSpareUser(rlim_t Limit) {
    test::TRunOptions Options;
    Options.Uid = test::SpareUid();
    Options.ProcessLimit = Limit;
    Options.Folder = PathOf(std::to_string(Options.Uid));
    std::filesystem::create_directories(Options.Folder);
    const auto Id = static_cast<uid_t>(Options.Uid);
    EXPECT_EQ(chown(Options.Folder.c_str(), Id, static_cast<gid_t>(Id)), 0);
    return Options;
  }

  const std::string Cli = std::string(ZUVIRAN_BIN_DIR) + "/zuviran-cli";
};

TEST_F(ProcessLimitTest, PlayFallsBackOrFailsBeforeTheGameSayingWhy) {
  const std::string Prints = test::TestPlayerPath("prints");
  const std::string Walker = test::SamplePlayerPath("walker");
  const std::string EndsThread = test::TestPlayerPath("ends_thread");
  const std::string PythonPrints = test::TestPythonPlayerPath("py_prints");

  // Limit counts the player's own process: 1 lets it start nothing; an isolated game of
  // two libraries needs one probe of the sandbox, two hosts and the game's thread.
  struct Case {
    const char* Name;
    std::vector<std::string> Players;
    bool InProcess;
    rlim_t Limit;
    int Exit;
    // On stderr, and in the JSON error when the exit is not 0; nullptr: nothing asked.
    const char* Message;
  };
  const char* const PlayerEnded = "Игрок 1 (ends_thread Выход), ход 3, муравей 0";
  // clang-format off
  const Case Cases[] = {
      {"in-process, no thread", {Prints, Walker}, true, 1, 0,
       "Не удалось запустить поток для вывода игроков"},
      {"in-process, no game thread", {Prints, Walker}, true, 2, 0,
       "Не удалось запустить поток игры"},
      {"in-process, threads enough", {Prints, Walker}, true, 3, 0, nullptr},
      {"isolated, no host", {Prints, Walker}, false, 1, 1, "это ограничение машины"},
      {"isolated, one host", {Prints, Walker}, false, 2, 1, "это ограничение машины"},
      {"isolated, no game thread", {Prints, Walker}, false, 3, 0,
       "Не удалось запустить поток игры"},
      {"isolated, processes enough", {Prints, Walker}, false, 4, 0, nullptr},
      {"in-process, a player ends the only thread", {EndsThread, Walker}, true, 1, 1,
       PlayerEnded},
      {"in-process, a player ends the calling thread", {EndsThread, Walker}, true, 2, 1,
       PlayerEnded},
      // A Python player always has a host of its own, the Python host program.
      {"a Python player, no host", {PythonPrints, Walker}, false, 1, 1, "это ограничение машины"},
      {"a Python player, processes enough", {PythonPrints, Walker}, false, 4, 0, nullptr},
  };
  // clang-format on
  for (const Case& c : Cases) {
    for (const bool Json : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + ", limit " + std::to_string(c.Limit) +
                   (Json ? ", --json" : ""));
      const test::TRunOptions Options = AsSpareUser(c.Limit);
      const fs::path LogFile = Options.Folder / "game.log";
      std::vector<std::string> Args = {Cli, "play",    "--size", "11",    "--ants",
                                       "3", "--turns", "30",     "--log", LogFile.string()};
      if (c.InProcess) Args.push_back("--in-process");
      if (Json) Args.push_back("--json");
      Args.insert(Args.end(), c.Players.begin(), c.Players.end());
      const test::TProgramResult Run = test::RunProgram(Args, Options);

      EXPECT_EQ(Run.ExitCode, c.Exit) << Run.All();
      EXPECT_EQ(Run.Errors.find("terminate called"), std::string::npos) << Run.Errors;
      if (c.Message != nullptr) {
        EXPECT_NE(Run.Errors.find(c.Message), std::string::npos) << Run.Errors;
      }
      if (Json) {
        const auto Doc = nlohmann::json::parse(Run.Output, nullptr, false);
        EXPECT_FALSE(Doc.is_discarded()) << Run.Output;
        if (c.Exit != 0 && !Doc.is_discarded()) {
          EXPECT_EQ(Doc.value("exit", -1), c.Exit) << Run.Output;
          EXPECT_NE(Doc.value("error", std::string()).find(c.Message), std::string::npos)
              << Run.Output;
        }
      } else if (c.Exit != 0) {
        EXPECT_EQ(Run.Output, "");
      }

      // A game that failed to begin leaves no log; one that played leaves its log, and
      // standings printed agree with it.
      const bool Begun = c.Exit == 0 || c.Players[0] == EndsThread;
      EXPECT_EQ(fs::exists(LogFile), Begun);
      if (Begun && fs::exists(LogFile)) {
        TLog Saved;
        EXPECT_NO_THROW(Saved.LoadFromFile(LogFile.string()));
        // All 30 turns, or the two before the one in which the player ended the thread.
        EXPECT_EQ(Saved.TurnCount(), c.Exit == 0 ? 31 : 2);
        if (c.Exit == 0) {
          EXPECT_EQ(PrintedStandings(Run.Output, Json), LoggedStandings(Saved)) << Run.Output;
          EXPECT_EQ(PrintedStandings(Run.Output, Json).size(), 2u) << Run.Output;
        }
      }

      // The players' output files hold the players' lines, all of them, and no word of ours.
      for (int Seat = 0; Seat < 2; ++Seat) {
        const fs::path Out = LogFile.string() + "." + std::to_string(Seat) + ".out";
        std::ifstream File(Out, std::ios::binary);
        std::string Line;
        while (std::getline(File, Line))
          EXPECT_EQ(Line.rfind("prints:", 0), 0u) << Out << ": " << Line;
      }
      if (c.Exit == 0) {
        std::ifstream First(LogFile.string() + ".0.out", std::ios::binary);
        const std::string Text((std::istreambuf_iterator<char>(First)), {});
        EXPECT_NE(Text.find("prints: action on stderr"), std::string::npos);
      }
    }
  }
}

TEST_F(ProcessLimitTest, ASignalStopsAGamePlayedOnTheCallingThread) {
  // No thread at all: the players' output goes straight to its file, the game plays on
  // the one thread there is, and SIGINT still stops it between two ant steps.
  const test::TRunOptions Options = AsSpareUser(1);
  const fs::path LogFile = Options.Folder / "game.log";
  test::TStartedProgram Play =
      test::StartProgram({Cli, "play", "--in-process", "--size", "11", "--turns", "10000", "--log",
                          LogFile.string(), test::TestPlayerPath("slow")},
                         Options);
  ASSERT_GT(Play.Pid, 0);
  // The output file is made once the signal no longer ends the process.
  const fs::path Output = LogFile.string() + ".0.out";
  for (int i = 0; i < 3000 && !fs::exists(Output); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(Play.Pid, SIGINT);
  const test::TProgramResult Run = test::WaitForProgram(Play);

  EXPECT_EQ(Run.ExitCode, 130) << Run.All();
  EXPECT_NE(Run.Errors.find("Не удалось запустить поток игры"), std::string::npos) << Run.Errors;
  EXPECT_NE(Run.Errors.find("прервана сигналом SIGINT"), std::string::npos) << Run.Errors;
  TLog Saved;
  ASSERT_NO_THROW(Saved.LoadFromFile(LogFile.string()));
  EXPECT_LT(Saved.TurnCount(), 10001);
  EXPECT_EQ(PrintedStandings(Run.Output, false), LoggedStandings(Saved)) << Run.Output;
  EXPECT_EQ(PrintedStandings(Run.Output, false).size(), 1u) << Run.Output;
}

TEST_F(ProcessLimitTest, CommandsWhoseHostsCannotStartBlameTheMachineNotThePlayer) {
  const std::string Forager = test::SamplePlayerPath("forager");
  const std::string Walker = test::SamplePlayerPath("walker");
  const test::TRunOptions Unlimited = AsSpareUser(0);
  const std::string Log = (Unlimited.Folder / "game.log").string();
  ASSERT_EQ(test::RunProgram({Cli, "play", "--in-process", "--size", "11", "--ants", "3", "--turns",
                              "20", "--log", Log, Forager, Walker},
                             Unlimited)
                .ExitCode,
            0);
  const std::vector<std::string> Commands[] = {
      {"check", "--turns", "20", Forager},
      {"verify", Log, Forager, Walker},
  };
  for (const std::vector<std::string>& Command : Commands) {
    SCOPED_TRACE(Command[0]);
    std::vector<std::string> Args = {Cli};
    Args.insert(Args.end(), Command.begin(), Command.end());
    const test::TProgramResult Run = test::RunProgram(Args, AsSpareUser(1));
    EXPECT_EQ(Run.ExitCode, 1) << Run.All();
    EXPECT_NE(Run.Errors.find("это ограничение машины, а не ошибка игрока"), std::string::npos)
        << Run.All();
    // Nothing is told as the player's failure.
    EXPECT_EQ(Run.All().find("Не удалось загрузить модуль игрока"), std::string::npos);
    EXPECT_EQ(Run.Output.find("нет"), std::string::npos) << Run.Output;
  }
}

TEST_F(ProcessLimitTest, ATournamentPlaysAsManyGamesAtOnceAsTheMachineLets) {
  struct Case {
    rlim_t Limit;
    const char* Played;  // the tournament's count of its games
    const char* Message;
  };
  const Case Cases[] = {
      // The runner alone: no game can start, and each one says why.
      {1, "Сыграно партий: 0, не удалось: 3", "процесс партии не запустился: исчерпан предел"},
      // One game at a time, the others waiting for its place.
      {2, "Сыграно партий: 3, не удалось: 0", "Число партий одновременно снижено"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE("limit " + std::to_string(c.Limit));
    const test::TRunOptions Options = AsSpareUser(c.Limit);
    const test::TProgramResult Run =
        test::RunProgram({Cli, "tournament", "--size", "11", "--ants", "3", "--turns", "20",
                          "--jobs", "4", "--in-process", "--out", (Options.Folder / "t").string(),
                          test::SamplePlayerPath("forager"), test::SamplePlayerPath("walker"),
                          test::SamplePlayerPath("raider")},
                         Options);
    EXPECT_NE(Run.Output.find(c.Played), std::string::npos) << Run.All();
    EXPECT_NE(Run.Errors.find(c.Message), std::string::npos) << Run.Errors;
    EXPECT_EQ(Run.Errors.find("terminate called"), std::string::npos) << Run.Errors;
  }
}

TEST_F(ProcessLimitTest, AnAnimationIsDrawnWithoutThreadsAlike) {
  const test::TRunOptions Unlimited = AsSpareUser(0);
  const fs::path Log = Unlimited.Folder / "game.log";
  ASSERT_EQ(test::RunProgram({Cli, "play", "--in-process", "--size", "11", "--ants", "3", "--turns",
                              "30", "--log", Log.string(), test::SamplePlayerPath("forager"),
                              test::SamplePlayerPath("walker")},
                             Unlimited)
                .ExitCode,
            0);
  const auto Gif = [&](const test::TRunOptions& Options, const std::string& Name) {
    const fs::path Path = Options.Folder / Name;
    const test::TProgramResult Run = test::RunProgram(
        {Cli, "render", Log.string(), "--gif", Path.string(), "--every", "2"}, Options);
    EXPECT_EQ(Run.ExitCode, 0) << Run.All();
    EXPECT_EQ(Run.Errors.find("terminate called"), std::string::npos) << Run.Errors;
    std::ifstream File(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(File)), {});
  };
  const std::string Reference = Gif(Unlimited, "free.gif");
  ASSERT_FALSE(Reference.empty());
  // 1: no thread at all; 2 and 3: some of the steps' threads, not the compressing ones.
  for (const rlim_t Limit : {rlim_t{1}, rlim_t{2}, rlim_t{3}}) {
    SCOPED_TRACE("limit " + std::to_string(Limit));
    EXPECT_TRUE(Gif(AsSpareUser(Limit), "limited.gif") == Reference);
  }
}

}  // namespace
}  // namespace zv
