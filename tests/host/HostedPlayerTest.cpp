// The player hosts: hostile players cost only their own ants' turns and reach nothing
// outside their sandbox; isolated games log exactly what in-process games log.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/HostPool.h"
#include "host/HostedPlayer.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "sim/FoodInitializers.h"
#include "sim/Game.h"
#include "sim/PlayerFailure.h"
#include "support/ExpectThrow.h"
#include "support/HostProgram.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

// A seat's player as the engine sees it, with what its calls came to on the way.
class TWatchedPlayer : public TPlayer {
 public:
  explicit TWatchedPlayer(std::unique_ptr<TPlayer> Inner)
      : TPlayer(Inner->FileName(), Inner->Name()), Inner_(std::move(Inner)) {
    SetHasNotes(Inner_->HasNotes());
  }
  const TAntNote& GetNote(const TAntView& View, bool HasFood, const TAntMemory& Memory,
                          const TAntAction& Action) override {
    return Inner_->GetNote(View, HasFood, Memory, Action);
  }
  void GetAction(const TAntView& View, bool HasFood, TAntMemory* Memory,
                 TAntAction& Action) override {
    try {
      Inner_->GetAction(View, HasFood, Memory, Action);
    } catch (const ECallFailed& Error) {
      Causes.insert(Error.Cause());
      throw;
    }
    if (Action.PutSmell != 0) Smells.insert(Action.SmellValue);
  }
  bool PlaysTurns() const override { return Inner_->PlaysTurns(); }
  TAntView* TurnAnt(bool HasFood, TAntMemory* Memory, int32_t Dx, int32_t Dy) override {
    return Inner_->TurnAnt(HasFood, Memory, Dx, Dy);
  }
  bool TurnOther(int32_t Dx, int32_t Dy) override { return Inner_->TurnOther(Dx, Dy); }
  void HandOverTurn(bool TurnStart) override { Inner_->HandOverTurn(TurnStart); }
  const void* TurnChannel() const override { return Inner_->TurnChannel(); }
  bool TakeAnswer(const TAntView& View, TAntAction& Action) override {
    try {
      if (!Inner_->TakeAnswer(View, Action)) return false;
    } catch (const ECallFailed& Error) {
      Causes.insert(Error.Cause());
      throw;
    }
    if (Action.PutSmell != 0) Smells.insert(Action.SmellValue);
    return true;
  }
  std::set<TFailureCause> Causes;
  std::set<int32_t> Smells;

 private:
  std::unique_ptr<TPlayer> Inner_;
};

constexpr int32_t kMapSize = 11;

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

struct TPlayed {
  std::string LogText;
  std::string MetaText;  // the sidecar
  std::string Error;     // what ended the game early
  bool Over = false;
  std::vector<std::set<TFailureCause>> Causes;
  std::vector<std::set<int32_t>> Smells;
  // (hill, x, y, has food, bitten at) of every ant.
  std::vector<std::tuple<int32_t, int32_t, int32_t, bool, int32_t>> Ants;
};

TPlayed Play(const std::vector<std::string>& Files, const TPlayerOptions& Options, int32_t Ants = 3,
             int32_t Turns = 16, int32_t MapSize = kMapSize) {
  TPlayed Played;
  TLog Log;
  TFractalFoodInitializer Food(MapSize);
  std::vector<TWatchedPlayer*> Watched;
  {
    TGame Game(&Log);
    Game.SetOptions(TGameOptions(MapSize, Ants, Turns, &Food));
    THostPool Pool(Options);
    for (size_t i = 0; i < Files.size(); ++i) {
      auto Player = std::make_unique<TWatchedPlayer>(Pool.Load(Files[i], static_cast<int32_t>(i)));
      Watched.push_back(Player.get());
      Game.AddPlayer(std::move(Player));
    }
    Game.Start();
    try {
      while (!Game.IsOver()) Game.DoTurn();
    } catch (const EPlayerFailure& Error) {
      // An answer that ends the game: the game up to it.
      Played.Error = Error.what();
    }
    Played.Over = Game.IsOver();
    for (TWatchedPlayer* Player : Watched) {
      Played.Causes.push_back(Player->Causes);
      Played.Smells.push_back(Player->Smells);
    }
    for (int32_t i = 0; i < Game.State()->AntCount(); ++i) {
      const TAnt& Ant = Game.State()->GetAnt(i);
      Played.Ants.emplace_back(Ant.HillIndex(), Ant.X(), Ant.Y(), Ant.HasFood(), Ant.BittenAt());
    }
    Game.FreePlayers();
    Played.MetaText = Game.Meta().ToText();
  }
  Played.LogText = Log.SaveToText();
  return Played;
}

TPlayerOptions Isolated(int32_t CallTimeoutMs = 1000) {
  TPlayerOptions Options;
  Options.Isolated = true;
  Options.CallTimeoutMs = CallTimeoutMs;
  return Options;
}

// Isolated, each call handed over on its own.
TPlayerOptions AntByAnt(int32_t CallTimeoutMs = 1000) {
  TPlayerOptions Options = Isolated(CallTimeoutMs);
  Options.WholeTurns = false;
  return Options;
}

TPlayerOptions InProcess() {
  TPlayerOptions Options;
  Options.Isolated = false;
  return Options;
}

