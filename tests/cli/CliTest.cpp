// zuviran-cli's contract with scripts: what each call prints where and with which exit
// code, the help laid out by displayed width, --version, JSON errors under --json, and a
// game stopped by SIGINT or SIGTERM.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Format.h"
#include "cli/Command.h"
#include "cli/Parser.h"
#include "log/Log.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Three EndTurn lines make three complete turns, so turn 3 can still be drawn and turn 4 is
// refused. The lines end in CR LF, as the log's text has them.
const char* const kGame =
    "InitMap 5\r\nAddHill 0 0 \"a\"\r\nEndTurn\r\nEndTurn\r\nEndTurn\r\nEndGame\r\n";

// Each test gets a folder with a small finished log in it, and paths for output that does not
// exist yet. Most tests call the commands in process through Run; the signal test needs a real
// child.
class CliTest : public ::testing::Test {
 protected:
  CliTest() {
    fs::create_directories(Dir);
    // Binary mode keeps the CR LF as written, and the unnamed stream closes the file at the end of
    // the statement.
    std::ofstream(LogFile, std::ios::binary) << kGame;
  }
  ~CliTest() override { fs::remove_all(Dir); }

  // Clears both streams first, so Out and Err hold the last call's output only.
  int Run(const std::vector<std::string>& Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }

  // Must stay above the paths built from it, since members are initialised in the order they are
  // declared.
  fs::path Dir = fs::temp_directory_path() / ("zuviran-cli-" + std::to_string(getpid()));
  std::string LogFile = (Dir / "game.log").string();
  std::string Picture = (Dir / "x.png").string();
  std::string NewLog = (Dir / "new.log").string();
  std::ostringstream Out, Err;
};

// A call the parser refuses has three parts to check: exit code 2, a message that opens stderr,
// and the usage line of the command that was meant, or of the program when no command was
// recognised. Some messages are given only up to the point that matters.
TEST_F(CliTest, BadCallsExitWithTwoAndSayWhyInRussianWithTheUsageLine) {
  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  const struct {
    std::vector<std::string> Args;
    const char* Message;
    const char* Usage;
  } Cases[] = {
      {{},
       "не указана команда; команды: play, score",
       "Использование: zuviran-cli [ПАРАМЕТРЫ] КОМАНДА"},
      {{"bogus"}, "неизвестная команда bogus", "Использование: zuviran-cli [ПАРАМЕТРЫ]"},
      {{"--bogus"}, "неизвестный параметр --bogus; команды: play", "Использование: zuviran-cli "},
      {{"play", "--bogus", Walker},
       "неизвестный параметр или лишний аргумент: --bogus",
       "Использование: zuviran-cli play [ПАРАМЕТРЫ] [PLAYER...]"},
      {{"play", "--size", "x", Walker},
       "значение \"x\" параметра --size не подходит",
       "Использование: zuviran-cli play"},
      {{"play", "--turns", "99999999999", Walker},
       "значение \"99999999999\" параметра --turns",
       "Использование: zuviran-cli play"},
      {{"play", Walker, "--size"},
       "параметру --size нужно значение.",
       "Использование: zuviran-cli play"},
      {{"score"},
       "не указан обязательный параметр LOG.",
       "Использование: zuviran-cli score [ПАРАМЕТРЫ] LOG"},
      {{"render", "-o", "x.png"},
       "не указан обязательный параметр LOG.",
       "Использование: zuviran-cli render"},
      {{"render", "x.log", "-o", "x.png", "--gif", "x.gif"},
       "параметр --output нельзя указывать вместе с --gif.",
       "Использование: zuviran-cli render"},
      {{"render", "x.log", "-o", "x.png", "--from", "3"},
       "параметр --from требует параметра --gif.",
       "Использование: zuviran-cli render"},
      {{"render", "x.log", "-o", "x.png", "--background", "/nonexistent.bmp"},
       "Не удалось загрузить фоновый рисунок \"/nonexistent.bmp\": файл не найден",
       "Использование: zuviran-cli render"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Run(c.Args), 2);
    // A prefix check: nothing may be printed before the error.
    EXPECT_EQ(Err.str().rfind(std::string("Ошибка в командной строке: ") + c.Message, 0), 0u)
        << Err.str();
    // The line break before the usage text makes sure it starts a line of its own.
    EXPECT_NE(Err.str().find(std::string("\n") + c.Usage), std::string::npos) << Err.str();
    // A script that reads stdout must not take an error for a result.
    EXPECT_EQ(Out.str(), "");
  }
}

