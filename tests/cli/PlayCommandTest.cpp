// zuviran-cli play: a game on the engine with its log written and its standings printed,
// and the refusals of bad options and players.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "log/Log.h"
#include "meta/GameMetaReader.h"
#include "sim/PlayerOutput.h"
#include "support/RunProgram.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ZUVIRAN_UNDER_SANITIZER = true;
#else
constexpr bool ZUVIRAN_UNDER_SANITIZER = false;
#endif

class PlayCommandTest : public ::testing::Test {
 protected:
  ~PlayCommandTest() override {
    fs::remove(LogFile);
    fs::remove(LogFile.string() + ".meta");
    fs::remove(LogFile.string() + ".meta.gz");
    for (int Seat = 0; Seat < 4; ++Seat)
      fs::remove(LogFile.string() + "." + std::to_string(Seat) + ".out");
  }

  int Play(std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"zuviran-cli", "play", "--log", LogFile.string()});
    std::vector<const char*> Argv;
    for (const std::string& a : Args) Argv.push_back(a.c_str());
    Out.str("");
    Err.str("");
    return RunCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err);
  }

  fs::path LogFile =
      fs::temp_directory_path() / ("zuviran-play-" + std::to_string(getpid()) + ".log");
  std::ostringstream Out, Err;
};

TEST_F(PlayCommandTest, PlaysWritesTheLogAndPrintsTheStandings) {
  const std::string Forager = test::PlayerIn("ZUVIRAN_BIN", "forager");
  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  ASSERT_EQ(Play({"--size", "11", "--ants", "5", "--turns", "60", "--json", Walker, Forager}), 0)
      << Err.str();
  const auto Doc = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Doc["turns"], 60);
  ASSERT_EQ(Doc["standings"].size(), 2u);
  EXPECT_EQ(Doc["standings"][0]["hill"], 1);  // the forager
  EXPECT_EQ(Doc["standings"][0]["place"], 1);
  EXPECT_EQ(Doc["standings"][0]["name"], "forager Фуражир");
  EXPECT_GT(Doc["standings"][0]["food"], Doc["standings"][1]["food"]);
  TLog Saved;
  Saved.LoadFromFile(LogFile.string());
  EXPECT_EQ(Saved.TurnCount(), 61);

  // The table form names the same standings.
  ASSERT_EQ(Play({"--size", "11", "--ants", "5", "--turns", "60", Walker, Forager}), 0);
  EXPECT_NE(Out.str().find("Сыграно ходов: 60"), std::string::npos) << Out.str();
  EXPECT_NE(Out.str().find("forager Фуражир"), std::string::npos);
}

TEST_F(PlayCommandTest, BadOptionsAndPlayersExitWithTwo) {
  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"--size", "30"}, "Размер игрового поля должен быть нечётным."},
      {{"--size", "101"}, "Размер игрового поля должен быть от 3 до 99."},
      {{"--ants", "0"}, "Муравьёв в муравейнике должно быть от 1 до 50."},
      {{"--turns", "10001"}, "Продолжительность игры должна быть от 1 до 10000."},
      {{Walker, Walker, Walker, Walker, Walker}, "Игроков не может быть более четырёх."},
      {{"--size", "x"}, "Ошибка в командной строке"},
      {{"/nonexistent/player.so"}, "Не удалось загрузить модуль игрока /nonexistent/player.so."},
      {{test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "no_action")}, "Не найдена функция GetAction."},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Play(c.Args), 2);
    EXPECT_NE(Err.str().find(c.Message), std::string::npos) << Err.str();
    EXPECT_TRUE(Out.str().empty());
  }
}

volatile sig_atomic_t Traps = 0;