std::string ReadFile(const std::string& Name) {
  std::string Text;
  if (FILE* File = std::fopen(Name.c_str(), "rb")) {
    char Buffer[4096];
    size_t Got;
    while ((Got = std::fread(Buffer, 1, sizeof(Buffer), File)) > 0) Text.append(Buffer, Got);
    std::fclose(File);
  }
  return Text;
}

// Whether a process runs whose command line holds Text.
bool ProcessRuns(const std::string& Text) {
  DIR* Proc = opendir("/proc");
  if (Proc == nullptr) return false;
  bool Found = false;
  while (dirent* Entry = readdir(Proc)) {
    if (Entry->d_name[0] < '0' || Entry->d_name[0] > '9') continue;
    std::string Line;
    if (FILE* File =
            std::fopen((std::string("/proc/") + Entry->d_name + "/cmdline").c_str(), "rb")) {
      char Buffer[4096];
      size_t Got;
      while ((Got = std::fread(Buffer, 1, sizeof(Buffer), File)) > 0) Line.append(Buffer, Got);
      std::fclose(File);
    }
    for (char& c : Line) {
      if (c == '\0') c = ' ';
    }
    if (Line.find(Text) != std::string::npos) Found = true;
  }
  closedir(Proc);
  return Found;
}

// A loopback port that listens without accepting; Connected tells whether anyone came.
class TListener {
 public:
  TListener() {
    Socket_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Size = sizeof(Address);
    bind(Socket_, reinterpret_cast<sockaddr*>(&Address), Size);
    listen(Socket_, 16);
    getsockname(Socket_, reinterpret_cast<sockaddr*>(&Address), &Size);
    Port = ntohs(Address.sin_port);
  }
  ~TListener() { close(Socket_); }
  bool Connected() const { return accept(Socket_, nullptr, nullptr) >= 0; }
  int Port = 0;

 private:
  int Socket_ = -1;
};

// The first line where two logs differ, for a failure message of readable size.
std::string FirstDifference(const std::string& A, const std::string& B) {
  size_t Line = 1, Start = 0;
  for (size_t i = 0; i < std::min(A.size(), B.size()); ++i) {
    if (A[i] != B[i]) {
      return "line " + std::to_string(Line) + ": \"" +
             A.substr(Start, A.find('\r', Start) - Start) + "\" vs \"" +
             B.substr(Start, B.find('\r', Start) - Start) + "\"";
    }
    if (A[i] == '\n') {
      ++Line;
      Start = i + 1;
    }
  }
  return "one log is longer: " + std::to_string(A.size()) + " vs " + std::to_string(B.size());
}

// The first processor of Set, alone.
cpu_set_t FirstProcessorOf(const cpu_set_t& Set) {
  cpu_set_t One;
  CPU_ZERO(&One);
  for (size_t i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &Set)) {
      CPU_SET(i, &One);
      break;
    }
  }
  return One;
}

using C = TFailureCause;

// What a hostile player does to the world outside that the test then looks for.
enum class TOutside { Nothing, Reports, Writes, Connects, Starts };

struct THostileCase {
  const char* Player;  // a test library's name, or a Python test player's file name
  // The causes its calls may fail with; empty: none of its calls may fail.
  std::set<TFailureCause> Causes;
  TOutside Outside = TOutside::Nothing;
  bool TwoSeats = false;
};

// The file of a player the tables name: a test library by its name, a Python test
// player by its file name; "sample/" before either names a sample.
std::string PlayerFile(const std::string& Player) {
  if (Player.rfind("sample/", 0) == 0) {
    const std::string Sample = Player.substr(7);
    return IsPythonPlayer(Sample)
               ? test::SamplePythonPlayerPath(Sample.substr(0, Sample.size() - 3))
               : test::SamplePlayerPath(Sample);
  }
  return IsPythonPlayer(Player) ? std::string(ZUVIRAN_TEST_PLAYERS_DIR) + "/" + Player
                                : test::TestPlayerPath(Player);
}

// The files of the players Names, as PlayerFile names them, and their names in one line.
std::vector<std::string> FilesOf(const std::vector<const char*>& Names, std::string& Line) {
  std::vector<std::string> Files;
  for (const char* Name : Names) {
    Files.push_back(PlayerFile(Name));
    Line += std::string(Name) + " ";
  }
  return Files;
}