// These calls parse well but break a rule of the command itself. The refusal has to come before
// any work, so no log, tournament folder or picture may be left behind.
TEST_F(CliTest, RulesOfTheCommandsExitWithTwoAndNameTheRule) {
  const std::string Walker = test::PlayerIn("ZUVIRAN_BIN", "walker");
  const std::string PythonForager = test::SamplePythonPlayerPath("forager");
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"play", "--log", NewLog}, "Не указан ни один игрок: нужно от одного до четырёх"},
      {{"play", "--log", NewLog, Walker, Walker, Walker, Walker, Walker},
       "Игроков не может быть более четырёх."},
      {{"play", "--log", NewLog, "--size", "30", Walker},
       "Размер игрового поля должен быть нечётным."},
      {{"play", "--log", NewLog, "--size", "1", Walker},
       "Размер игрового поля должен быть от 3 до 99."},
      {{"play", "--log", NewLog, "--size", "101", Walker},
       "Размер игрового поля должен быть от 3 до 99."},
      {{"render", LogFile, "-o", Picture, "--turn", "-1"},
       "Номер хода не может быть отрицательным"},
      {{"render", LogFile, "-o", Picture, "--turn", "4"}, "В логе только 3 полных хода."},
      // A Python player runs in its host only, in every command that loads players.
      {{"play", "--log", NewLog, "--in-process", Walker, PythonForager},
       "Игрок %s написан на Python и работает только в отдельном процессе"},
      {{"verify", LogFile, "--in-process", PythonForager},
       "Игрок %s написан на Python и работает только в отдельном процессе"},
      {{"tournament", "--in-process", "--out", (Dir / "t").string(), Walker, PythonForager},
       "Игрок %s написан на Python и работает только в отдельном процессе"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Run(c.Args), 2);
    // One call serves all rows: where the message has %s the Python player's path fills it, and
    // the other messages have to come back unchanged.
    EXPECT_NE(Err.str().find(Format(c.Message, PythonForager)), std::string::npos) << Err.str();
    EXPECT_EQ(Out.str(), "");
    EXPECT_FALSE(fs::exists(NewLog));
    EXPECT_FALSE(fs::exists(Dir / "t"));
    EXPECT_FALSE(fs::exists(Picture));
  }
  // The last turn itself is drawn.
  EXPECT_EQ(Run({"render", LogFile, "-o", Picture, "--turn", "3"}), 0) << Err.str();
}

TEST_F(CliTest, VersionOnTheProgramAndEachCommand) {
  for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
           {"--version"}, {"play", "--version"}, {"score", "--version"}, {"render", "--version"}}) {
    SCOPED_TRACE(Args.front());
    EXPECT_EQ(Run(Args), 0);
    EXPECT_EQ(Out.str(), VersionText());
    EXPECT_NE(Out.str().find("формат лога 1"), std::string::npos);
    EXPECT_EQ(Err.str(), "");
  }
  // Only the start is fixed, so a new minor version does not break the test.
  EXPECT_EQ(VersionText().rfind("zuviran-cli 0.", 0), 0u);
}

// Goes through the help of the program and of every command, taking the names from MakeCli, so a
// new command is covered without a change here.
TEST_F(CliTest, HelpColumnsLineUpByDisplayedWidth) {
  std::vector<std::vector<std::string>> Helps = {{"--help"}};
  const std::unique_ptr<TCli> Commands = MakeCli();
  for (const auto& Command : Commands->Commands)
    Helps.push_back({Command.first->get_name(), "--help"});
  ASSERT_GE(Helps.size(), 4u);
  for (const std::vector<std::string>& Args : Helps) {
    SCOPED_TRACE(Args.front());
    ASSERT_EQ(Run(Args), 0);
    std::istringstream Lines(Out.str());
    int Rows = 0;
    for (std::string Line; std::getline(Lines, Line);) {
      // Only rows indented by exactly two spaces name an option or a command; a deeper indent is
      // passed over.
      if (!Line.starts_with("  ") || Line.starts_with("   ")) continue;
      // Every row that has a description starts it at displayed column 30.
      const size_t Gap = Line.find("  ", 2);
      // No gap means that the row has no description to line up.
      if (Gap == std::string::npos) continue;
      const size_t Description = Line.find_first_not_of(' ', Gap);
      SCOPED_TRACE(Line);
      // Width is not length in bytes: a Cyrillic letter takes two bytes in UTF-8 but one column,
      // so a name like ПАРАМЕТРЫ would shift a byte count by nine.
      EXPECT_EQ(DisplayWidth(std::string_view(Line).substr(0, Description)), 30u);
      ++Rows;
    }
    // Without this the test would pass even if the filter above matched no row.
    EXPECT_GE(Rows, 3);
    // The value kinds are named in Russian too.
    for (const char* English :
         {"TEXT", "INT", "UINT", "FLOAT", "BOOLEAN", "ENUM", "REQUIRED", "OPTIONS", "Usage"})
      EXPECT_EQ(Out.str().find(English), std::string::npos) << English;
  }
}