TEST_F(PlayCommandTest, BreakRaisesOneTrapInProcessAndIsRefusedOtherwise) {
  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  // A debugger would stop at the trap; this handler counts it instead.
  struct sigaction Action {
  }, Old{};
  Action.sa_handler = [](int) { Traps = Traps + 1; };
  sigemptyset(&Action.sa_mask);
  ASSERT_EQ(sigaction(SIGTRAP, &Action, &Old), 0);
  struct TCase {
    std::vector<std::string> Args;
    int Traps;
  };
  const TCase Cases[] = {
      {{"--break", "5:1"}, 1},  // ant 1 acts in turn 5
      {{"--break", "3"}, 1},    // the first call of turn 3
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Args[1]);
    Traps = 0;
    std::vector<std::string> Args = {"--in-process", "--turns", "8", "--size", "9"};
    Args.insert(Args.end(), c.Args.begin(), c.Args.end());
    Args.push_back(Walker);
    EXPECT_EQ(Play(Args), 0) << Err.str();
    EXPECT_EQ(Traps, c.Traps);
  }
  sigaction(SIGTRAP, &Old, nullptr);
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Refused[] = {
      {{"--break", "3", Walker}, "--break работает только вместе с --in-process"},
      {{"--in-process", "--turns", "8", "--break", "9", Walker}, "--break ждёт ХОД"},
      {{"--in-process", "--break", "0", Walker}, "--break ждёт ХОД"},
      {{"--in-process", "--break", "3:x", Walker}, "--break ждёт ХОД"},
      // A break no call can reach would never stop: nobody is born yet in turn 1, and
      // by turn 5 one hill has borne ants 0 and 1 only.
      {{"--in-process", "--break", "1", Walker}, "--break 1: в ходе 1 ещё нет ни одного муравья."},
      {{"--in-process", "--break", "5:99", Walker},
       "--break 5:99: в ходе 5 есть только муравьи с номерами от 0 до 1."},
  };
  for (const auto& c : Refused) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Play(c.Args), 2);
    EXPECT_NE(Err.str().find(c.Message), std::string::npos) << Err.str();
  }
}