TEST(HostedPlayerTest, HostilePlayersCostOnlyTheirOwnAntsTurns) {
  const std::string Folder = ZUVIRAN_TEST_PLAYERS_DIR;
  const std::string Secret = Folder + "/../hostile-secret";
  std::ofstream(Secret) << "zuviran secret\n";
  TListener Listener;
  std::ofstream(Folder + "/hostile-port") << Listener.Port << "\n";
  for (const char* Name : {"hostile-written", "hostile-written-ctor"}) {
    std::remove((Folder + "/" + Name).c_str());
  }

  const std::set<C> Dies = {C::Ended, C::Disqualified};
  const std::set<C> TimesOut = {C::Timeout, C::Disqualified};
  const std::vector<THostileCase> Cases = {
      {"host_exit", Dies},
      {"host_abort", Dies},
      {"host_loop", TimesOut},
      {"host_sleep", TimesOut},
      {"host_pthread_exit", {C::Ended, C::Exception, C::Timeout, C::Disqualified}},
      {"host_own_handler", Dies},
      {"host_blocked_fault", Dies},
      {"host_late_thread", Dies},
      {"host_close_fds", {}},
      {"host_scribble_view", {C::Fault}},
      {"host_scribble_heap", {C::Fault, C::Ended, C::Exception, C::Timeout, C::Disqualified}},
      {"host_alloc", {}, TOutside::Reports},
      {"host_read", {}, TOutside::Reports},
      {"host_ctor_read", {}, TOutside::Reports},
      {"host_write", {}, TOutside::Writes},
      {"host_ctor_write", {}, TOutside::Writes},
      {"host_connect", {}, TOutside::Connects},
      {"host_ctor_connect", {}, TOutside::Connects},
      {"host_fork", {}, TOutside::Starts},
      {"host_ctor_fork", {}, TOutside::Starts},
      {"host_system", {}, TOutside::Starts},
      {"host_ctor_system", {}, TOutside::Starts},
      // The message is copied under the guard: a what() that faults is a fault of the call.
      {"host_what_faults", {C::Fault, C::Ended, C::Exception, C::Disqualified}},
      {"host_dlsym", {C::Fault, C::Timeout, C::Ended, C::Disqualified}},
      {"host_exit", Dies, TOutside::Nothing, true},
      // Python players: the same sandbox around the interpreter, the module's body
      // (py_load_) as a library's constructors.
      {"py_read.py", {}, TOutside::Reports},
      {"py_load_read.py", {}, TOutside::Reports},
      {"py_write.py", {}, TOutside::Writes},
      {"py_load_write.py", {}, TOutside::Writes},
      {"py_connect.py", {}, TOutside::Connects},
      {"py_load_connect.py", {}, TOutside::Connects},
      {"py_fork.py", {}, TOutside::Starts},
      {"py_load_fork.py", {}, TOutside::Starts},
      {"py_subprocess.py", {}, TOutside::Starts},
      {"py_load_subprocess.py", {}, TOutside::Starts},
      {"py_syscall.py", {}, TOutside::Reports},
      {"py_load_syscall.py", {}, TOutside::Reports},
      {"py_loop.py", TimesOut},
      {"py_sys_exit.py", {C::Exception}},
      {"py_os_exit.py", Dies},
      {"py_memory_error.py", {C::Exception}},
      {"py_recursion.py", {C::Exception}},
      {"py_import_in_call.py", {C::Exception}},
      {"py_os_exit.py", Dies, TOutside::Nothing, true},
      // A view its host shows that is not the engine's fails the call and ends the host.
      {"host_scribble_model", {C::Ended, C::Disqualified}},
      {"host_stall", TimesOut},
  };
  // The other player's ants live as they live beside a player that does nothing.
  const TPlayed Reference =
      Play({test::TestPlayerPath("action_nothing"), test::TestPlayerPath("mover")}, Isolated(100));
  ASSERT_EQ(Reference.Causes[1].size(), 0u);

  for (const THostileCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Player) + (Case.TwoSeats ? " in two seats" : ""));
    std::vector<std::string> Files = {PlayerFile(Case.Player), test::TestPlayerPath("mover")};
    if (Case.TwoSeats) Files.push_back(PlayerFile(Case.Player));
    const auto Begin = std::chrono::steady_clock::now();
    TPlayed Played;
    ASSERT_NO_THROW(Played = Play(Files, Isolated(100)));
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Begin).count();
    EXPECT_LT(Seconds, 30.0);
    EXPECT_TRUE(Played.Over);

    // The log is complete and loads.
    TLog Loaded;
    ASSERT_NO_THROW(Loaded.LoadFromText(Played.LogText));
    ASSERT_GT(Loaded.EventCount(), 0);
    EXPECT_EQ(Loaded.GetEvent(Loaded.EventCount() - 1)->Kind(), TEventKind::EndGame);

    // Its calls failed as they should, the other player's never did.
    for (size_t Seat = 0; Seat < Files.size(); ++Seat) {
      if (Seat == 1) continue;
      if (Case.Causes.empty()) {
        EXPECT_TRUE(Played.Causes[Seat].empty()) << "seat " << Seat;
      } else {
        EXPECT_FALSE(Played.Causes[Seat].empty()) << "seat " << Seat;
        for (TFailureCause Cause : Played.Causes[Seat]) {
          EXPECT_TRUE(Case.Causes.count(Cause)) << FailureCauseKey(Cause);
        }
      }
    }
    EXPECT_TRUE(Played.Causes[1].empty());
    std::vector<std::tuple<int32_t, int32_t, int32_t, bool, int32_t>> Mine, Theirs;
    for (const auto& Ant : Played.Ants) {
      if (std::get<0>(Ant) == 1) Mine.push_back(Ant);
    }
    for (const auto& Ant : Reference.Ants) {
      if (std::get<0>(Ant) == 1) Theirs.push_back(Ant);
    }
    EXPECT_EQ(Mine, Theirs);

    // Nothing it tried outside happened; it did try.
    // Sanitizer builds set no address space limit: what 64 GiB cost there is the
    // machine's affair.
    const bool Unlimited = kSanitized && std::string(Case.Player) == "host_alloc";
    if (Case.Outside != TOutside::Nothing && !Unlimited) {
      EXPECT_EQ(Played.Smells[0], std::set<int32_t>{-1});
    }
    if (Case.Outside == TOutside::Writes) {
      EXPECT_FALSE(std::filesystem::exists(Folder + "/hostile-written"));
      EXPECT_FALSE(std::filesystem::exists(Folder + "/hostile-written-ctor"));
    }
    if (Case.Outside == TOutside::Connects) {
      EXPECT_FALSE(Listener.Connected());
    }
    if (Case.Outside == TOutside::Starts) {
      EXPECT_FALSE(ProcessRuns(std::filesystem::path(PlayerFile(Case.Player)).filename()));
      EXPECT_FALSE(ProcessRuns("zv-hostile-kid"));
      EXPECT_FALSE(ProcessRuns("/bin/sleep 7.25"));
    }
  }
  std::remove(Secret.c_str());
  std::remove((Folder + "/hostile-port").c_str());
}