// Every command's help ends with the exit codes it returns, each from the one list.
TEST_F(CliTest, EveryCommandsHelpListsItsExitCodes) {
  const auto Cli = MakeCli();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(Cli->Commands.empty());
  for (const auto& [Sub, Command] : Cli->Commands) {
    SCOPED_TRACE(Sub->get_name());
    ASSERT_EQ(Run({Sub->get_name(), "--help"}), 0);
    // The later search for code 2 starts from here, so a similar line earlier in the help cannot
    // satisfy it.
    const size_t List = Out.str().find("Коды выхода:\n  0 - ");
    EXPECT_NE(List, std::string::npos) << Out.str();
    EXPECT_NE(Out.str().find("\n  2 - ", List), std::string::npos) << Out.str();
  }
}

// Covers errors from the parser, from a command's rules, from a missing log and from a player that
// does not load. The code in the object has to equal the exit code, and 1 for the unreadable log
// stays distinct from 2 for a bad call.
TEST_F(CliTest, UnderJsonErrorsAreOneJsonObjectOnStdout) {
  const struct {
    std::vector<std::string> Args;
    int Code;
    const char* Message;
  } Cases[] = {
      {{"score", "--json"}, 2, "Ошибка в командной строке: не указан обязательный параметр LOG."},
      {{"play", "--json", "--size", "x"}, 2, "Ошибка в командной строке: значение \"x\""},
      {{"play", "--json", "--log", NewLog}, 2, "Не указан ни один игрок"},
      {{"score", "--json", (Dir / "none.log").string()}, 1, "Не удалось открыть файл"},
      {{"play", "--json", "--log", NewLog, "/nonexistent/player.so"},
       2,
       "Не удалось загрузить модуль игрока"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Run(c.Args), c.Code);
    // One line, one object, nothing else.
    const std::string Printed = Out.str();
    // Exactly one line break, so a script can read the answer as a single line.
    ASSERT_EQ(std::count(Printed.begin(), Printed.end(), '\n'), 1) << Printed;
    const auto Doc = nlohmann::json::parse(Printed);
    ASSERT_TRUE(Doc.is_object());
    // Just "exit" and "error"; another field would break this contract.
    EXPECT_EQ(Doc.size(), 2u);
    EXPECT_EQ(Doc["exit"], c.Code);
    // The command's messages, as on stderr (a sanitizer build's sandbox notes first).
    EXPECT_NE(Doc["error"].get<std::string>().find(c.Message), std::string::npos) << Doc.dump();
    // The message goes to stderr as well, for a person watching while a script reads stdout.
    EXPECT_NE(Err.str().find(c.Message), std::string::npos);
  }
  // A good call prints its result alone.
  ASSERT_EQ(Run({"score", "--json", LogFile}), 0);
  // Scripts can tell success by the missing "error" field.
  EXPECT_FALSE(nlohmann::json::parse(Out.str()).contains("error"));
}

// Runs zuviran-cli play in a child process, sends Signal once the game has run a while,
// and returns its exit status with what it printed.
struct TStopped {
  // The raw status from waitpid, to be read with WIFEXITED and WEXITSTATUS; it is not the exit
  // code itself.
  int Status = -1;
  std::string Out, Err;
};
// Both outputs go to files named after the test's process id, which are read back and removed once
// the child has ended.
TStopped PlayAndSignal(const std::vector<std::string>& Args, int Signal) {
  const fs::path Dir = fs::temp_directory_path();
  const std::string OutFile = (Dir / ("zuviran-sig-out-" + std::to_string(getpid()))).string();
  const std::string ErrFile = (Dir / ("zuviran-sig-err-" + std::to_string(getpid()))).string();
  const std::string Program = (fs::path(std::getenv("ZUVIRAN_BIN")) / "zuviran-cli").string();
  std::vector<std::string> All = {Program, "play"};
  All.insert(All.end(), Args.begin(), Args.end());
  // Built before the fork, so the child has only to redirect and exec. The pointers lead into All,
  // which must not change from here on, and execv needs the closing nullptr.
  std::vector<char*> Argv;
  for (std::string& a : All) Argv.push_back(a.data());
  Argv.push_back(nullptr);
  const pid_t Child = fork();
  if (Child == 0) {
    // Codes 99 and 98 tell a failed redirect from a failed exec. _exit leaves out the exit
    // handlers and buffered output copied from the test process.
    if (!freopen(OutFile.c_str(), "w", stdout) || !freopen(ErrFile.c_str(), "w", stderr)) _exit(99);
    execv(Program.c_str(), Argv.data());
    _exit(98);
  }
  // Time for the game to start and finish at least one turn; a signal that came too early would
  // leave nothing to save.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  kill(Child, Signal);
  TStopped Result;
  // Waiting comes before reading, so the files are complete and no zombie process is left.
  waitpid(Child, &Result.Status, 0);
  std::stringstream o, e;
  o << std::ifstream(OutFile).rdbuf();
  e << std::ifstream(ErrFile).rdbuf();
  Result.Out = o.str();
  Result.Err = e.str();
  fs::remove(OutFile);
  fs::remove(ErrFile);
  return Result;
}