// What the shell command Command prints (its stderr too, where it says 2>&1).
std::string ShellOutput(const std::string& Command) {
  std::string Output;
  if (FILE* Pipe = popen(Command.c_str(), "r")) {
    char Buffer[4096];
    size_t n;
    while ((n = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Output.append(Buffer, n);
    pclose(Pipe);
  }
  return Output;
}

// The player guide's commands: gdb stops at the trap inside the engine's step, and a
// breakpoint on GetAction then stops inside the player's call for that ant.
TEST_F(PlayCommandTest, UnderGdbBreakStopsRightBeforeThePlayersCall) {
  if (std::system("command -v gdb >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdb is not installed";
  const std::string Cli = (fs::path(std::getenv("ZUVIRAN_BIN")) / "zuviran-cli").string();
  const std::string Command =
      "gdb -nx -batch -ex run -ex bt -ex 'break GetAction' -ex continue -ex bt -ex kill --args '" +
      Cli + "' play --in-process --break 3 --size 9 --turns 5 --log '" + LogFile.string() + "' '" +
      test::PlayerIn("ZUVIRAN_BIN", "walker") + "' 2>&1";
  const std::string Output = ShellOutput(Command);
  if (Output.find("ptrace") != std::string::npos && Output.find("SIGTRAP") == std::string::npos)
    GTEST_SKIP() << "gdb may not trace here: " << Output;
  const size_t Trap = Output.find("received signal SIGTRAP");
  ASSERT_NE(Trap, std::string::npos) << Output;
  const size_t Step = Output.find("zv::TGame::AntStep", Trap);
  EXPECT_NE(Step, std::string::npos) << Output;
  EXPECT_NE(Output.find("GetAction", Step), std::string::npos) << Output;
}

// The player guide's own gdb session, run as it stands (the programs from this build):
// its --break reaches an ant that is born by then, and its breakpoint has the one
// location in the player, where gdb stops first.
TEST_F(PlayCommandTest, TheGuidesGdbSessionStopsInThePlayersGetAction) {
  if (std::system("command -v gdb >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdb is not installed";
  std::ifstream Guide(std::string(ZUVIRAN_SOURCE_DIR) + "/players/README.md");
  std::string Line, Program, Commands;
  bool InCommand = false;
  while (std::getline(Guide, Line)) {
    if (Line.rfind("$ gdb --args ", 0) == 0) InCommand = true;
    if (InCommand) {
      const bool Continued = !Line.empty() && Line.back() == '\\';
      Program += " " + Line.substr(0, Continued ? Line.size() - 1 : std::string::npos);
      InCommand = Continued;
    } else if (!Program.empty() && Line.rfind("(gdb) ", 0) == 0) {
      std::string Command = Line.substr(6, Line.find('#') - 6);
      Command.erase(Command.find_last_not_of(' ') + 1);
      Commands += " -ex '" + Command + "'";
    } else if (!Program.empty() && Line == "```") {
      break;
    }
  }
  ASSERT_NE(Program.find("--break"), std::string::npos) << "no gdb session in the guide";
  ASSERT_NE(Commands.find("break "), std::string::npos) << Program;
  // The guide's paths are the build folder's.
  for (size_t At; (At = Program.find(" build/bin/")) != std::string::npos;)
    Program.replace(At + 1, 9, std::getenv("ZUVIRAN_BIN"));
  Program.replace(Program.find("$ gdb --args "), 13, "");
  const std::string Command = "gdb -nx -batch" + Commands + " -ex kill --args " + Program +
                              " --log '" + LogFile.string() + "' 2>&1";
  const std::string Output = ShellOutput(Command);
  if (Output.find("ptrace") != std::string::npos && Output.find("SIGTRAP") == std::string::npos)
    GTEST_SKIP() << "gdb may not trace here: " << Output;
  const size_t Trap = Output.find("received signal SIGTRAP");
  ASSERT_NE(Trap, std::string::npos) << Command << "\n" << Output;
  EXPECT_EQ(Output.find("locations)", Trap), std::string::npos) << Output;
  const size_t Hit = Output.find("hit Breakpoint 1, GetAction (", Trap);
  ASSERT_NE(Hit, std::string::npos) << Output;
  EXPECT_NE(Output.substr(Hit, Output.find('\n', Hit) - Hit).find("players/forager.c"),
            std::string::npos)
      << Output;
}

TEST_F(PlayCommandTest, GameStoppedByAnErrorKeepsItsLogAndExitsWithOne) {
  ASSERT_EQ(Play({"--size", "5", test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "action_code10")}), 1);
  EXPECT_NE(Err.str().find("Неизвестное действие 10"), std::string::npos) << Err.str();
  TLog Saved;
  Saved.LoadFromFile(LogFile.string());
  EXPECT_EQ(Saved.TurnCount(), 2);
  EXPECT_EQ(Saved.GetEvent(Saved.EventCount() - 1)->ToText().substr(0, 4), "S 0 ");
}

// A player's failed calls: counted in the JSON standings, its first one on stderr in the
// one wording, written to the sidecar; a failure in-process mode cannot contain ends
// the game with exit 1 and the same wording, the log still written.
TEST_F(PlayCommandTest, FailuresAreCountedReportedAndWrittenBesideTheLog) {
  struct Case {
    const char* Player;
    int Exit;
    const char* Cause;  // the JSON key counting its failed calls, for a game that ends
    const char* Line;   // on stderr
  };
  const Case Cases[] = {
      {"action_segv", 0, "fault", "Игрок 1 (action_segv Сбой памяти), ход 3, муравей 0: SIGSEGV\n"},
      {"action_throws", 0, "exception",
       "Игрок 1 (action_throws Бросает), ход 3, муравей 0: Муравей запутался\n"},
      {"what_faults", 0, "fault",
       "Игрок 1 (what_faults Плохое сообщение), ход 3, муравей 0: SIGSEGV\n"},
      {"action_code10", 1, nullptr,
       "Игра остановлена ошибкой: Игрок 1 (action_code10 Код 10), ход 3, муравей 0: "
       "Неизвестное действие 10\n"},
      {"ends_thread", 1, nullptr,
       "Игра остановлена ошибкой: Игрок 1 (ends_thread Выход), ход 3, муравей 0: модуль "
       "игрока завершил поток игры (pthread_exit)\n"},
      {"faults_in_libc", 1, nullptr,
       "Игра остановлена ошибкой: Игрок 1 (faults_in_libc В библиотеке), ход 3, муравей 0: "
       "сбой SIGSEGV вне кода модуля игрока, в системной библиотеке, которая могла остаться "
       "заблокированной; программу лучше перезапустить\n"},
  };
  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Player);
    // The sanitizers intercept the C library's strlen and report the bad read first.
    if (std::string(c.Player) == "faults_in_libc" && ZUVIRAN_UNDER_SANITIZER) continue;
    ASSERT_EQ(Play({"--in-process", "--json", "--size", "5", "--turns", "10",
                    test::PlayerIn("ZUVIRAN_TEST_PLAYERS", c.Player), Walker}),
              c.Exit)
        << Err.str();
    EXPECT_NE(Err.str().find(c.Line), std::string::npos) << Err.str();
    TLog Saved;
    Saved.LoadFromFile(LogFile.string());
    const TGameMetaFile Meta = ReadGameMeta(LogFile.string() + ".meta.gz");
    ASSERT_EQ(Meta.Game.Players.size(), 2u);
    EXPECT_EQ(Meta.Game.Size, 5);
    EXPECT_EQ(Meta.Game.Turns, 10);
    EXPECT_EQ(Meta.Game.Map, "fractal");
    if (c.Exit != 0) {
      // Under --json the failure is the one object on stdout.
      const auto Error = nlohmann::json::parse(Out.str());
      EXPECT_EQ(Error["exit"], c.Exit);
      EXPECT_EQ(Error["error"].get<std::string>() + "\n", c.Line);
      continue;
    }
    EXPECT_EQ(Saved.TurnCount(), 11);
    // Ants born in turns 3, 5, 7 and 9, each stunned after its first failed call.
    ASSERT_EQ(Meta.Faults.size(), 4u);
    EXPECT_EQ(Meta.Faults[0].Turn, 3);
    EXPECT_EQ(Meta.Faults[3].Turn, 9);
    const auto Doc = nlohmann::json::parse(Out.str());
    for (const auto& Entry : Doc["standings"]) {
      const bool Failing = Entry["hill"] == 0;
      for (const char* Key : {"fault", "exception", "timeout", "ended"})
        EXPECT_EQ(Entry["faults"][Key], Failing && std::string(Key) == c.Cause ? 4 : 0) << Key;
      EXPECT_EQ(Entry["faults"]["disqualified"], false);
      EXPECT_TRUE(Entry["cpu_ms"].is_number_integer());
      EXPECT_TRUE(Entry["peak_kb"].is_number_integer());
    }
    // The walker never fails: one line on stderr, for the failing player only.
    EXPECT_EQ(Err.str().find("Игрок 2"), std::string::npos) << Err.str();
  }
}

TEST_F(PlayCommandTest, ANewGameRemovesTheOldSidecarOnlyWhenItBegins) {
  const std::string Plain = LogFile.string() + ".meta";
  const std::string MetaFile = Plain + ".gz";
  for (const std::string& Old : {Plain, MetaFile}) std::ofstream(Old) << "old\n";
  // A player that cannot be loaded starts no game: the old log keeps its sidecar.
  EXPECT_EQ(Play({"/nonexistent/player.so"}), 2);
  EXPECT_TRUE(fs::exists(Plain));
  EXPECT_TRUE(fs::exists(MetaFile));
  ASSERT_EQ(Play({"--size", "5", "--turns", "3", test::PlayerIn("ZUVIRAN_BIN", "walker")}), 0)
      << Err.str();
  // The new sidecar is kept compressed; the old plain one, which readers would find
  // first, is gone.
  EXPECT_FALSE(fs::exists(Plain));
  std::ifstream Packed(MetaFile, std::ios::binary);
  char Magic[2] = {};
  Packed.read(Magic, 2);
  EXPECT_EQ(std::string(Magic, 2), "\x1f\x8b");
  EXPECT_EQ(ReadGameMeta(MetaFile).Game.Turns, 3);

  // A folder where the sidecar goes is refused before the game: nothing is written.
  fs::remove(MetaFile);
  fs::remove(LogFile);
  fs::create_directories(fs::path(MetaFile) / "inside");
  EXPECT_EQ(Play({"--size", "5", "--turns", "3", test::PlayerIn("ZUVIRAN_BIN", "walker")}), 2);
  EXPECT_NE(Err.str().find("\"" + MetaFile + "\": это папка"), std::string::npos) << Err.str();
  EXPECT_FALSE(fs::exists(LogFile));
  fs::remove_all(MetaFile);
}

TEST_F(PlayCommandTest, LimitOptionsAreCheckedAndDescribed) {
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"--call-timeout", "0"}, "Время на ход (--call-timeout) должно быть от 1 до 600000 мс."},
      {{"--player-time", "-1"},
       "Время игрока на партию (--player-time) должно быть от 0 до 86400 с."},
      {{"--player-memory", "10"},
       "Память игрока (--player-memory) должна быть от 64 до 1048576 МиБ."},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Play(c.Args), 2);
    EXPECT_NE(Err.str().find(c.Message), std::string::npos) << Err.str();
  }
  Play({"--help"});
  const std::string Help = Out.str() + Err.str();
  for (const char* Option : {"--in-process", "--call-timeout", "--player-time", "--player-memory",
                             "<лог>.meta.gz", "1000", "1024"})
    EXPECT_NE(Help.find(Option), std::string::npos) << Option << "\n" << Help;
}