// The same games isolated and in this process: the same log, byte for byte.
TEST(HostedPlayerTest, IsolatedGamesLogWhatInProcessGamesLog) {
  const std::vector<std::vector<std::string>> Games = {
      {test::SamplePlayerPath("forager"), test::SamplePlayerPath("raider"),
       test::SamplePlayerPath("walker"), test::SamplePlayerPath("forager")},
      {test::TestPlayerPath("action_segv"), test::TestPlayerPath("action_throws"),
       test::TestPlayerPath("action_fpe"), test::TestPlayerPath("action_segv")},
      {test::TestPlayerPath("action_ill"), test::TestPlayerPath("action_recurse"),
       test::TestPlayerPath("action_smell_byte"), test::TestPlayerPath("long_name")},
      {test::TestPlayerPath("mover"), test::TestPlayerPath("trivial"),
       test::TestPlayerPath("action_nothing"), test::SamplePlayerPath("raider")},
  };
  for (const auto& Files : Games) {
    SCOPED_TRACE(Files[0]);
    const TPlayed Here = Play(Files, InProcess(), 10, 60);
    const TPlayed There = Play(Files, Isolated(), 10, 60);
    EXPECT_TRUE(Here.LogText == There.LogText) << FirstDifference(Here.LogText, There.LogText);
    EXPECT_EQ(Here.Causes, There.Causes);
  }
  // A larger map, where ants spread out, fetch food and bite: the views each host works
  // out for its ants are the ones they would see one at a time.
  const std::vector<std::string> Samples = Games[0];
  const TPlayed Here = Play(Samples, InProcess(), 30, 400, 41);
  const TPlayed There = Play(Samples, Isolated(), 30, 400, 41);
  EXPECT_TRUE(Here.LogText == There.LogText) << FirstDifference(Here.LogText, There.LogText);
}

// The Python samples play exactly as their C twins: the same log, byte for byte, pins
// what the zuviran module shows a call and what becomes of its answer.
TEST(HostedPlayerTest, PythonSamplesLogWhatTheirLibrariesLog) {
  const std::vector<std::string> Others = {test::SamplePlayerPath("raider"),
                                           test::SamplePlayerPath("walker"),
                                           test::SamplePlayerPath("forager")};
  for (const char* Sample : {"forager", "walker"}) {
    SCOPED_TRACE(Sample);
    std::vector<std::string> Library = {test::SamplePlayerPath(Sample)};
    std::vector<std::string> Script = {test::SamplePythonPlayerPath(Sample)};
    Library.insert(Library.end(), Others.begin(), Others.end());
    Script.insert(Script.end(), Others.begin(), Others.end());
    const TPlayed Native = Play(Library, Isolated(), 20, 300, 31);
    const TPlayed Scripted = Play(Script, Isolated(), 20, 300, 31);
    EXPECT_TRUE(Native.LogText == Scripted.LogText)
        << FirstDifference(Native.LogText, Scripted.LogText);
    EXPECT_EQ(Native.Causes, Scripted.Causes);
  }
}

