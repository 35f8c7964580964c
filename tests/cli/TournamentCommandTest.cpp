// zuviran-cli tournament as a user runs it: the three samples and a test player, played
// whole, interrupted and resumed, pre-filled with results, planned and run as Slurm runs
// an array job, then collected; all of them end in the same standings. And the
// refusals, the failed games and a player given twice.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zv {
namespace {

namespace fs = std::filesystem;

// Runs the built command line program as separate processes and checks its exit codes, its output
// and the files of its tournament folders. Spawn starts a child with its output going to two
// files, Wait collects the exit code and reads those files, and RunProgram does both in turn; the
// test that acts on a running tournament calls the first two itself. The fixture gives each test
// an empty folder, Root_, for the output files and the tournaments. ZUVIRAN_BIN and
// ZUVIRAN_TEST_PLAYERS must be set, as the paths of the program and the players are built from
// them.
std::string InFolder(const char* Variable, const std::string& Name) {
  return (fs::path(std::getenv(Variable)) / Name).string();
}

std::string Cli() {
  return InFolder("ZUVIRAN_BIN", "zuviran-cli");
}

// A file that cannot be opened gives an empty string, not an error. Bytes come back as they are,
// so standings can be compared exactly.
std::string ReadText(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

struct TRun {
  int ExitCode = -1;
  std::string Out, Err;
};

// Starts Argv with its output in files of Dir; Env adds variables; Cwd, if set, is its
// folder.
pid_t Spawn(const std::vector<std::string>& Argv, const fs::path& Dir,
            const std::vector<std::string>& Env = {}, const fs::path& Cwd = {}) {
  // The pointers borrow from Argv and are put together before the fork; execv stops reading at the
  // null at the end.
  std::vector<char*> Args;
  for (const std::string& a : Argv) Args.push_back(const_cast<char*>(a.c_str()));
  Args.push_back(nullptr);
  const std::string OutPath = (Dir / "out.txt").string(), ErrPath = (Dir / "err.txt").string();
  // From here two processes run the same code: the child gets 0 and must leave through execv or
  // _exit, while the parent goes on to return.
  const pid_t Pid = fork();
  if (Pid == 0) {
    // Both files are cut to nothing at each start, so runs that overlap need different folders for
    // Dir.
    const int Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(Out, 1);
    dup2(Err, 2);
    // putenv keeps the pointer and makes no copy; the strings of Env last until execv hands the
    // environment over.
    for (const std::string& e : Env) putenv(const_cast<char*>(e.c_str()));
    // As in a shell, 126 and 127 mark a failure to start. _exit is used so that the child does not
    // write out its copy of the parent's buffered output.
    if (!Cwd.empty() && chdir(Cwd.c_str()) != 0) _exit(126);
    execv(Args[0], Args.data());
    _exit(127);
  }
  return Pid;
}

TRun Wait(pid_t Pid, const fs::path& Dir) {
  int Status = 0;
  // The files are read only after the child has ended, when their text is complete. Dir must be
  // the folder given to Spawn.
  waitpid(Pid, &Status, 0);
  TRun Run;
  // A child ended by a signal gives 128 plus the signal's number, as a shell reports it: 137 for
  // SIGKILL, which is 9.
  Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  Run.Out = ReadText(Dir / "out.txt");
  Run.Err = ReadText(Dir / "err.txt");
  return Run;
}

TRun RunProgram(const std::vector<std::string>& Argv, const fs::path& Dir,
                const std::vector<std::string>& Env = {}, const fs::path& Cwd = {}) {
  return Wait(Spawn(Argv, Dir, Env, Cwd), Dir);
}

class TournamentCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root_ = fs::temp_directory_path() /
            ("zuviran-tournament-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left under the same name by an earlier process would be taken for a tournament to
    // resume.
    fs::remove_all(Root_);
    fs::create_directories(Root_);
  }
  void TearDown() override { fs::remove_all(Root_); }

  // The three samples and a test player; 16 games of about a tenth of a second each, the
  // players trusted and in the games' own processes (the option goes to every game).
  std::vector<std::string> Tournament(const fs::path& Dir, const std::string& Jobs,
                                      std::vector<std::string> Extra = {}) const {
    // Two maps, two rounds and four seatings of the four players make the 16 games. Jobs and Extra
    // must not change the standings, which the test below compares between runs.
    std::vector<std::string> Argv = {Cli(),      "tournament", "--size",   "31",    "--turns",
                                     "3000",     "--map",      "random:1", "--map", "fractal",
                                     "--rounds", "2",          "--jobs",   Jobs,    "--in-process",
                                     "--out",    Dir.string()};
    Argv.insert(Argv.end(), Extra.begin(), Extra.end());
    for (const char* p : {"forager.so", "walker.so", "raider.so"})
      Argv.push_back(InFolder("ZUVIRAN_BIN", p));
    Argv.push_back(InFolder("ZUVIRAN_TEST_PLAYERS", "mover.so"));
    return Argv;
  }

  // A folder that does not exist yet counts as 0, because with the error code the iterator comes
  // out empty instead of throwing; the polling below may start before the tournament has made it.
  // Only names ending in .json count.
  static size_t Results(const fs::path& Dir) {
    std::error_code Ignored;
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(Dir / "results", Ignored))
      if (e.path().extension() == ".json") ++n;
    return n;
  }

