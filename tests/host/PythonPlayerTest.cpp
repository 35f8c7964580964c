// Python players in their host: what the zuviran module hands a call, what becomes of
// a call's returns and exceptions, the interpreter's settings, and the failures of
// loading one, each as the engine sees it through TPlayer.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/HostPool.h"
#include "host/HostedPlayer.h"
#include "support/ExpectThrow.h"
#include "support/HostProgram.h"
#include "support/TestPlayers.h"

namespace zv {
namespace {

TPlayerOptions Isolated(int32_t CallTimeoutMs = 2000) {
  TPlayerOptions Options;
  Options.CallTimeoutMs = CallTimeoutMs;
  return Options;
}

// One call of the probe player with its case in the memory's first byte. The host
// knows an ant by the address of its memory, so every call gets an ant of its own.
struct TProbeCall {
  TAntMemory* Memory;
  TAntAction Action{};
};

std::deque<TAntMemory>& Ants() {
  static std::deque<TAntMemory> Memories;
  return Memories;
}

TProbeCall Ask(TPlayer& Player, uint8_t Case, uint8_t Choice = 0, const TAntView& View = {},
               bool HasFood = false) {
  TProbeCall Call{&Ants().emplace_back()};
  Call.Memory->Bytes[0] = Case;
  Call.Memory->Bytes[1] = Choice;
  Player.GetAction(View, HasFood, Call.Memory, Call.Action);
  return Call;
}

TEST(PythonPlayerTest, CallsSeeTheViewAndTheMemoryAsCDoes) {
  THostPool Pool(Isolated());
  auto Player = Pool.Load(test::TestPythonPlayerPath("py_probe"), 0);
  EXPECT_EQ(Player->Name(), "Зонд");
  EXPECT_TRUE(Player->HasNotes());

  // Every cell different, so a swapped dx and dy or a field read from the wrong byte
  // shows.
  TAntView View{};
  for (int i = 0; i < 9; ++i) {
    uint8_t* Flags = &View.Cells[i].OwnAnt;
    for (int Bit = 0; Bit < 6; ++Bit) Flags[Bit] = ((i + 1) >> (Bit % 4)) & 1;
  }
  View.Cells[ZV_CELL(1, -1)].SmellValue = 4321;
  View.Cells[ZV_CELL(1, -1)].SmellIntensity = 77;
  const TProbeCall Seen = Ask(*Player, 1, 0, View, true);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    int Expected = 0;
    for (int Bit = 0; Bit < 6; ++Bit) Expected |= (&View.Cells[i].OwnAnt)[Bit] << Bit;
    EXPECT_EQ(Seen.Memory->Bytes[1 + i], Expected);
  }
  EXPECT_EQ(Seen.Memory->Bytes[10], 1);
  EXPECT_EQ(Seen.Action.Action, ZV_PUT);
  EXPECT_NE(Seen.Action.PutSmell, 0);
  EXPECT_EQ(Seen.Action.SmellValue, 4321 * 1000 + 77);

  // struct.pack_into writes the memory in place.
  const TProbeCall Packed = Ask(*Player, 6);
  EXPECT_EQ(Packed.Memory->Ints[1], -123456);
  EXPECT_EQ(Packed.Action.Action, ZV_BITE_RIGHT);
  EXPECT_EQ(Packed.Action.PutSmell, 0);

  // What a call wrote before its exception stays, as a C player's writes before a fault.
  TAntMemory& Failed = Ants().emplace_back();
  Failed.Bytes[0] = 2;
  try {
    TAntAction Action{};
    Player->GetAction(View, false, &Failed, Action);
    ADD_FAILURE() << "the exception did not fail the call";
  } catch (const ECallFailed& Error) {
    EXPECT_EQ(Error.Cause(), TFailureCause::Exception);
    EXPECT_STREQ(Error.what(), "ValueError: after a write");
  }
  EXPECT_EQ(Failed.Bytes[1], 0xAB);