// The slow player keeps a game of 10000 turns from ending by itself, so the signal arrives in the
// middle. Plain text is checked with SIGINT and JSON with SIGTERM, and both must agree with the
// saved log on the number of turns.
TEST_F(CliTest, ASignalDuringPlaySavesTheCompleteTurnsAndPrintsTheStandingsSoFar) {
  const std::string Slow = test::PlayerIn("ZUVIRAN_TEST_PLAYERS", "slow");
  const struct {
    int Signal;
    int Code;
    const char* Name;
    bool Json;
  } Cases[] = {{SIGINT, 130, "SIGINT", false}, {SIGTERM, 143, "SIGTERM", true}};
  // The codes follow the shell's rule of 128 plus the signal number: 128 + 2 = 130 and 128 + 15 =
  // 143.
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    // Otherwise the log of the first case could pass for that of the second.
    fs::remove(NewLog);
    std::vector<std::string> Args = {"--size", "11", "--turns", "10000", "--log", NewLog, Slow};
    if (c.Json) Args.push_back("--json");
    const TStopped Run = PlayAndSignal(Args, c.Signal);
    // True only if the program ended by itself; a process killed by the signal has no exit code.
    ASSERT_TRUE(WIFEXITED(Run.Status)) << Run.Status;
    EXPECT_EQ(WEXITSTATUS(Run.Status), c.Code) << Run.Err;
    EXPECT_NE(Run.Err.find(std::string("прервана сигналом ") + c.Name), std::string::npos)
        << Run.Err;

    // The log holds whole turns only and loads.
    TLog Saved;
    ASSERT_NO_THROW(Saved.LoadFromFile(NewLog));
    ASSERT_GT(Saved.EventCount(), 0);
    // The last event closes a turn, so the one that was interrupted has not been saved in part.
    EXPECT_TRUE(Saved.GetEvent(Saved.EventCount() - 1)->IsEndTurn());
    const int32_t Turns = Saved.TurnCount();
    EXPECT_GT(Turns, 0);
    EXPECT_LT(Turns, 10000);
    // The genitive form of the count, for example "после 21 полного хода".
    const std::string Played = "после " + AfterCompleteTurnsText(Turns);
    if (c.Json) {
      const auto Doc = nlohmann::json::parse(Run.Out);
      EXPECT_EQ(Doc["turns"], Turns);
      EXPECT_NE(Doc["note"].get<std::string>().find(Played), std::string::npos) << Run.Out;
      ASSERT_EQ(Doc["standings"].size(), 1u);
      // The failures and usage as a finished game's, the failures as score counts them.
      const auto& Entry = Doc["standings"][0];
      for (const char* Key : {"faults", "cpu_ms", "peak_kb"})
        EXPECT_TRUE(Entry.contains(Key)) << Key << ": " << Run.Out;
      // Run here is the local result, so the fixture's method needs its class name. Scoring the
      // saved log must give the same failures as the interrupted game reported.
      ASSERT_EQ(CliTest::Run({"score", NewLog, "--json"}), 0) << Err.str();
      EXPECT_EQ(nlohmann::json::parse(Out.str())["standings"][0]["faults"], Entry["faults"])
          << Out.str();
    } else {
      EXPECT_NE(Run.Out.find("Сыграно ходов: " + std::to_string(Turns)), std::string::npos)
          << Run.Out;
      EXPECT_NE(Run.Out.find("Игра не закончена"), std::string::npos) << Run.Out;
      EXPECT_NE(Run.Out.find("Сбои"), std::string::npos) << Run.Out;
      EXPECT_NE(Run.Out.find("slow Slow"), std::string::npos) << Run.Out;
    }
  }
}

}  // namespace
}  // namespace zv