// A fault inside the dynamic loader (dlsym with a bad handle) leaves its lock held by a
// thread that is gone: the runner still writes the log, says who did it and ends at once
// instead of waiting for ever in its exit handlers.
TEST_F(PlayCommandTest, AFaultInTheLoaderEndsTheRunnerWithTheWording) {
  const fs::path ErrFile = LogFile.string() + ".stderr";
  const std::string Cli = (fs::path(std::getenv("ZUVIRAN_BIN")) / "zuviran-cli").string();
  const std::string Command = "timeout 60 '" + Cli +
                              "' play --in-process --size 5 --turns 10 --log '" + LogFile.string() +
                              "' '" + test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "host_dlsym") +
                              "' >/dev/null 2>'" + ErrFile.string() + "'";
  const int Status = std::system(Command.c_str());
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 1);  // 124 would be the time-out
  std::ifstream File(ErrFile, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << File.rdbuf();
  EXPECT_NE(Bytes.str().find("Игрок 1 (host_dlsym dlsym), ход 3, муравей 0: сбой SIGSEGV вне кода "
                             "модуля игрока"),
            std::string::npos)
      << Bytes.str();
  TLog Saved;
  Saved.LoadFromFile(LogFile.string());
  EXPECT_EQ(Saved.TurnCount(), 2);
  fs::remove(ErrFile);
}