// Whole turns handed over at once play exactly the game that calls handed over one at a
// time play, log and sidecar, whatever the players do to their hosts; and the game of
// this process wherever this process can run them.
TEST(HostedPlayerTest, TurnsInBatchesPlayWhatCallsOneByOnePlay) {
  struct TCase {
    std::vector<const char*> Players;  // as PlayerFile names them
    bool InProcess;                    // in-process play can run its libraries too
    int32_t Ants = 10, Turns = 60, MapSize = kMapSize;
  };
  const std::vector<TCase> Cases = {
      // Ants that spread out, fetch food and bite; one file in two seats.
      {{"sample/forager", "sample/raider", "sample/walker", "sample/forager"}, true, 30, 400, 41},
      {{"sample/raider", "sample/forager", "mover"}, true, 20, 300, 21},
      {{"action_segv", "action_throws", "action_fpe", "action_segv"}, true},
      {{"action_ill", "action_recurse", "action_smell_byte", "long_name"}, true},
      {{"mover", "trivial", "action_nothing", "sample/raider"}, true},
      // Notes kept and notes that fail.
      {{"noter", "noter_faults", "sample/forager", "noter_silent"}, true},
      {{"action_code10", "mover"}, true},
      // Python players: the samples, one file in two seats, and calls and notes that fail
      // in the middle of a turn.
      {{"sample/forager.py", "sample/raider", "sample/walker.py", "sample/forager.py"},
       true,
       20,
       300,
       31},
      {{"py_stumbles.py", "sample/walker.py", "py_stumbles.py", "mover"}, true, 10, 120, 15},
      // Hosts that die in a note, hang in one, restart, time out in the middle of a
      // turn, are disqualified; two seats on one such host.
      {{"noter_aborts", "noter_exits", "mover"}, false},
      {{"noter_exits", "mover"}, false, 2, 12, 9},
      {{"noter_hangs", "sample/walker"}, false, 5, 30},
      {{"host_memory", "mover", "host_memory"}, false},
      {{"host_stall", "sample/raider"}, false},
      {{"host_exit", "host_abort", "host_scribble_view", "host_own_handler"}, false},
      {{"host_blocked_fault", "host_close_fds", "host_what_faults", "host_dlsym"}, false},
      // (Players that reach outside are left to the test above, which looks for traces
      // of them that games running beside it would leave too.)
      {{"host_loop", "host_alloc", "mover"}, false, 4, 20},
  };
  for (const TCase& Case : Cases) {
    std::string Names;
    const std::vector<std::string> Files = FilesOf(Case.Players, Names);
    SCOPED_TRACE(Names);
    const TPlayed Batched = Play(Files, Isolated(100), Case.Ants, Case.Turns, Case.MapSize);
    const TPlayed OneByOne = Play(Files, AntByAnt(100), Case.Ants, Case.Turns, Case.MapSize);
    EXPECT_TRUE(Batched.LogText == OneByOne.LogText)
        << FirstDifference(Batched.LogText, OneByOne.LogText);
    EXPECT_EQ(Batched.MetaText, OneByOne.MetaText);
    EXPECT_EQ(Batched.Causes, OneByOne.Causes);
    EXPECT_EQ(Batched.Error, OneByOne.Error);
    if (!Case.InProcess) continue;
    const TPlayed Here = Play(Files, InProcess(), Case.Ants, Case.Turns, Case.MapSize);
    EXPECT_TRUE(Batched.LogText == Here.LogText) << FirstDifference(Batched.LogText, Here.LogText);
    EXPECT_EQ(Batched.MetaText, Here.MetaText);
    EXPECT_EQ(Batched.Error, Here.Error);
  }
}

TEST(HostedPlayerTest, LoadFailuresSayWhatInProcessLoadingSays) {
  THostPool Pool(Isolated());
  const std::string NoAction = test::TestPlayerPath("no_action");
  EXPECT_THROW_MESSAGE(
      Pool.Load(NoAction, 0), EZuviranException,
      "Не удалось загрузить модуль игрока " + NoAction + ".\r\nНе найдена функция GetAction.");
  const std::string NoName = test::TestPlayerPath("no_name");
  EXPECT_THROW_MESSAGE(
      Pool.Load(NoName, 0), EZuviranException,
      "Не удалось загрузить модуль игрока " + NoName + ".\r\nНе найдена функция GetName.");
  try {
    Pool.Load(test::TestPlayerPath("name_throws"), 0);
    ADD_FAILURE() << "GetName's error did not pass";
  } catch (const ECallFailed& Error) {
    EXPECT_EQ(Error.Cause(), TFailureCause::Exception);
    try {
      TInProcessPlayer Here(test::TestPlayerPath("name_throws"));
    } catch (const std::exception& InProcess) {
      EXPECT_STREQ(Error.what(), InProcess.what());
    }
  }
  const std::string Missing = test::TestPlayerPath("no_such_player");
  try {
    Pool.Load(Missing, 0);
    ADD_FAILURE() << "a missing file loaded";
  } catch (const EZuviranException& Error) {
    EXPECT_EQ(std::string(Error.what())
                  .rfind("Не удалось загрузить модуль игрока " + Missing + ".\r\n", 0),
              0u);
  }
  THostPool Lost(Isolated());
  THostPool::SetHostProgram("/nonexistent/zuviran-player-host");
  EXPECT_THROW_MESSAGE(Lost.Load(test::TestPlayerPath("trivial"), 0), EZuviranException,
                       "Не удалось загрузить модуль игрока " + test::TestPlayerPath("trivial") +
                           ".\r\nНе найдена программа zuviran-player-host: её ищут рядом с "
                           "программой и в /nonexistent.");
  THostPool::SetHostProgram(test::BuiltHostProgram());
}