  fs::path Root_;
};

// The parts share one test because the first run is the reference for the others and also their
// material: its results prefill one folder and its log is planted in another.
TEST_F(TournamentCommandTest, InterruptedPrefilledAndSlurmRunsEndInTheSameStandings) {
  // The whole run.
  const fs::path Whole = Root_ / "whole";
  const TRun First = RunProgram(Tournament(Whole, "4"), Root_);
  ASSERT_EQ(First.ExitCode, 0) << First.Err;
  EXPECT_EQ(First.Out.rfind("Партий в турнире: 16\n", 0), 0u) << First.Out;
  EXPECT_EQ(First.Err, "");  // no progress bar off a terminal
  const std::string Standings = ReadText(Whole / "standings.json");
  const nlohmann::json Doc = nlohmann::json::parse(Standings);
  EXPECT_EQ(Doc["format"], 1);
  EXPECT_EQ(Doc["games"], 16);
  EXPECT_EQ(Doc["failed"], 0);
  ASSERT_EQ(Doc["players"].size(), 4u);
  // Starts far above the ratings, so the first player passes; after that the ordinals may only
  // stay equal or fall.
  double Previous = 1e9;
  for (const auto& p : Doc["players"]) {
    SCOPED_TRACE(p["name"].get<std::string>());
    // Every player in every seat of every game of its group: 4 times in each seat.
    EXPECT_EQ(p["seats"], (std::vector<int>{4, 4, 4, 4}));
    EXPECT_EQ(p["games"], 16);
    EXPECT_LE(p["ordinal"].get<double>(), Previous);
    Previous = p["ordinal"].get<double>();
    // The ordinal is the mean less three times the uncertainty: a mu of 25 with a sigma of 5 gives
    // 10 and ranks below a mu of 20 with a sigma of 3, which gives 11.
    EXPECT_NEAR(p["ordinal"].get<double>(), p["mu"].get<double>() - 3 * p["sigma"].get<double>(),
                1e-9);
    EXPECT_EQ(p["sha256"].get<std::string>().size(), 64u);
  }
  EXPECT_NE(First.Out.find("Место"), std::string::npos);
  EXPECT_NE(First.Out.find("forager Фуражир"), std::string::npos);
  EXPECT_TRUE(fs::exists(Whole / "standings.csv"));
  EXPECT_TRUE(fs::exists(Whole / "results" / "0016.json"));
  EXPECT_TRUE(fs::exists(Whole / "logs" / "0016.log.gz"));
  EXPECT_FALSE(fs::exists(Whole / "logs" / "0016.log"));
  // The compressed log reads as a log.
  const TRun Score = RunProgram({Cli(), "score", (Whole / "logs" / "0001.log.gz").string()}, Root_);
  EXPECT_EQ(Score.ExitCode, 0) << Score.Err;
  EXPECT_NE(Score.Out.find("Сыграно ходов: 3000"), std::string::npos) << Score.Out;
  // Its sidecar is compressed beside it, and found there: verify takes the players from it.
  EXPECT_TRUE(fs::exists(Whole / "logs" / "0001.log.meta.gz"));
  EXPECT_FALSE(fs::exists(Whole / "logs" / "0001.log.meta"));
  const TRun Verify =
      RunProgram({Cli(), "verify", (Whole / "logs" / "0001.log.gz").string()}, Root_);
  EXPECT_EQ(Verify.ExitCode, 0) << Verify.Err;
  EXPECT_NE(Verify.Out.find("Партия воспроизводится"), std::string::npos) << Verify.Out;

  // Killed midway (one game at a time, stopped after a few), then run again.
  const fs::path Killed = Root_ / "killed";
  // One game at a time leaves most of the 16 still to play when the third result appears.
  const pid_t Pid = Spawn(Tournament(Killed, "1"), Root_);
  // If three results never come, the loop gives up after 60 seconds and the check of Before
  // reports it.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Results(Killed) < 3 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Meanwhile the folder is taken: a second run there is refused.
  const fs::path Second = Root_ / "second";
  // The first run still has its output open in Root_, and a second child started there would
  // truncate the same files.
  fs::create_directories(Second);
  const TRun Concurrent = RunProgram(Tournament(Killed, "1"), Second);
  EXPECT_EQ(Concurrent.ExitCode, 2);
  EXPECT_NE(Concurrent.Err.find("уже идёт турнир"), std::string::npos) << Concurrent.Err;
  // SIGKILL cannot be caught, so the tournament gets no chance to tidy up.
  kill(Pid, SIGKILL);
  Wait(Pid, Root_);
  // Counted once the tournament process is gone. At least 3 results give the next run something to
  // resume from, and fewer than 16 leave it something to play.
  const size_t Before = Results(Killed);
  ASSERT_GE(Before, 3u);
  ASSERT_LT(Before, 16u) << "the run ended before it could be stopped";
  EXPECT_FALSE(fs::exists(Killed / "standings.json"));
  // A log and a sidecar left plain by a run stopped before it compressed them are
  // compressed on resuming.
  std::error_code Ignored;
  for (const char* File : {"0001.log", "0001.log.meta"}) {
    const std::string Packed = std::string(File) + ".gz";
    fs::remove(Killed / "logs" / Packed, Ignored);
    // Unpacked in Root_ from a copy, since gzip -d replaces its input with the plain file and
    // Whole has to stay as it was.
    fs::copy_file(Whole / "logs" / Packed, Root_ / Packed);
    const TRun Unpacked = RunProgram({"/bin/gzip", "-d", (Root_ / Packed).string()}, Root_);
    ASSERT_EQ(Unpacked.ExitCode, 0) << Unpacked.Err;
    fs::rename(Root_ / File, Killed / "logs" / File);
  }
  // Of the players' output files only those that hold something stay.
  std::ofstream(Killed / "logs" / "0001.log.1.out") << "вывод\n";
  std::ofstream(Killed / "logs" / "0001.log.2.out").flush();
  // Three jobs instead of one: the order in which games end must not reach the standings.
  const TRun Resumed = RunProgram(Tournament(Killed, "3"), Root_);
  ASSERT_EQ(Resumed.ExitCode, 0) << Resumed.Err;
  EXPECT_NE(Resumed.Out.find("Уже есть итоги партий: "), std::string::npos) << Resumed.Out;
  EXPECT_EQ(ReadText(Killed / "standings.json"), Standings);
  for (const char* File : {"0001.log", "0001.log.meta"}) {
    EXPECT_TRUE(fs::exists(Killed / "logs" / (std::string(File) + ".gz"))) << File;
    EXPECT_FALSE(fs::exists(Killed / "logs" / File)) << File;
  }
  EXPECT_EQ(ReadText(Killed / "logs" / "0001.log.1.out"), "вывод\n");
  EXPECT_FALSE(fs::exists(Killed / "logs" / "0001.log.2.out"));
  EXPECT_FALSE(fs::exists(Whole / "logs" / "0001.log.0.out"));

  // A fresh folder with some result files already there plays only the others.
  const fs::path Prefilled = Root_ / "prefilled";
  // Only result files are copied, no logs and no plan; 4 of the 16 games then count as played and
  // 12 remain.
  fs::create_directories(Prefilled / "results");
  for (const char* Id : {"0002", "0005", "0011", "0016"})
    fs::copy_file(Whole / "results" / (std::string(Id) + ".json"),
                  Prefilled / "results" / (std::string(Id) + ".json"));
  const TRun Filled = RunProgram(Tournament(Prefilled, "4"), Root_);
  ASSERT_EQ(Filled.ExitCode, 0) << Filled.Err;
  EXPECT_NE(Filled.Out.find("Уже есть итоги партий: 4 (из файлов итогов: 4), осталось сыграть: 12"),
            std::string::npos)
      << Filled.Out;
  EXPECT_EQ(ReadText(Prefilled / "standings.json"), Standings);

  // Planned, every task of the array job run as Slurm runs it, then collected.
  const fs::path Planned = Root_ / "planned";
  // With --plan the games are only written down: no result may exist until the tasks run.
  const TRun Plan = RunProgram(Tournament(Planned, "4", {"--plan"}), Root_);
  ASSERT_EQ(Plan.ExitCode, 0) << Plan.Err;
  const std::string Jobs = ReadText(Planned / "jobs.txt");
  EXPECT_EQ(std::count(Jobs.begin(), Jobs.end(), '\n'), 16);
  EXPECT_NE(Jobs.find(" --in-process "), std::string::npos) << Jobs;
  const std::string Script = ReadText(Planned / "tournament.sbatch");
  // Slurm reads this as tasks 1 to 16 with at most 4 running at once; the 4 is the --jobs value.
  ASSERT_NE(Script.find("#SBATCH --array=1-16%4"), std::string::npos) << Script;
  EXPECT_EQ(Results(Planned), 0u);
  for (int Task = 1; Task <= 16; ++Task) {
    SCOPED_TRACE(Task);
    // To bash the #SBATCH lines are plain comments, so the script runs without Slurm; the
    // variables Slurm would set are passed by hand, and the task starts in the submit folder.
    const TRun Step = RunProgram(
        {"/bin/bash", (Planned / "tournament.sbatch").string()}, Root_,
        {"SLURM_ARRAY_TASK_ID=" + std::to_string(Task), "SLURM_ARRAY_JOB_ID=77",
         "SLURM_JOB_ID=" + std::to_string(77 + Task), "SLURM_ARRAY_TASK_MIN=1",
         "SLURM_ARRAY_TASK_MAX=16", "SLURM_ARRAY_TASK_COUNT=16", "SLURM_ARRAY_TASK_STEP=1",
         "SLURM_JOB_NAME=zuviran-tournament", "SLURM_SUBMIT_DIR=" + Planned.string(),
         "SLURM_NTASKS=1", "SLURM_CPUS_PER_TASK=1"},
        Planned);
    EXPECT_EQ(Step.ExitCode, 0) << Step.Err;
  }
  EXPECT_EQ(Results(Planned), 16u);
  const TRun Collected = RunProgram({Cli(), "tournament", "--collect", Planned.string()}, Root_);
  ASSERT_EQ(Collected.ExitCode, 0) << Collected.Err;
  EXPECT_NE(Collected.Out.find("Прочитано файлов итогов: 16"), std::string::npos) << Collected.Out;
  EXPECT_EQ(ReadText(Planned / "standings.json"), Standings);
  EXPECT_TRUE(fs::exists(Planned / "logs" / "0016.log.gz"));
  // A task index the array does not have fails plainly.
  const TRun Beyond = RunProgram({"/bin/bash", (Planned / "tournament.sbatch").string()}, Root_,
                                 {"SLURM_ARRAY_TASK_ID=17"}, Planned);
  EXPECT_NE(Beyond.ExitCode, 0);
  EXPECT_NE(Beyond.Err.find("no line 17"), std::string::npos) << Beyond.Err;
}