// What an in-process player prints goes to <log>.0.out; the runner's standard output
// holds its own output alone.
TEST_F(PlayCommandTest, InProcessPlayersPrintIntoTheirOutputFile) {
  const fs::path OutFile = LogFile.string() + ".stdout";
  const fs::path ErrFile = LogFile.string() + ".stderr";
  const std::string Cli = (fs::path(std::getenv("ZUVIRAN_BIN")) / "zuviran-cli").string();
  const std::string Command = "'" + Cli + "' play --in-process --json --size 5 --turns 6 --log '" +
                              LogFile.string() + "' '" +
                              test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "prints") + "' >'" +
                              OutFile.string() + "' 2>'" + ErrFile.string() + "'";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  const auto Read = [](const fs::path& Path) {
    std::ifstream File(Path, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << File.rdbuf();
    return Bytes.str();
  };
  const std::string Stdout = Read(OutFile);
  ASSERT_FALSE(Stdout.empty());
  EXPECT_EQ(Stdout.find('\n'), Stdout.size() - 1) << Stdout;  // one line: the JSON
  EXPECT_EQ(nlohmann::json::parse(Stdout)["turns"], 6);
  EXPECT_EQ(Read(ErrFile), "");
  const std::string Printed = Read(LogFile.string() + ".0.out");
  EXPECT_NE(Printed.find("prints: name\n"), std::string::npos) << Printed;
  EXPECT_NE(Printed.find("prints: action on stderr\n"), std::string::npos) << Printed;
  EXPECT_NE(Printed.find("prints: action"), std::string::npos) << Printed;
  fs::remove(OutFile);
  fs::remove(ErrFile);
}

// A sidecar that cannot be written to its end (the disk full, here a file size limit that
// the compressed log stays under and its sidecar full of notes does not) costs neither the
// game nor the log: the runner says so and exits with 1.
TEST_F(PlayCommandTest, ASidecarThatCannotBeWrittenCostsNeitherTheGameNorTheLog) {
  const std::string Packed = LogFile.string() + ".gz";
  const std::string Sidecar = LogFile.string() + ".meta.gz";
  const std::string Cli = (fs::path(std::getenv("ZUVIRAN_BIN")) / "zuviran-cli").string();
  const test::TProgramResult Run = test::RunProgram(
      {"prlimit", "--fsize=8000", Cli, "play", "--in-process", "--size", "5", "--ants", "20",
       "--turns", "200", "--log", Packed, test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "noter")});
  ASSERT_LT(fs::file_size(Packed), 8000u);
  EXPECT_EQ(Run.ExitCode, 1) << Run.All();
  EXPECT_NE(Run.Errors.find("Не удалось записать файл \"" + Sidecar + "\": "), std::string::npos)
      << Run.Errors;
  TLog Saved;
  Saved.LoadFromFile(Packed);
  EXPECT_EQ(Saved.TurnCount(), 201);
  fs::remove(Packed);
}