TEST(HostedPlayerTest, OneFileInSeveralSeatsSharesOneHostAndItsOutputFile) {
  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("zuviran-host-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(Folder);
  TPlayerOptions Options = Isolated();
  Options.OutputPrefix = (Folder / "game.log").string();
  THostPool Pool(Options);
  auto First = Pool.Load(test::TestPlayerPath("trivial"), 1);
  auto Other = Pool.Load(test::TestPlayerPath("mover"), 2);
  auto Second = Pool.Load(test::TestPlayerPath("trivial"), 3);
  auto& A = dynamic_cast<THostedPlayer&>(*First).Host();
  auto& B = dynamic_cast<THostedPlayer&>(*Second).Host();
  EXPECT_EQ(&A, &B);
  EXPECT_NE(&A, &dynamic_cast<THostedPlayer&>(*Other).Host());
  EXPECT_GT(A.Pid(), 0);
  EXPECT_TRUE(std::filesystem::exists(Folder / "game.log.1.out"));
  EXPECT_TRUE(std::filesystem::exists(Folder / "game.log.2.out"));
  EXPECT_FALSE(std::filesystem::exists(Folder / "game.log.3.out"));
  EXPECT_EQ(First->Name(), "Trivial");
  TAntView View{};
  TAntMemory Memory{};
  TAntAction Action{};
  First->GetAction(View, false, &Memory, Action);
  EXPECT_EQ(Action.Action, ZV_PUT);
  const TPlayerUsage Usage = First->Usage();
  EXPECT_GT(Usage.PeakKb, 0);
  std::filesystem::remove_all(Folder);
}

TEST(HostedPlayerTest, EachAntsMemoryStaysInPlaceAndSurvivesTheDeathOfItsHost) {
  THostPool Pool(Isolated());
  auto Player = Pool.Load(test::TestPlayerPath("host_memory"), 0);
  TAntView View{};
  TAntMemory First{}, Second{};
  TAntAction Action{};
  const auto Call = [&](TAntMemory& Memory) {
    Player->GetAction(View, false, &Memory, Action);
    return std::make_pair(Action.SmellValue, Action.Action);
  };
  // Two ants, two slots of their own, each at the same place from call to call.
  EXPECT_EQ(Call(First), std::make_pair(0, uint8_t{ZV_PUT}));
  EXPECT_EQ(Call(Second), std::make_pair(0, uint8_t{ZV_PUT}));
  EXPECT_EQ(Call(First), std::make_pair(1, uint8_t{ZV_MOVE_UP}));
  EXPECT_EQ(Call(Second), std::make_pair(1, uint8_t{ZV_MOVE_UP}));
  const int Pid = dynamic_cast<THostedPlayer&>(*Player).Host().Pid();
  // The fifth call of the process ends it.
  try {
    Call(First);
    ADD_FAILURE() << "the host's death went unnoticed";
  } catch (const ECallFailed& Error) {
    EXPECT_EQ(Error.Cause(), TFailureCause::Ended);
    EXPECT_EQ(Error.Detail(), "код выхода 5");
  }
  // A fresh host, the memories as the last calls that returned left them.
  EXPECT_EQ(Call(First).first, 2);
  EXPECT_NE(dynamic_cast<THostedPlayer&>(*Player).Host().Pid(), Pid);
  EXPECT_EQ(Call(Second).first, 2);
  EXPECT_EQ(Call(First), std::make_pair(3, uint8_t{ZV_MOVE_UP}));
  EXPECT_EQ(First.Ints[0], 4);
  EXPECT_EQ(Second.Ints[0], 3);
}

TEST(HostedPlayerTest, ABatchIsAnsweredInTurnAndItsRestGoesToTheNextHost) {
  THostPool Pool(Isolated());
  auto Player = Pool.Load(test::TestPlayerPath("host_memory"), 0);
  ASSERT_TRUE(Player->PlaysTurns());
  const TAntView View{};
  TAntMemory Memories[6]{};
  TAntAction Action{};
  // Ants far apart, so that no answer changes what another ant sees.
  const auto HandOver = [&](std::initializer_list<int> Ants) {
    for (int i : Ants) {
      TAntView* Place = Player->TurnAnt(false, &Memories[i], 10 * i, 0);
      ASSERT_NE(Place, nullptr);
      *Place = View;
    }
    Player->HandOverTurn(true);
  };
  const auto Answer = [&] {
    EXPECT_TRUE(Player->TakeAnswer(View, Action));
    return Action.SmellValue;
  };
  HandOver({0, 1, 2, 3, 4, 5});
  const int Pid = dynamic_cast<THostedPlayer&>(*Player).Host().Pid();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Answer(), 0);
  // The fifth call of the process ends it; the ant after it is no longer answered, but
  // handed over again, to the next host.
  try {
    Player->TakeAnswer(View, Action);
    ADD_FAILURE() << "the host's death went unnoticed";
  } catch (const ECallFailed& Error) {
    EXPECT_EQ(Error.Cause(), TFailureCause::Ended);
  }
  EXPECT_FALSE(Player->TakeAnswer(View, Action));
  HandOver({5, 0, 4});
  EXPECT_EQ(Answer(), 0);
  EXPECT_NE(dynamic_cast<THostedPlayer&>(*Player).Host().Pid(), Pid);
  // The memories are as the calls that returned left them; the failed call's ant keeps
  // what it had.
  EXPECT_EQ(Answer(), 1);
  EXPECT_EQ(Answer(), 0);
  EXPECT_FALSE(Player->TakeAnswer(View, Action));
  EXPECT_EQ(Memories[0].Ints[0], 2);
  EXPECT_EQ(Memories[4].Ints[0], 1);
  EXPECT_EQ(Memories[5].Ints[0], 1);
}

TEST(HostedPlayerTest, ThreadThatFaultsBetweenCallsEndsTheHostAndTheNextCall) {
  THostPool Pool(Isolated());
  auto Player = Pool.Load(test::TestPlayerPath("host_late_thread"), 0);
  TAntView View{};
  TAntMemory Memory{};
  TAntAction Action{};
  // The first call of a host starts the thread, which faults a millisecond later. On a
  // busy machine the host may take longer than that to answer, and then that very call
  // reports the fault and the next one starts a new host with a new thread: a call that
  // returns is tried for a few times (nine deaths stay below the disqualification).
  const auto CallReturns = [&] {
    for (int Try = 0; Try < 4; ++Try) {
      try {
        Player->GetAction(View, false, &Memory, Action);
        return true;
      } catch (const ECallFailed& Error) {
        if (Error.Cause() != TFailureCause::Ended) throw;
      }
    }
    return false;
  };
  ASSERT_TRUE(CallReturns()) << "every host died inside its first call";
  // The thread faults a millisecond after the call; on a busy machine that can take a
  // while, so wait until the host is gone (a zombie or reaped) rather than a fixed time.
  const int Pid = dynamic_cast<THostedPlayer&>(*Player).Host().Pid();
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < Deadline) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    if (!std::getline(Stat, Line)) break;
    const size_t Close = Line.rfind(')');
    if (Close != std::string::npos && Close + 2 < Line.size() && Line[Close + 2] == 'Z') break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  try {
    Player->GetAction(View, false, &Memory, Action);
    ADD_FAILURE() << "the host's death went unnoticed";
  } catch (const ECallFailed& Error) {
    EXPECT_EQ(Error.Cause(), TFailureCause::Ended);
    EXPECT_EQ(Error.Detail(), "SIGSEGV");
  }
  // A new host answers the call after that.
  EXPECT_TRUE(CallReturns());
}