TEST_F(TournamentCommandTest, OtherPlayersRebuiltFilesAndOtherOptionsAreRefused) {
  const fs::path Dir = Root_ / "t";
  const fs::path Copy = Root_ / "walker-copy.so";
  // A private copy, because the test later appends to it and the built walker.so serves other
  // tests.
  fs::copy_file(InFolder("ZUVIRAN_BIN", "walker.so"), Copy);
  const std::string Forager = InFolder("ZUVIRAN_BIN", "forager.so");
  // The --out folder is the same each time, so after the first call each run meets the tournament
  // already recorded there.
  const auto Argv = [&](std::vector<std::string> Extra, const std::string& Second) {
    std::vector<std::string> a = {Cli(),     "tournament", "--size", "11",
                                  "--turns", "20",         "--out",  Dir.string()};
    a.insert(a.end(), Extra.begin(), Extra.end());
    a.push_back(Forager);
    a.push_back(Second);
    return a;
  };
  ASSERT_EQ(RunProgram(Argv({}, Copy.string()), Root_).ExitCode, 0);
  // --jobs may change.
  EXPECT_EQ(RunProgram(Argv({"--jobs", "1"}, Copy.string()), Root_).ExitCode, 0);
  // The 20 ants were never given on the command line: the folder records the default too, so a
  // later 7 is seen as a change.
  const struct {
    const char* Name;
    std::vector<std::string> Extra;
    std::string Second;
    const char* Message;
  } Cases[] = {
      {"other ants",
       {"--ants", "7"},
       Copy.string(),
       "уже содержит турнир с другими параметрами: ants был 20, теперь 7"},
      {"other map", {"--map", "random:2"}, Copy.string(), "с другими параметрами: maps"},
      {"a call limit", {"--call-timeout", "500"}, Copy.string(), "call_timeout был null"},
      {"other player",
       {},
       InFolder("ZUVIRAN_BIN", "raider.so"),
       "уже содержит турнир других игроков"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const TRun r = RunProgram(Argv(c.Extra, c.Second), Root_);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
  }
  // The same path, rebuilt.
  { std::ofstream(Copy, std::ios::app) << "rebuilt"; }
  const TRun Rebuilt = RunProgram(Argv({}, Copy.string()), Root_);
  EXPECT_EQ(Rebuilt.ExitCode, 2);
  EXPECT_NE(Rebuilt.Err.find("изменился после начала турнира"), std::string::npos) << Rebuilt.Err;
  // Bad options of a new tournament.
  const struct {
    std::vector<std::string> Argv;
    const char* Message;
  } Bad[] = {
      {{Cli(), "tournament", "--out", (Root_ / "n").string(), Forager},
       "Игроков в турнире должно быть от 2 до 64."},
      {{Cli(), "tournament", "--per-game", "3", "--out", (Root_ / "n").string(), Forager, Forager},
       "Игроков в партии не может быть больше"},
      {{Cli(), "tournament", "--size", "12", "--out", (Root_ / "n").string(), Forager, Forager},
       "нечётным"},
      {{Cli(), "tournament", "--map", "spiral", "--out", (Root_ / "n").string(), Forager, Forager},
       "Неизвестная карта \"spiral\""},
      {{Cli(), "tournament", "--out", (Root_ / "n").string(), Forager, "/nonexistent.so"},
       "Нет файла игрока \"/nonexistent.so\"."},
      {{Cli(), "tournament", "--collect", (Root_ / "none").string()}, "нет турнира"},
  };
  for (const auto& c : Bad) {
    SCOPED_TRACE(c.Message);
    const TRun r = RunProgram(c.Argv, Root_);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
  }
  // The refused runs were given this output folder; its absence shows that they stopped before
  // creating it.
  EXPECT_FALSE(fs::exists(Root_ / "n"));
}

// A size or a map named twice is one setting: the plan holds the games of one.
TEST_F(TournamentCommandTest, RepeatedSizesAndMapsAreMerged) {
  const auto Planned = [&](const std::string& Name, std::vector<std::string> Extra) {
    const fs::path Dir = Root_ / Name;
    std::vector<std::string> Argv = {Cli(), "tournament", "--plan", "--out", Dir.string()};
    Argv.insert(Argv.end(), Extra.begin(), Extra.end());
    for (const char* p : {"forager.so", "walker.so"}) Argv.push_back(InFolder("ZUVIRAN_BIN", p));
    const TRun r = RunProgram(Argv, Root_);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const std::string Jobs = ReadText(Dir / "jobs.txt");
    return std::count(Jobs.begin(), Jobs.end(), '\n');
  };
  const auto Once = Planned("once", {"--size", "21", "--map", "fractal"});
  ASSERT_GT(Once, 0);
  const struct {
    const char* Name;
    std::vector<std::string> Extra;
  } Cases[] = {
      {"size", {"--size", "21", "--size", "21", "--map", "fractal"}},
      {"map", {"--size", "21", "--map", "fractal", "--map", "fractal"}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Planned(c.Name, c.Extra), Once);
  }
}

TEST_F(TournamentCommandTest, APlayerGivenTwiceIsTwoEntries) {
  const fs::path Dir = Root_ / "t";
  const std::string Forager = InFolder("ZUVIRAN_BIN", "forager.so");
  const TRun r = RunProgram({Cli(), "tournament", "--size", "15", "--turns", "200", "--out",
                             Dir.string(), Forager, InFolder("ZUVIRAN_BIN", "walker.so"), Forager},
                            Root_);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const nlohmann::json Doc = nlohmann::json::parse(ReadText(Dir / "standings.json"));
  std::vector<std::string> Names;
  for (const auto& p : Doc["players"]) Names.push_back(p["name"]);
  // The places depend on how the games went, so the names are sorted before the comparison. The
  // numbers are positions on the command line: the forager is given first and third, while the
  // walker, given once, has none.
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"#1 forager Фуражир", "#3 forager Фуражир",
                                             "walker Бродяга"}));
  EXPECT_NE(r.Out.find("#3 forager Фуражир"), std::string::npos) << r.Out;
}