  // The memory and its slices kept past the call raise on use.
  Ask(*Player, 3);
  const TProbeCall Later = Ask(*Player, 4);
  EXPECT_EQ(Later.Action.SmellValue, 2) << "tens: the uses that worked; ones: what was kept";
}

TEST(PythonPlayerTest, ReturnsAreActionsOrFailedCalls) {
  THostPool Pool(Isolated());
  auto Player = Pool.Load(test::TestPythonPlayerPath("py_probe"), 0);
  struct TCase {
    const char* Returned;
    int Action;  // -1: the call fails
    int Smell;   // with Action: the smell left, or none (-1)
  };
  // In the order of RETURNS in py_probe.py.
  const TCase kCases[] = {
      {"7", 7, -1},
      {"(3, -7)", 3, -7},
      // A code the rules do not know goes to the engine, which stops the game, as from C.
      {"10", 10, -1},
      {"255", 255, -1},
      {"True", -1, 0},
      {"256", -1, 0},
      {"-1", -1, 0},
      {"(1, 2147483648)", -1, 0},
      {"(1, True)", -1, 0},
      {"'8'", -1, 0},
      {"3.0", -1, 0},
      {"None", -1, 0},
      {"(1,)", -1, 0},
      {"(1, 2, 3)", -1, 0},
  };
  uint8_t Choice = 0;
  for (const TCase& Case : kCases) {
    SCOPED_TRACE(Case.Returned);
    if (Case.Action >= 0) {
      const TProbeCall Call = Ask(*Player, 5, Choice);
      EXPECT_EQ(Call.Action.Action, Case.Action);
      EXPECT_EQ(Call.Action.PutSmell != 0, Case.Smell != -1);
      if (Case.Smell != -1) {
        EXPECT_EQ(Call.Action.SmellValue, Case.Smell);
      }
    } else {
      try {
        Ask(*Player, 5, Choice);
        ADD_FAILURE() << "the return did not fail the call";
      } catch (const ECallFailed& Error) {
        EXPECT_EQ(Error.Cause(), TFailureCause::Exception);
        EXPECT_EQ(std::string(Error.what())
                      .rfind(std::string("get_action вернула ") + Case.Returned + ": ", 0),
                  0u)
            << Error.what();
      }
    }
    ++Choice;
  }
}

TEST(PythonPlayerTest, NotesAreNoneATextOrATextWithAMark) {
  THostPool Pool(Isolated());
  auto Player = Pool.Load(test::TestPythonPlayerPath("py_probe"), 0);
  struct TCase {
    const char* Returned;
    bool Fails;
    const char* Text;
    uint8_t Mark, Colour;
    int32_t Dx, Dy;
  };
  // In the order of NOTES in py_probe.py.
  const TCase kCases[] = {
      {"None", false, "", 0, 0, 0, 0},
      {"'сюда'", false, "сюда", 0, 0, 0, 0},
      {"('туда', -1, 1, NOTE_RED)", false, "туда", 1, ZV_NOTE_RED, -1, 1},
      {"(1, 2, 3, 4)", true, "", 0, 0, 0, 0},
      {"('x', 0, 0, 300)", true, "", 0, 0, 0, 0},
      {"b'bytes'", true, "", 0, 0, 0, 0},
      {"('x', 0, 0)", true, "", 0, 0, 0, 0},
  };
  uint8_t Choice = 0;
  for (const TCase& Case : kCases) {
    SCOPED_TRACE(Case.Returned);
    const TProbeCall Call = Ask(*Player, 8, Choice++);
    EXPECT_EQ(Call.Action.Action, ZV_MOVE_DOWN);
    if (Case.Fails) {
      try {
        Player->GetNote({}, false, *Call.Memory, Call.Action);
        ADD_FAILURE() << "the note did not fail";
      } catch (const ECallFailed& Error) {
        EXPECT_EQ(std::string(Error.what()).rfind("get_note вернула ", 0), 0u) << Error.what();
      }
      continue;
    }
    const TAntNote& Note = Player->GetNote({}, false, *Call.Memory, Call.Action);
    EXPECT_EQ(std::string(Note.Text), Case.Text);
    EXPECT_EQ(Note.Mark, Case.Mark);
    EXPECT_EQ(Note.Colour, Case.Colour);
    EXPECT_EQ(Note.Dx, Case.Dx);
    EXPECT_EQ(Note.Dy, Case.Dy);
  }
}

TEST(PythonPlayerTest, TheInterpreterIsIsolatedAndAlikeInEveryRun) {
  int32_t Hash = 0;
  for (int Run = 0; Run < 2; ++Run) {
    SCOPED_TRACE(Run);
    THostPool Pool(Isolated());
    auto Player = Pool.Load(test::TestPythonPlayerPath("py_probe"), 0);
    // No user site, no environment, no site, UTF-8, no bytecode, one-thread pools,
    // SIGINT ignored, no PYTHON* variables.
    EXPECT_EQ(Ask(*Player, 11).Action.SmellValue, 0xFF);
    const int32_t Seen = Ask(*Player, 10).Action.SmellValue;
    if (Run == 1) {
      EXPECT_EQ(Seen, Hash) << "the string hash differs between runs";
    }
    Hash = Seen;

    // A Ctrl+C or a SIGTERM reaches the host with nobody charged for it.
    const int Pid = dynamic_cast<THostedPlayer&>(*Player).Host().Pid();
    ASSERT_GT(Pid, 0);
    kill(Pid, SIGINT);
    kill(Pid, SIGTERM);
    EXPECT_EQ(Ask(*Player, 6).Action.Action, ZV_BITE_RIGHT);
    EXPECT_EQ(dynamic_cast<THostedPlayer&>(*Player).Host().Pid(), Pid);
  }
}

TEST(PythonPlayerTest, WhatACallPrintedIsKeptWhenItHangs) {
  const std::filesystem::path Folder = std::filesystem::temp_directory_path() /
                                       ("zuviran-python-output-" + std::to_string(getpid()));
  std::filesystem::create_directories(Folder);
  TPlayerOptions Options = Isolated(100);
  Options.OutputPrefix = (Folder / "game.log").string();
  {
    THostPool Pool(Options);
    auto Player = Pool.Load(test::TestPythonPlayerPath("py_probe"), 0);
    EXPECT_THROW(Ask(*Player, 9), ECallFailed);
    // The traceback of a failed call follows.
    EXPECT_THROW(Ask(*Player, 2), ECallFailed);
  }
  std::ifstream Output(Folder / "game.log.0.out");
  std::stringstream Text;
  Text << Output.rdbuf();
  EXPECT_NE(Text.str().find("before the hang\n"), std::string::npos) << Text.str();
  EXPECT_NE(Text.str().find("raise ValueError(\"after a write\")\n"), std::string::npos)
      << Text.str();
  std::filesystem::remove_all(Folder);
}

// Past the output file's limit what a player prints is lost, as a library's is; its
// calls go on.
TEST(PythonPlayerTest, OutputPastItsLimitIsLostAndTheCallsGoOn) {
  const std::filesystem::path Folder = std::filesystem::temp_directory_path() /
                                       ("zuviran-python-chatty-" + std::to_string(getpid()));
  std::filesystem::create_directories(Folder);
  TPlayerOptions Options = Isolated();
  Options.OutputPrefix = (Folder / "game.log").string();
  {
    THostPool Pool(Options);
    auto Player = Pool.Load(test::TestPythonPlayerPath("py_chatty"), 1);
    TAntMemory Memory{};
    for (int i = 0; i < 20; ++i) {
      TAntAction Action{};
      EXPECT_NO_THROW(Player->GetAction({}, false, &Memory, Action)) << "call " << i;
    }
  }
  EXPECT_EQ(std::filesystem::file_size(Folder / "game.log.1.out"), 1u << 20);
  std::filesystem::remove_all(Folder);
}

TEST(PythonPlayerTest, LoadFailuresSayWhy) {
  struct TCase {
    const char* Player;
    const char* Second;  // the message's second line; nullptr: GetName's failure
  };
  const TCase kCases[] = {
      {"py_no_action", "Не найдена функция get_action."},
      {"py_no_module", "ModuleNotFoundError: No module named 'no_such_module_of_zuviran'"},
      {"py_syntax", "SyntaxError: expected ':' (py_syntax.py, line 1)"},
      {"py_name_fails", nullptr},
      {"py_no_such_file", nullptr},
  };
  THostPool Pool(Isolated());
  for (const TCase& Case : kCases) {
    SCOPED_TRACE(Case.Player);
    const std::string File = test::TestPythonPlayerPath(Case.Player);
    if (std::string(Case.Player) == "py_name_fails") {
      EXPECT_THROW_MESSAGE(Pool.Load(File, 0), ECallFailed, "KeyError: 'name'");
    } else if (Case.Second == nullptr) {
      try {
        Pool.Load(File, 0);
        ADD_FAILURE() << "a missing file loaded";
      } catch (const EZuviranException& Error) {
        EXPECT_EQ(std::string(Error.what())
                      .rfind("Не удалось загрузить модуль игрока " + File + ".\r\n", 0),
                  0u);
      }
    } else {
      EXPECT_THROW_MESSAGE(Pool.Load(File, 0), EZuviranException,
                           "Не удалось загрузить модуль игрока " + File + ".\r\n" + Case.Second);
    }
  }
  // Without its host program no Python player loads, and the message names the program.
  THostPool Lost(Isolated());
  THostPool::SetHostProgram("/nonexistent/zuviran-player-host");
  const std::string Probe = test::TestPythonPlayerPath("py_probe");
  EXPECT_THROW_MESSAGE(Lost.Load(Probe, 0), EZuviranException,
                       "Не удалось загрузить модуль игрока " + Probe +
                           ".\r\nНе найдена программа zuviran-python-host: её ищут рядом с "
                           "программой и в /nonexistent.");
  THostPool::SetHostProgram(test::BuiltHostProgram());
  // Without get_name the player is named after its file.
  EXPECT_EQ(Pool.Load(test::TestPythonPlayerPath("py_nameless"), 0)->Name(), "py_nameless");
}

TEST(PythonPlayerTest, NumpyImportsAndComputesInTheSandbox) {
  if (!std::filesystem::exists("/usr/lib/python3/dist-packages/numpy")) {
    GTEST_SKIP() << "numpy is not installed (python3-numpy)";
  }
  THostPool Pool(Isolated());
  auto Player = Pool.Load(test::TestPythonPlayerPath("py_numpy"), 0);
  TAntMemory Memory{};
  TAntAction Action{};
  Player->GetAction({}, false, &Memory, Action);
  EXPECT_EQ(Action.SmellValue, 285 + 333);
}

TEST(PythonPlayerTest, PythonPlayersRunInTheirHostEvenInAnInProcessGame) {
  TPlayerOptions Options = Isolated();
  Options.Isolated = false;
  THostPool Pool(Options);
  auto Player = Pool.Load(test::TestPythonPlayerPath("py_probe"), 0);
  EXPECT_GT(dynamic_cast<THostedPlayer&>(*Player).Host().Pid(), 0);
}

}  // namespace
}  // namespace zv