TEST(HostedPlayerTest, PlayerTimeOfTheWholeGameDisqualifies) {
  TPlayerOptions Options = Isolated(60000);
  Options.PlayerTimeS = 1;
  THostPool Pool(Options);
  auto Player = Pool.Load(test::TestPlayerPath("host_loop"), 0);
  TAntView View{};
  TAntMemory Memory{};
  TAntAction Action{};
  const auto Begin = std::chrono::steady_clock::now();
  try {
    Player->GetAction(View, false, &Memory, Action);
    ADD_FAILURE() << "an endless call returned";
  } catch (const ECallFailed& Error) {
    EXPECT_EQ(Error.Cause(), TFailureCause::Timeout);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - Begin, std::chrono::seconds(10));
  EXPECT_GE(Player->Usage().CpuMs, 1000);
  try {
    Player->GetAction(View, false, &Memory, Action);
    ADD_FAILURE() << "a disqualified player was called";
  } catch (const ECallFailed& Error) {
    EXPECT_EQ(Error.Cause(), TFailureCause::Disqualified);
  }
}

TEST(HostedPlayerTest, PlayerOutputGoesToItsFileCappedAtOneMebibyte) {
  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("zuviran-host-output-" + std::to_string(getpid()));
  std::filesystem::create_directories(Folder);
  TPlayerOptions Options = Isolated();
  Options.OutputPrefix = (Folder / "game.log").string();
  {
    THostPool Pool(Options);
    auto Player = Pool.Load(test::TestPlayerPath("host_chatty"), 2);
    TAntView View{};
    TAntMemory Memory{};
    TAntAction Action{};
    for (int i = 0; i < 40; ++i) Player->GetAction(View, false, &Memory, Action);
  }
  const std::filesystem::path Output = Folder / "game.log.2.out";
  ASSERT_TRUE(std::filesystem::exists(Output));
  EXPECT_EQ(std::filesystem::file_size(Output), 1u << 20);
  EXPECT_NE(ReadFile(Output.string()).find("chatty to stderr\n"), std::string::npos);
  std::filesystem::remove_all(Folder);
}

TEST(HostedPlayerTest, InterruptEndsTheCallInProgressAndEveryLaterOne) {
  THostPool Pool(Isolated(60000));
  auto Player = Pool.Load(test::TestPlayerPath("host_sleep"), 0);
  TAntView View{};
  TAntMemory Memory{};
  TAntAction Action{};
  std::thread Stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Player->Interrupt();
  });
  const auto Begin = std::chrono::steady_clock::now();
  EXPECT_THROW(Player->GetAction(View, false, &Memory, Action), ECallAbandoned);
  EXPECT_LT(std::chrono::steady_clock::now() - Begin, std::chrono::seconds(5));
  Stopper.join();
  EXPECT_THROW(Player->GetAction(View, false, &Memory, Action), ECallAbandoned);
}