TEST_F(TournamentCommandTest, GamesPastTheirTimeAreTriedTwiceThenRecordedFailed) {
  const fs::path Dir = Root_ / "t";
  const auto Started = std::chrono::steady_clock::now();
  const TRun r = RunProgram(
      {Cli(), "tournament", "--size", "11", "--turns", "5", "--game-timeout", "0.5", "--jobs", "4",
       "--html", "--out", Dir.string(), InFolder("ZUVIRAN_TEST_PLAYERS", "sleeper.so"),
       InFolder("ZUVIRAN_BIN", "walker.so")},
      Root_);
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
  // Games that failed and were not played again fail the run, each named with its players.
  ASSERT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_LT(Seconds, 20.0);
  EXPECT_NE(r.Err.find("Партия 0001 не удалась: партия не закончилась за 0.5 с"), std::string::npos)
      << r.Err;
  const nlohmann::json Doc = nlohmann::json::parse(ReadText(Dir / "standings.json"));
  EXPECT_EQ(Doc["games"], 0);
  EXPECT_EQ(Doc["failed"], 2);
  ASSERT_EQ(Doc["failed_games"].size(), 2u);
  const nlohmann::json& First = Doc["failed_games"][0];
  EXPECT_EQ(First["id"], "0001");
  EXPECT_EQ(First["players"].size(), 2u);
  const std::string Listed = "Партия 0001 (" + First["players"][0].get<std::string>() + ", " +
                             First["players"][1].get<std::string>() + ") не удалась: ";
  EXPECT_NE(r.Err.find(Listed + First["reason"].get<std::string>()), std::string::npos) << r.Err;
  // The report lists them too.
  const std::string Page = ReadText(Dir / "index.html");
  const size_t Failed = Page.find("id=\"zv-failed\"");
  ASSERT_NE(Failed, std::string::npos) << "index.html lists no failed game";
  EXPECT_NE(Page.find("<td>0001</td>", Failed), std::string::npos);
  EXPECT_NE(Page.find("<td>0002</td>", Failed), std::string::npos);
  for (const auto& p : Doc["players"]) EXPECT_EQ(p["games"], 0);
}