// play --log NAME.gz: the log compressed, its sidecar compressed beside it as a
// tournament keeps it, and both read back by score and verify.
TEST_F(PlayCommandTest, ACompressedLogAndItsSidecarGoThroughScoreAndVerify) {
  const std::string Packed = LogFile.string() + ".gz";
  const std::string Sidecar = LogFile.string() + ".meta.gz";
  const auto Magic = [](const std::string& Path) {
    std::ifstream File(Path, std::ios::binary);
    char Bytes[2] = {};
    File.read(Bytes, 2);
    return std::string(Bytes, 2);
  };
  const auto Cli = [&](std::vector<std::string> Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  };
  ASSERT_EQ(Cli({"play", "--size", "9", "--ants", "4", "--turns", "30", "--json", "--log", Packed,
                 test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "noter"),
                 test::PlayerIn("ZUVIRAN_BIN", "forager")}),
            0)
      << Err.str();
  const auto Played = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Magic(Packed), "\x1f\x8b");
  EXPECT_EQ(Magic(Sidecar), "\x1f\x8b");
  for (const std::string& Absent : {LogFile.string(), Packed + ".meta", Packed + ".meta.gz"})
    EXPECT_FALSE(fs::exists(Absent)) << Absent;
  EXPECT_EQ(ReadGameMeta(Sidecar).Game.Players.size(), 2u);

  ASSERT_EQ(Cli({"score", "--json", Packed}), 0) << Err.str();
  const auto Scored = nlohmann::json::parse(Out.str());
  EXPECT_EQ(Scored["turns"], Played["turns"]);
  ASSERT_EQ(Scored["standings"].size(), Played["standings"].size());
  for (size_t i = 0; i < Played["standings"].size(); ++i) {
    SCOPED_TRACE(i);
    for (const char* Key : {"hill", "place", "food", "faults"})
      EXPECT_EQ(Scored["standings"][i][Key], Played["standings"][i][Key]) << Key;
  }
  // verify takes the players and the settings from the compressed sidecar.
  EXPECT_EQ(Cli({"verify", Packed}), 0) << Out.str() << Err.str();
  EXPECT_NE(Out.str().find("Партия воспроизводится"), std::string::npos) << Out.str();
  fs::remove(Packed);
}

// A player's output file holds what it printed, at most 1 MiB and then a line saying the
// rest was cut; a player that printed nothing leaves none, isolated or in-process.
TEST_F(PlayCommandTest, PlayersOutputFilesKeepWhatWasPrintedUpToTheCap) {
  const std::string Cli = (fs::path(std::getenv("ZUVIRAN_BIN")) / "zuviran-cli").string();
  const std::string Output = LogFile.string() + ".0.out";
  const struct {
    const char* Mode;
    const char* Player;
    bool Printed;
  } Cases[] = {
      {"--in-process", "walker", false},
      {"--player-memory=1024", "walker", false},
      {"--in-process", "host_chatty", true},
      {"--player-memory=1024", "host_chatty", true},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(std::string(c.Mode) + " " + c.Player);
    fs::remove(Output);
    const std::string Player = std::string(c.Player) == "walker"
                                   ? test::PlayerIn("ZUVIRAN_BIN", c.Player)
                                   : test::PlayerIn("ZUVIRAN_TEST_PLAYERS", c.Player);
    // Two ants of 64 KiB a call print past the cap within 20 turns.
    const test::TProgramResult Run =
        test::RunProgram({Cli, "play", c.Mode, "--size", "5", "--ants", "2", "--turns", "20",
                          "--log", LogFile.string(), Player});
    ASSERT_EQ(Run.ExitCode, 0) << Run.All();
    EXPECT_EQ(Run.All().find("cccccccc"), std::string::npos);  // none of it on ours
    if (!c.Printed) {
      EXPECT_FALSE(fs::exists(Output));
      continue;
    }
    std::ifstream File(Output, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << File.rdbuf();
    const std::string Text = Bytes.str();
    ASSERT_EQ(Text.size(), kPlayerOutputCap + kOutputCutNote.size());
    EXPECT_EQ(Text.substr(kPlayerOutputCap), kOutputCutNote);
    EXPECT_NE(Text.find("chatty to stderr\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace zv