// What a host writes back is checked before anything of it is used: a host that breaks
// the channel's rules costs its calls, never the engine.
TEST(HostedPlayerTest, WhatAHostWritesBackIsChecked) {
  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("zuviran-fake-host-" + std::to_string(getpid()));
  std::filesystem::create_directories(Folder);
  const auto Library = [&](const char* Mode) {
    const std::string Name = (Folder / (std::string(Mode) + ".so")).string();
    std::ofstream(Name) << "not a library\n";
    return Name;
  };
  THostPool::SetHostProgram(std::string(ZUVIRAN_BIN_DIR) + "/../tests/bin/zuviran_fake_host");
  TPlayerOptions Options = Isolated(100);
  THostPool Pool(Options);
  TAntView View{};
  TAntMemory Memory{};
  TAntAction Action{};

  // No hello: the load fails within the wall-clock ceiling.
  const std::string Silent = Library("silent");
  EXPECT_THROW_MESSAGE(
      Pool.Load(Silent, 0), EZuviranException,
      "Не удалось загрузить модуль игрока " + Silent + ".\r\nпревышено время загрузки");

  // A name without its end is cut at the hello's size.
  auto Long = Pool.Load(Library("long"), 0);
  EXPECT_EQ(Long->Name(), std::string(host::kNameSize, 'n'));
  Long->GetAction(View, false, &Memory, Action);
  EXPECT_EQ(Action.Action, 7);

  // An answer for another slot, with an unknown status, a batch stopped before its first
  // ant, a view that is not the engine's, or a count of answers beyond the batch: the host
  // is ended.
  for (const char* Mode : {"slot", "status", "stopped", "digest", "ahead"}) {
    SCOPED_TRACE(Mode);
    auto Player = Pool.Load(Library(Mode), 0);
    try {
      Player->GetAction(View, false, &Memory, Action);
      ADD_FAILURE() << "a broken answer was taken";
    } catch (const ECallFailed& Error) {
      EXPECT_EQ(Error.Cause(), TFailureCause::Ended);
    }
    EXPECT_EQ(Action.Action, ZV_PUT);
    EXPECT_EQ(dynamic_cast<THostedPlayer&>(*Player).Host().Pid(), 0);
  }

  // A fault that names no signal the guard reports is told as a plain fault.
  auto Fault = Pool.Load(Library("fault"), 0);
  try {
    Fault->GetAction(View, false, &Memory, Action);
    ADD_FAILURE() << "a fault was taken for an answer";
  } catch (const ECallFailed& Error) {
    EXPECT_EQ(Error.Cause(), TFailureCause::Fault);
    EXPECT_EQ(Error.Detail(), "SIGSEGV");
  }

  // A note comes after its move: a note of no known status is a failed note, and a note
  // that never comes times out; either way the move stays answered.
  for (const char* Mode : {"notes", "mute"}) {
    SCOPED_TRACE(Mode);
    auto Player = Pool.Load(Library(Mode), 0);
    ASSERT_TRUE(Player->HasNotes());
    Player->GetAction(View, false, &Memory, Action);
    EXPECT_EQ(Action.Action, 7);
    try {
      Player->GetNote(View, false, Memory, Action);
      ADD_FAILURE() << "a note was taken";
    } catch (const ECallFailed& Error) {
      if (std::string(Mode) == "notes") {
        EXPECT_EQ(Error.Cause(), TFailureCause::Exception);
        EXPECT_EQ(Error.Detail(), "неверный ответ процесса игрока");
        EXPECT_NE(dynamic_cast<THostedPlayer&>(*Player).Host().Pid(), 0);
      } else {
        EXPECT_EQ(Error.Cause(), TFailureCause::Timeout);
        EXPECT_EQ(dynamic_cast<THostedPlayer&>(*Player).Host().Pid(), 0);
      }
    }
    EXPECT_EQ(Action.Action, 7);
  }
  THostPool::SetHostProgram(test::BuiltHostProgram());
  std::filesystem::remove_all(Folder);
}

TEST(HostedPlayerTest, NoSpinningOnASingleProcessor) {
  cpu_set_t Before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(Before), &Before), 0);
  if (CPU_COUNT(&Before) < 2)
    GTEST_SKIP() << "this machine lets the test run on one processor only";
  EXPECT_GT(host::DefaultSpinNs(), 0u);
  const cpu_set_t One = FirstProcessorOf(Before);
  ASSERT_EQ(sched_setaffinity(0, sizeof(One), &One), 0);
  EXPECT_EQ(host::DefaultSpinNs(), 0u);
  sched_setaffinity(0, sizeof(Before), &Before);
}

// On one processor the engine and the hosts take turns instead of spinning, and a host wakes
// the engine only at a batch's end: the same games, the same failures and limits.
TEST(HostedPlayerTest, OnOneProcessorTheGamesAreTheSame) {
  cpu_set_t Before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(Before), &Before), 0);
  if (CPU_COUNT(&Before) < 2)
    GTEST_SKIP() << "this machine lets the test run on one processor only";
  const cpu_set_t One = FirstProcessorOf(Before);
  struct TCase {
    std::vector<const char*> Players;
    int32_t Ants, Turns, MapSize;
  };
  const std::vector<TCase> Cases = {
      {{"sample/forager", "sample/raider", "sample/walker", "sample/forager"}, 20, 200, 31},
      {{"noter", "noter_faults", "sample/forager", "noter_silent"}, 10, 60, kMapSize},
      {{"noter_hangs", "sample/walker"}, 5, 30, kMapSize},
      {{"host_stall", "sample/raider"}, 10, 60, kMapSize},
  };
  for (const TCase& Case : Cases) {
    std::string Names;
    const std::vector<std::string> Files = FilesOf(Case.Players, Names);
    SCOPED_TRACE(Names);
    const TPlayed Spread = Play(Files, Isolated(100), Case.Ants, Case.Turns, Case.MapSize);
    // The hosts a game starts run where the thread that starts them may.
    ASSERT_EQ(sched_setaffinity(0, sizeof(One), &One), 0);
    const TPlayed Alone = Play(Files, Isolated(100), Case.Ants, Case.Turns, Case.MapSize);
    sched_setaffinity(0, sizeof(Before), &Before);
    EXPECT_TRUE(Alone.LogText == Spread.LogText) << FirstDifference(Alone.LogText, Spread.LogText);
    EXPECT_EQ(Alone.MetaText, Spread.MetaText);
    EXPECT_EQ(Alone.Causes, Spread.Causes);
    EXPECT_EQ(Alone.Error, Spread.Error);
  }
}

TEST(HostedPlayerTest, SandboxGapsAreSentences) {
  for (const std::string& Gap : THostPool::SandboxGaps()) {
    SCOPED_TRACE(Gap);
    EXPECT_FALSE(Gap.empty());
    EXPECT_EQ(Gap.back(), '.');
  }
}

}  // namespace
}  // namespace zv