TEST_F(TournamentCommandTest, ASignalStopsTheGamesKeepsWhatFinishedAndSaysHowToGoOn) {
  const struct {
    const char* Title;
    int Signal;
    bool ToTheGroup;  // as Ctrl+C sends it, to the games too
  } kCases[] = {
      {"Ctrl+C", SIGINT, true},
      {"SIGTERM to the tournament alone", SIGTERM, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Title);
    const fs::path Dir = Root_ / "t";
    fs::remove_all(Dir);
    // setsid makes the tournament the leader of a process group of its own, its games in it.
    std::vector<std::string> Argv = Tournament(Dir, "2");
    Argv.insert(Argv.begin(), "/usr/bin/setsid");
    const pid_t Pid = Spawn(Argv, Root_);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Results(Dir) < 2 && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(c.ToTheGroup ? -Pid : Pid, c.Signal);
    const TRun Stopped = Wait(Pid, Root_);
    ASSERT_EQ(Stopped.ExitCode, 128 + c.Signal) << Stopped.Err;
    const size_t Done = Results(Dir);
    ASSERT_LT(Done, 16u) << "the run ended before it could be stopped";
    const std::string Told = "Турнир прерван сигналом " +
                             std::string(c.Signal == SIGINT ? "SIGINT" : "SIGTERM") +
                             ": сыграно партий " + std::to_string(Done) + " из 16";
    EXPECT_NE(Stopped.Err.find(Told), std::string::npos) << Stopped.Err;
    EXPECT_NE(Stopped.Err.find("Продолжить: та же команда"), std::string::npos);
    // The games in flight left nothing behind: every log has its result.
    for (const auto& e : fs::directory_iterator(Dir / "logs")) {
      const std::string Id = e.path().filename().string().substr(0, 4);
      EXPECT_TRUE(fs::exists(Dir / "results" / (Id + ".json"))) << e.path();
    }
    const TRun Resumed = RunProgram(Tournament(Dir, "4"), Root_);
    ASSERT_EQ(Resumed.ExitCode, 0) << Resumed.Err;
    // (All the games whose result files were there at the signal may have been cut off.)
    if (Done > 0) {
      EXPECT_NE(Resumed.Out.find("Уже есть итоги партий: " + std::to_string(Done) +
                                 ", осталось сыграть: " + std::to_string(16 - Done)),
                std::string::npos)
          << Resumed.Out;
    }
    const nlohmann::json Doc = nlohmann::json::parse(ReadText(Dir / "standings.json"));
    EXPECT_EQ(Doc["games"], 16);
    EXPECT_EQ(Doc["failed"], 0);
  }
}

TEST_F(TournamentCommandTest, APlayerFileReplacedMidwayStopsItAndNoGameOfItIsRated) {
  const fs::path Dir = Root_ / "t", Players = Root_ / "players";
  fs::create_directories(Players);
  const fs::path Mover = Players / "mover.so";
  fs::copy_file(InFolder("ZUVIRAN_TEST_PLAYERS", "mover.so"), Mover);
  std::vector<std::string> Argv = Tournament(Dir, "1");
  Argv.back() = Mover.string();
  const pid_t Pid = Spawn(Argv, Root_);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Results(Dir) < 2 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Rebuilt as a build does it: a new file renamed over the old one.
  fs::copy_file(InFolder("ZUVIRAN_BIN", "walker.so"), Players / "new.so");
  fs::rename(Players / "new.so", Mover);
  const TRun r = Wait(Pid, Root_);
  ASSERT_NE(Results(Dir), 16u) << "the run ended before the file was replaced";
  EXPECT_EQ(r.ExitCode, 2) << r.Err;
  EXPECT_NE(r.Err.find("Файл игрока \"" + Mover.string() + "\" изменился во время турнира"),
            std::string::npos)
      << r.Err;
  EXPECT_FALSE(fs::exists(Dir / "standings.json"));
  // Every game kept was played by the file the tournament began with.
  std::string Original;
  for (const auto& e : fs::directory_iterator(Dir / "results")) {
    const nlohmann::json Result = nlohmann::json::parse(ReadText(e.path()));
    const auto Files = Result["players"].get<std::vector<std::string>>();
    for (size_t Seat = 0; Seat < Files.size(); ++Seat) {
      if (Files[Seat] != Mover.string()) continue;
      const std::string Hash = Result["sha256"][Seat];
      if (Original.empty()) Original = Hash;
      EXPECT_EQ(Hash, Original) << e.path();
    }
  }
  EXPECT_FALSE(Original.empty());
}

TEST_F(TournamentCommandTest, BareNamesAreTheSamplesAsForPlay) {
  const fs::path Dir = Root_ / "t";
  const TRun r = RunProgram(
      {Cli(), "tournament", "--plan", "--out", Dir.string(), "forager", "walker"}, Root_);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string Jobs = ReadText(Dir / "jobs.txt");
  for (const char* Sample : {"forager.so", "walker.so"})
    EXPECT_NE(Jobs.find(InFolder("ZUVIRAN_BIN", Sample)), std::string::npos) << Jobs;
}

TEST_F(TournamentCommandTest, APlayerThatCannotPlayIsRefusedBeforeTheFirstGame) {
  fs::create_directories(Root_ / "players");
  const std::string Text = (Root_ / "players" / "README.md").string();
  std::ofstream(Text) << "# not a player\n";
  const struct {
    const char* Title;
    std::string Player;
    const char* Why;
  } kCases[] = {
      {"a text file", Text, "Библиотека: "},
      {"a library without GetAction", InFolder("ZUVIRAN_TEST_PLAYERS", "no_action.so"),
       "Функции: "},
      {"a library whose GetName throws", InFolder("ZUVIRAN_TEST_PLAYERS", "name_throws.so"),
       "Загрузка: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Title);
    const fs::path Dir = Root_ / "t";
    fs::remove_all(Dir);
    const TRun r = RunProgram({Cli(), "tournament", "--size", "11", "--turns", "5", "--out",
                               Dir.string(), c.Player, InFolder("ZUVIRAN_BIN", "walker.so")},
                              Root_);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find("Игрок \"" + c.Player + "\" не может играть в турнире: " + c.Why),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(Results(Dir), 0u) << "no game is played";
  }
}

TEST_F(TournamentCommandTest, AGameAPlayersErrorStoppedIsPlayedAndShownStopped) {
  const fs::path Dir = Root_ / "t";
  const std::string Bad = InFolder("ZUVIRAN_TEST_PLAYERS", "action_code10.so");
  const std::vector<std::string> Players = {Bad, InFolder("ZUVIRAN_BIN", "walker.so")};
  std::vector<std::string> Plan = {Cli(),     "tournament", "--plan", "--size",    "11",
                                   "--turns", "30",         "--out",  Dir.string()};
  Plan.insert(Plan.end(), Players.begin(), Players.end());
  ASSERT_EQ(RunProgram(Plan, Root_).ExitCode, 0);
  // Each job line, as GNU parallel and Slurm run it: the game was played by its rules.
  std::istringstream Jobs(ReadText(Dir / "jobs.txt"));
  int Lines = 0;
  for (std::string Line; std::getline(Jobs, Line); ++Lines) {
    SCOPED_TRACE(Line);
    EXPECT_EQ(RunProgram({"/bin/sh", "-c", Line}, Root_).ExitCode, 0);
  }
  EXPECT_EQ(Lines, 2);
  // Played by hand, the same game still says it was stopped.
  const TRun ByHand = RunProgram({Cli(), "play", "--size", "11", "--turns", "30", "--log",
                                  (Root_ / "hand.log").string(), Bad, Players[1]},
                                 Root_);
  EXPECT_EQ(ByHand.ExitCode, 1) << ByHand.Err;

  const TRun Collected =
      RunProgram({Cli(), "tournament", "--collect", Dir.string(), "--html"}, Root_);
  ASSERT_EQ(Collected.ExitCode, 0) << Collected.Err;
  const nlohmann::json Result = nlohmann::json::parse(ReadText(Dir / "results" / "0001.json"));
  ASSERT_TRUE(Result.contains("error")) << Result.dump();
  const int Played = Result["turns_played"];
  ASSERT_LT(Played, 30);
  // The report shows the turns it played of its length, and why it stopped.
  const std::string Page = ReadText(Dir / "index.html");
  EXPECT_NE(Page.find(">" + std::to_string(Played) + " из 30<"), std::string::npos);
  EXPECT_NE(Page.find("остановлена: "), std::string::npos);
  // Its replay pages, the report's and html's from the log and its sidecar, say why too.
  const std::string Error = Result["error"];
  const std::string Own = (Root_ / "0001.html").string();
  ASSERT_EQ(RunProgram({Cli(), "html", (Dir / "logs" / "0001.log.gz").string(), "-o", Own}, Root_)
                .ExitCode,
            0);
  for (const fs::path& Replay : {Dir / "html" / "0001.html", fs::path(Own)}) {
    SCOPED_TRACE(Replay.string());
    const std::string Text = ReadText(Replay);
    EXPECT_NE(Text.find("\"stopped\":"), std::string::npos);
    // The error as the page's data holds it (JSON, with <, > and & escaped).
    EXPECT_NE(Text.find(Error.substr(0, Error.find_first_of("<>&\""))), std::string::npos);
  }
}

TEST_F(TournamentCommandTest, APlayerWhoseErrorStopsTheGameIsRatedLast) {
  const fs::path Dir = Root_ / "t";
  const std::string Bad = InFolder("ZUVIRAN_TEST_PLAYERS", "action_code10.so");
  const TRun r =
      RunProgram({Cli(), "tournament", "--size", "15", "--turns", "100", "--out", Dir.string(),
                  InFolder("ZUVIRAN_BIN", "forager.so"), Bad, InFolder("ZUVIRAN_BIN", "walker.so")},
                 Root_);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const nlohmann::json Result = nlohmann::json::parse(ReadText(Dir / "results" / "0001.json"));
  ASSERT_TRUE(Result.contains("error")) << Result.dump();
  // Without error_hill the result does not say whose error it was, so the places below cannot be
  // expected and the test is skipped.
  if (!Result.contains("error_hill"))
    GTEST_SKIP() << "this build's engine does not name the player in the error that stops "
                    "a game: "
                 << Result["error"];
  const nlohmann::json Doc = nlohmann::json::parse(ReadText(Dir / "standings.json"));
  // Three players make three seatings. A game stopped by a player's error counts as played, not as
  // failed.
  EXPECT_EQ(Doc["games"], 3);
  EXPECT_EQ(Doc["failed"], 0);
  const nlohmann::json& Last = Doc["players"].back();
  EXPECT_EQ(Last["file"], Bad);
  // Third place in each of the three games: (3 + 3 + 3) / 3 = 3.0.
  EXPECT_EQ(Last["mean_place"], 3.0);
  EXPECT_EQ(Last["wins"], 0);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(TournamentCommandTest, HtmlWritesTheReportAndReportRewritesIt) {
  const fs::path Dir = Root_ / "t";
  const TRun r =
      RunProgram({Cli(), "tournament", "--size", "11", "--turns", "30", "--ants", "4", "--html",
                  "--out", Dir.string(), InFolder("ZUVIRAN_BIN", "forager.so"),
                  InFolder("ZUVIRAN_BIN", "walker.so"), InFolder("ZUVIRAN_BIN", "raider.so")},
                 Root_);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("index.html (партий: 3, страниц партий: 3)"), std::string::npos) << r.Out;
  // Used after the tournament and again after --report, so both ways of writing the report meet
  // the same checks. The game names come from the results folder.
  const auto Check = [&] {
    const std::string Index = ReadText(Dir / "index.html");
    size_t Games = 0;
    for (const auto& e : fs::directory_iterator(Dir / "results")) {
      const std::string Id = e.path().stem().string();
      SCOPED_TRACE(Id);
      ++Games;
      EXPECT_NE(Index.find("href=\"html/" + Id + ".html\""), std::string::npos);
      // file_size throws when the page is missing, so this also checks that it exists.
      EXPECT_GT(fs::file_size(Dir / "html" / (Id + ".html")), 0u);
    }
    // Without this count an empty results folder would pass, since the loop would check nothing.
    EXPECT_EQ(Games, 3u);
  };
  Check();
  // The report of a tournament already played, written again from its folder.
  fs::remove_all(Dir / "html");
  // With the old pages gone, the second Check can pass only on newly written ones.
  fs::remove(Dir / "index.html");
  const TRun Again = RunProgram({Cli(), "tournament", "--report", Dir.string()}, Root_);
  ASSERT_EQ(Again.ExitCode, 0) << Again.Err;
  Check();
  const TRun Bad =
      RunProgram({Cli(), "tournament", "--report", Dir.string(), "--out", Dir.string()}, Root_);
  EXPECT_EQ(Bad.ExitCode, 2);
  EXPECT_NE(Bad.Err.find("С --report указывается только папка турнира"), std::string::npos)
      << Bad.Err;
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The verdict has to reach three places: standings.json, the printed text and index.html.
TEST_F(TournamentCommandTest, APlayerThatDoesNotReproduceIsMarked) {
  const fs::path Dir = Root_ / "t";
  const TRun r = RunProgram(
      {Cli(), "tournament", "--size", "11", "--turns", "40", "--ants", "4", "--per-game", "2",
       "--out", Dir.string(), InFolder("ZUVIRAN_BIN", "forager.so"),
       InFolder("ZUVIRAN_BIN", "walker.so"), InFolder("ZUVIRAN_TEST_PLAYERS", "clock_reader.so")},
      Root_);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const nlohmann::json Doc = nlohmann::json::parse(ReadText(Dir / "standings.json"));
  ASSERT_EQ(Doc["players"].size(), 3u);
  for (const auto& p : Doc["players"]) {
    const std::string File = p["file"];
    SCOPED_TRACE(File);
    const bool Clock = File.find("clock_reader") != std::string::npos;
    // Compared as a JSON boolean, so a null verdict fails for the other two players as well.
    EXPECT_EQ(p["reproducible"], nlohmann::json(!Clock));
  }
  EXPECT_NE(r.Out.find("не воспроизводит свои партии"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("НЕТ"), std::string::npos) << r.Out;
  ASSERT_EQ(RunProgram({Cli(), "tournament", "--report", Dir.string()}, Root_).ExitCode, 0);
  const std::string Index = ReadText(Dir / "index.html");
  // The mark must be there, must not appear again after the first one, and must have the word
  // "Часы" somewhere before it.
  const size_t Mark = Index.find("не воспроизводится");
  ASSERT_NE(Mark, std::string::npos);
  EXPECT_EQ(Index.find("не воспроизводится", Mark + 1), std::string::npos) << "one player marked";
  EXPECT_NE(Index.rfind("Часы", Mark), std::string::npos);
}

}  // namespace
}  // namespace zv
