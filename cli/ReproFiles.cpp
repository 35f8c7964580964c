/*
 * Turns one recorded player call into the texts of a small folder that can repeat it: call.json, a
 * README and either a C program with its CMake file or a Python script. MakeReproFiles picks the
 * branch by the player's file, writes the view, memory and answer as literals of that language and
 * puts them into text templates through FillMarkers. The generated programs carry their own copy
 * of the data and do not read call.json, so a new input of the call has to go into CallJson and
 * both program templates. ReproRunHelp works from the finished texts.
 */
#include "cli/ReproFiles.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/Format.h"
#include "cli/StarterPlayer.h"
#include "sim/PlayerOptions.h"

namespace zv {

namespace {

using TJson = nlohmann::ordered_json;

// Two digits per byte with the leading zero kept, so 10 gives 0a and 32 bytes give 64 characters.
// The fixed width matters because repro.py reads the same text back with bytes.fromhex.
std::string Hex(const TAntMemory& Memory) {
  std::string Text;
  char Byte[4];
  for (const uint8_t b : Memory.Bytes) {
    std::snprintf(Byte, sizeof Byte, "%02x", b);
    Text += Byte;
  }
  return Text;
}

// The keys come out in the order of the assignments, which ordered_json keeps. Exactly one of
// "answer" and "failure" is present, chosen by whether Failure is empty, while both memories are
// written in either case.
TJson CallJson(const TReproCall& r) {
  const TWatchedCall& c = r.Call;
  TJson Doc;
  Doc["format"] = 1;
  Doc["log"] = r.LogPath;
  Doc["player"] = r.PlayerFile;
  Doc["name"] = r.PlayerName;
  Doc["hill"] = r.Hill;
  Doc["turn"] = r.Turn;
  Doc["ant"] = r.Ant;
  Doc["has_food"] = c.HasFood;
  Doc["view"] = TJson::array();
  // dx is the outer loop, so the cells come out as (-1, -1), (-1, 0), (-1, 1), (0, -1) and so on.
  // Each entry names its own dx and dy, so a reader of call.json needs no index rule.
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const TCellView& v = c.View.Cells[ZV_CELL(dx, dy)];
      Doc["view"].push_back({{"dx", dx},
                             {"dy", dy},
                             {"smell", v.SmellValue},
                             {"intensity", v.SmellIntensity},
                             {"own_ant", v.OwnAnt},
                             {"enemy_ant", v.EnemyAnt},
                             {"own_hill", v.OwnHill},
                             {"enemy_hill", v.EnemyHill},
                             {"food", v.Food},
                             {"outside", v.Outside}});
    }
  }
  Doc["memory"] = Hex(c.Memory);
  if (c.Failure.empty()) {
    // The smell is null when none was put, which keeps that case apart from a smell of 0. Both
    // arms are TJson because the conditional needs one common type.
    Doc["answer"] = {{"action", c.Action.Action},
                     {"smell", c.Action.PutSmell ? TJson(c.Action.SmellValue) : TJson()}};
  } else {
    Doc["failure"] = {{"cause", FailureCauseKey(c.Cause)}, {"detail", c.Failure}};
  }
  Doc["memory_after"] = Hex(c.MemoryAfter);
  if (c.HasNote) {
    const TAntNote& n = c.Note;
    // The length is bounded by the array's size, so a text that fills the whole array without a
    // terminating zero is still read correctly.
    Doc["note"] = {{"text", std::string(n.Text, strnlen(n.Text, sizeof n.Text))},
                   {"dx", n.Dx},
                   {"dy", n.Dy},
                   {"mark", n.Mark},
                   {"colour", n.Colour}};
  }
  return Doc;
}

// A C string literal of Text: control bytes, quotes, backslashes and question marks (no
// trigraph) as octal escapes, so that any file name or name survives the compiler; the
// bytes of UTF-8 text stay as they are, readable in the source.
std::string CString(std::string_view Text) {
  std::string Out = "\"";
  char Escape[8];
  for (const char ch : Text) {
    // Where char is signed, a UTF-8 byte would be negative without this conversion, pass the test
    // b < 0x20 and be escaped.
    const auto b = static_cast<unsigned char>(ch);
    if (b == '"' || b == '\\' || b == '?' || b < 0x20 || b == 0x7f) {
      // An octal escape takes at most three digits, so always writing three keeps a digit that
      // follows out of it: a line break before the digit 1 becomes \0121, read as \012 and then 1.
      std::snprintf(Escape, sizeof Escape, "\\%03o", b);
      Out += Escape;
    } else {
      Out += ch;
    }
  }
  return Out + "\"";
}

// The outer brace opens the struct and the inner one its array of cells. The values are
// positional, so their order has to follow the fields of TCellView in the player header. The
// remark after each cell undoes the index (dx + 1) * 3 + (dy + 1): cell 5 gives dx 5 / 3 - 1 = 0
// and dy 5 % 3 - 1 = 1.
std::string ViewInitializer(const TAntView& View) {
  std::string Text = "{{\n";
  for (int i = 0; i < 9; ++i) {
    const TCellView& v = View.Cells[i];
    Text += Format("    {%d, %d, %d, %d, %d, %d, %d, %d, {0, 0}}, /* dx %d, dy %d */\n",
                   v.SmellValue, v.SmellIntensity, v.OwnAnt, v.EnemyAnt, v.OwnHill, v.EnemyHill,
                   v.Food, v.Outside, i / 3 - 1, i % 3 - 1);
  }
  return Text + "}}";
}

std::string MemoryInitializer(const TAntMemory& Memory) {
  std::string Text = "{{";
  // The separator goes before a number: nothing before the first, a line break before every
  // eighth, a comma and a space before the others. This gives rows of eight with no comma after
  // the last value. std::to_string prints the byte as a number, not as a character.
  for (size_t i = 0; i < sizeof Memory.Bytes; ++i)
    Text += (i ? (i % 8 ? ", " : ",\n    ") : "") + std::to_string(Memory.Bytes[i]);
  return Text + "}}";
}

// The C program, with @NAME@ markers for MakeReproFiles to fill. kAnswer is initialized by
// position, so its order has to match TAntAction in the header. The player gets copies of the
// constants, and its answer starts as ZV_PUT with the rest zero. PutSmell is compared by truth, so
// 1 and 2 count as equal, and the smell values only when one was put. A call that failed in the
// game but returns now ends with 3, whatever it answers.
const char* const kProgram =
    R"zv(/* Makes one call of a Zuviran player again, exactly as the game made it:
 * @WHO@.
 * The view, the food and the memory below are what the call got; the answer is what it
 * gave. Build and run (the player's file is given on the command line or taken from
 * kPlayer):
 *   cmake -S . -B build && cmake --build build && build/repro
 * Under the debugger, stopping in the player's own GetAction:
 *   gdb -ex 'set breakpoint pending on' -ex 'break GetAction' -ex run --args build/repro
 * Exit 0: the answer is the game's; 3: it differs (the player keeps state outside the
 * ant's memory); 2: the player could not be loaded. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "ZuviranPlayer.h"

static const char* const kPlayer = @PLAYER@;
static const TAntView kView = @VIEW@;
static const int32_t kHasFood = @HASFOOD@;
static const TAntMemory kMemory = @MEMORY@;
/* The game's answer: 1 when the call failed (how: kFailure), else the action. */
static const int kFailed = @FAILED@;
static const char* const kFailure = @FAILURE@;
static const TAntAction kAnswer = {@ACTION@, @PUTSMELL@, {0, 0}, @SMELL@};
static const TAntMemory kMemoryAfter = @MEMORYAFTER@;

typedef const char*(ZV_CALL* TGetName)(void);
typedef void(ZV_CALL* TGetAction)(const TAntView*, int32_t, TAntMemory*, TAntAction*);

static void PrintAction(const char* Label, const TAntAction* Action) {
  printf("%s: действие %d", Label, Action->Action);
  if (Action->PutSmell) printf(", запах %d", (int)Action->SmellValue);
  printf("\n");
}

int main(int argc, char** argv) {
  const char* File = argc > 1 ? argv[1] : kPlayer;
  void* Library = dlopen(File, RTLD_NOW | RTLD_LOCAL);
  if (!Library) {
    fprintf(stderr, "Не удалось загрузить модуль игрока %s: %s\n", File, dlerror());
    return 2;
  }
  /* A symbol's address becomes a function pointer through its bytes: ISO C has no cast
   * between the two. */
  void* const NameSymbol = dlsym(Library, "GetName");
  void* const ActionSymbol = dlsym(Library, "GetAction");
  TGetName GetNameProc;
  TGetAction GetActionProc;
  memcpy(&GetNameProc, &NameSymbol, sizeof GetNameProc);
  memcpy(&GetActionProc, &ActionSymbol, sizeof GetActionProc);
  if (!NameSymbol || !ActionSymbol) {
    fprintf(stderr, "В модуле %s нет функции GetName или GetAction.\n", File);
    return 2;
  }
  printf("Игрок: %s\n", GetNameProc());
  TAntView View = kView;
  TAntMemory Memory = kMemory;
  TAntAction Action;
  memset(&Action, 0, sizeof Action);
  Action.Action = ZV_PUT;
  GetActionProc(&View, kHasFood, &Memory, &Action);
  PrintAction("Ответ сейчас", &Action);
  if (kFailed) {
    printf("В игре этот вызов не удался (%s), сейчас он вернулся.\n", kFailure);
    return 3;
  }
  PrintAction("Ответ в игре", &kAnswer);
  const int SameAction = Action.Action == kAnswer.Action && !Action.PutSmell == !kAnswer.PutSmell &&
                         (!Action.PutSmell || Action.SmellValue == kAnswer.SmellValue);
  const int SameMemory = memcmp(&Memory, &kMemoryAfter, sizeof Memory) == 0;
  if (SameAction && SameMemory) {
    printf("Ответ и память совпадают с игрой.\n");
    return 0;
  }
  if (!SameAction) printf("Ответ не тот, что в игре: игрок помнит что-то вне памяти муравья.\n");
  if (!SameMemory) printf("Память после вызова не та, что в игре.\n");
  return 3;
}
)zv";

// @HINTS@ stands right after REQUIRED, so its value has to bring its own leading space; an empty
// one leaves find_package(ZuviranPlayer REQUIRED). The build type falls back to Debug so that the
// debugger finds symbols, and CMAKE_DL_LIBS names the library that dlopen needs on some systems.
const char* const kCMakeLists =
    R"zv(# The repro of one call of a Zuviran player, built with the player kit (the package
# zuviran-dev, or a Zuviran build folder), for the debugger:
#   cmake -S . -B build && cmake --build build
cmake_minimum_required(VERSION 3.16)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Debug)
endif()
project(repro LANGUAGES C)

find_package(ZuviranPlayer REQUIRED@HINTS@)
add_executable(repro repro.c)
target_link_libraries(repro PRIVATE Zuviran::Player ${CMAKE_DL_LIBS})
set_target_properties(repro PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
)zv";

// @WHO@ is the only marker here. The build and gdb commands also stand in the head of kProgram and
// in ReproRunHelp, so a change to them has to be made in all three places.
const char* const kReadme = R"zv(# A repro of one call

@WHO@.

`call.json` holds what the call got (the view, `has_food`, the 32 bytes of memory) and
what it answered (or how it failed). `repro.c` loads the player and makes exactly that
call again:

```sh
cmake -S . -B build && cmake --build build
build/repro                      # the player of the log, or: build/repro PLAYER.so
gdb -ex 'set breakpoint pending on' -ex 'break GetAction' -ex run --args build/repro
```

It calls `GetName`, then only that `GetAction`, and prints its answer beside the game's:
exit 0 when they agree, 3 when they differ (the player keeps state outside the ant's
memory). Kept beside the player's sources, it is a regression test of that call.
)zv";

// main restarts under the fixed hash seed before anything else, since execve replaces the process
// and earlier work would be lost. A repeated failure agrees with the game only when read_answer
// yields the very text in FAILURE, so the wording of its messages takes part in the comparison.
// The text "result = player.get_action(" has to stay as it is, because PythonCallLine searches for
// it. The memory after the call is read from buffer, which remains usable once the memoryview is
// released.
const char* const kPythonProgram =
    R"zv(#!/usr/bin/python3
# Makes one call of a Zuviran player again, exactly as the game made it:
# @WHO@.
# The view, the food and the memory below are what the call got; the answer is what it
# gave. Run it (the player's file is given on the command line or taken from PLAYER):
#   python3 repro.py
# Under the debugger, stopping in the player's own get_action:
#   PYTHONHASHSEED=0 python3 -m pdb -c 'break @CALLLINE@' -c continue -c step repro.py
# (Without PYTHONHASHSEED=0, the game's fixed string hash, repro.py starts python3 again
# with it.) Exit 0: the answer and the memory after the call are the game's; 3: they
# differ (the player keeps state outside the ant's memory); 2: the player could not be
# loaded. An exception of the player's is not caught: python3 exits 1 with its traceback,
# and pdb stops where it was raised.
import importlib.util
import os
import sys

PLAYER = @PLAYER@
# The kit's zuviran module in pure Python (None: the one on python3's path).
ZUVIRAN = @ZUVIRAN@
# The view, cell by cell in the header's order (index (dx + 1) * 3 + (dy + 1)): smell,
# intensity, own_ant, enemy_ant, own_hill, enemy_hill, food, outside.
VIEW = [
@VIEW@
]
HAS_FOOD = @HASFOOD@
MEMORY = bytes.fromhex("@MEMORY@")
# The game's answer: why the call failed (None: it answered ACTION and SMELL), and how.
FAILURE = @FAILURE@
CAUSE = @CAUSE@
ACTION = @ACTION@
SMELL = @SMELL@
MEMORY_AFTER = bytes.fromhex("@MEMORYAFTER@")


def start_as_the_game():
    """The game's interpreter hashes strings with a fixed seed, so that a set of them
    iterates alike in every run. This one is started again so (its command line kept,
    pdb's too) unless it already was."""
    if os.environ.get("PYTHONHASHSEED") == "0" or "ZUVIRAN_REPRO_RESTARTED" in os.environ:
        return
    environment = dict(os.environ, PYTHONHASHSEED="0", PYTHONUTF8="1",
                       ZUVIRAN_REPRO_RESTARTED="1")
    if sys.gettrace() is not None:
        print("repro.py: python3 запускается заново с PYTHONHASHSEED=0, как в игре; "
              "чтобы без этого, запустите PYTHONHASHSEED=0 python3 -m pdb repro.py.",
              file=sys.stderr)
    sys.stdout.flush()
    try:
        os.execve(sys.executable, sys.orig_argv, environment)
    except OSError as error:
        print("Не удалось перезапустить python3 с PYTHONHASHSEED=0 (%s): множества строк "
              "могут перебираться не так, как в игре." % error, file=sys.stderr)


def load_zuviran():
    """The zuviran module, loaded before the player as the game's built-in one is, so
    that no zuviran.py of the player's folder stands in for it."""
    if ZUVIRAN is not None and os.path.isfile(ZUVIRAN):
        where = importlib.util.spec_from_file_location("zuviran", ZUVIRAN)
        module = importlib.util.module_from_spec(where)
        sys.modules["zuviran"] = module
        where.loader.exec_module(module)
        return module
    try:
        import zuviran
    except ImportError:
        print("Нет модуля zuviran: его ставит пакет zuviran-dev "
              "(/usr/lib/python3/dist-packages/zuviran.py).", file=sys.stderr)
        sys.exit(2)
    return zuviran


def load_player(path):
    """The player's file as the game loads it: its folder first on the path, the module
    named after the file (or __player__ when that name is taken)."""
    if not os.path.isfile(path):
        print("Нет файла игрока %s." % path, file=sys.stderr)
        sys.exit(2)
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    name = os.path.basename(path)
    if len(name) > 3 and name.endswith(".py"):
        name = name[:-3]
    if name in sys.modules:
        name = "__player__"
    where = importlib.util.spec_from_file_location(name, path)
    if where is None:
        print("Файл %s не загрузить как модуль Python." % path, file=sys.stderr)
        sys.exit(2)
    module = importlib.util.module_from_spec(where)
    sys.modules[name] = module
    where.loader.exec_module(module)
    return module, name


def short_repr(value):
    try:
        text = repr(value)
    except Exception:
        return "?"
    return text.encode("utf-8", "surrogateescape")[:100].decode("utf-8", "replace")


def is_integer(value, low, high):
    return isinstance(value, int) and not isinstance(value, bool) and low <= value <= high


def read_answer(result):
    """(action, smell, failure) as the game reads what get_action returned: a code from 0
    to 255, or (code, smell) with an int32 smell; anything else fails the call."""
    paired = isinstance(result, tuple) and len(result) == 2
    code, smell = result if paired else (result, None)
    if not is_integer(code, 0, 255):
        return None, None, ("get_action вернула %s: код действия — целое число от 0 до 255, "
                            "или пара (код, запах)" % short_repr(result))
    if paired and not is_integer(smell, -2 ** 31, 2 ** 31 - 1):
        return None, None, ("get_action вернула %s: запах — целое число от -2147483648 до "
                            "2147483647" % short_repr(result))
    return code, smell, None


def describe(action, smell, failure):
    if failure is not None:
        return "вызов не удался: " + failure
    return "действие %d" % action + ("" if smell is None else ", запах %d" % smell)


def main():
    start_as_the_game()
    sys.dont_write_bytecode = True  # as in the game: no __pycache__ beside the player
    zuviran = load_zuviran()
    player, name = load_player(sys.argv[1] if len(sys.argv) > 1 else PLAYER)
    get_name = getattr(player, "get_name", None)
    print("Игрок: %s" % (get_name() if callable(get_name) else name))
    if not callable(getattr(player, "get_action", None)):
        print("В файле игрока нет функции get_action.", file=sys.stderr)
        return 2
    if FAILURE is not None:
        print("В игре этот вызов не удался (%s): %s." % (CAUSE, FAILURE))
    view = zuviran._view(VIEW)
    buffer = bytearray(MEMORY)
    memory = memoryview(buffer)
    result = player.get_action(view, HAS_FOOD, memory)  # pdb: "step" goes in
    try:
        memory.release()  # as in the game, the memory is the call's only
    except BufferError:
        pass
    answer = read_answer(result)
    memory_after = bytes(buffer)
    print("Ответ сейчас: " + describe(*answer))
    game = (ACTION, SMELL, None) if FAILURE is None else (None, None, FAILURE)
    print("Ответ в игре: " + describe(*game))
    print("Память после вызова сейчас: " + memory_after.hex())
    print("Память после вызова в игре: " + MEMORY_AFTER.hex())
    if answer == game and memory_after == MEMORY_AFTER:
        print("Ответ и память совпадают с игрой.")
        return 0
    if answer != game:
        print("Ответ не тот, что в игре: игрок помнит что-то вне памяти муравья.")
    if memory_after != MEMORY_AFTER:
        print("Память после вызова не та, что в игре.")
    return 3


if __name__ == "__main__":
    sys.exit(main())
)zv";

// @CALLLINE@ is a line of the generated repro.py, not of this text, so the README can be filled
// only after the script.
const char* const kPythonReadme = R"zv(# A repro of one call

@WHO@.

`call.json` holds what the call got (the view, `has_food`, the 32 bytes of memory) and
what it answered (or how it failed). `repro.py` loads the player and makes exactly that
call again, under the system's python3 with the kit's `zuviran` module in pure Python:

```sh
python3 repro.py                 # the player of the log, or: python3 repro.py PLAYER.py
PYTHONHASHSEED=0 python3 -m pdb -c 'break @CALLLINE@' -c continue -c step repro.py
```

It calls `get_name`, then only that `get_action`, and prints its answer beside the
game's: exit 0 when they agree, 3 when they differ (the player keeps state outside the
ant's memory). An exception the call raised in the game is raised again: python3 prints
its traceback, pdb stops where it was raised. The game hashes strings with a fixed seed
(a set of strings iterates alike in every run): without PYTHONHASHSEED=0, repro.py starts
python3 again with it. Kept beside the player's sources, it is a regression test of that
call.
)zv";

// A Python string literal of Text (JSON's escapes are Python's too); invalid UTF-8
// becomes U+FFFD.
std::string PythonString(const std::string& Text) {
  return TJson(Text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The line of the repro.py Program that calls get_action, where the debugger is to stop.
int PythonCallLine(std::string_view Program) {
  // Program must contain this text, since the position found goes straight into the count below.
  const size_t At = Program.find("result = player.get_action(");
  return static_cast<int>(std::count(Program.begin(), Program.begin() + At, '\n')) + 1;
}

// One tuple per cell in index order, its eight values in the order that the template's comment
// above VIEW lists. Cell 7, for example, is marked dx 1, dy 0, from 7 / 3 - 1 and 7 % 3 - 1.
std::string PythonView(const TAntView& View) {
  std::string Text;
  for (int i = 0; i < 9; ++i) {
    const TCellView& v = View.Cells[i];
    Text += Format("    (%d, %d, %d, %d, %d, %d, %d, %d),  # dx %d, dy %d\n", v.SmellValue,
                   v.SmellIntensity, v.OwnAnt, v.EnemyAnt, v.OwnHill, v.EnemyHill, v.Food,
                   v.Outside, i / 3 - 1, i % 3 - 1);
  }
  // The template has its own line break after @VIEW@; with this one kept, an empty line would
  // stand before the closing bracket.
  Text.pop_back();
  return Text;
}

// Fills the script in two passes. The first has no value for @CALLLINE@ and relies on FillMarkers
// leaving that marker in place; the second puts in the number counted from the result of the
// first.
std::vector<TFolderFile> MakePythonReproFiles(const TReproCall& Repro,
                                              const std::filesystem::path& PythonModule,
                                              const std::string& Who) {
  const TWatchedCall& c = Repro.Call;
  // A comment ends at a line break.
  std::string CommentWho = Who;
  // Who holds the player's name and the log's path; a line break in either would turn the rest of
  // it into code of the script.
  for (char& ch : CommentWho)
    if (ch == '\n' || ch == '\r') ch = ' ';
  // Values from PythonString bring their quotes, while the two memories are bare hex digits that
  // the template puts in quotes. FAILURE decides what the script compares with: None selects
  // ACTION and SMELL, a string makes it leave both aside. SMELL is None when none was put, just as
  // read_answer returns None for a bare action code.
  const std::map<std::string, std::string> Values = {
      {"WHO", CommentWho},
      {"PLAYER", PythonString(Repro.PlayerFile)},
      {"ZUVIRAN", PythonModule.empty() ? "None" : PythonString(PythonModule.string())},
      {"VIEW", PythonView(c.View)},
      {"HASFOOD", c.HasFood ? "True" : "False"},
      {"MEMORY", Hex(c.Memory)},
      {"FAILURE", c.Failure.empty() ? "None" : PythonString(c.Failure)},
      {"CAUSE", c.Failure.empty() ? "None" : PythonString(FailureCauseKey(c.Cause))},
      {"ACTION", std::to_string(c.Action.Action)},
      {"SMELL", c.Action.PutSmell ? std::to_string(c.Action.SmellValue) : "None"},
      {"MEMORYAFTER", Hex(c.MemoryAfter)}};
  // The call's line is known once the rest is filled in; its marker stands in one line.
  const std::string Program = FillMarkers(kPythonProgram, Values);
  // The count has to wait for the first pass: @VIEW@ is one line in the template but nine in the
  // script, which moves the call down by eight.
  const std::string CallLine = std::to_string(PythonCallLine(Program));
  // The README takes Who with its line breaks, as there is no comment there for them to end. It
  // gets the same CallLine as the script, so the break commands in both agree.
  return {{"call.json",
           CallJson(Repro).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"},
          {"repro.py", FillMarkers(Program, {{"CALLLINE", CallLine}})},
          {"README.md", FillMarkers(kPythonReadme, {{"WHO", Who}, {"CALLLINE", CallLine}})}};
}

}  // namespace

std::string ReproRunHelp(const std::vector<TFolderFile>& Files, const std::string& Folder) {
  for (const TFolderFile& File : Files) {
    // The file names alone tell the kind of player: repro.py means the Python commands, and
    // without it the loop runs out and the CMake ones are returned.
    if (File.Name != "repro.py") continue;
    // The line is counted again from the finished script, so this breakpoint equals the one
    // written in repro.py and its README.
    return "Повторить вызов, в том числе под отладчиком:\n  cd " + ShellQuoted(Folder) +
           "\n  python3 repro.py\n  PYTHONHASHSEED=0 python3 -m pdb -c 'break " +
           std::to_string(PythonCallLine(File.Text)) + "' -c continue -c step repro.py\n";
  }
  return "Собрать и повторить вызов, в том числе под отладчиком:\n  cd " + ShellQuoted(Folder) +
         "\n  cmake -S . -B build && cmake --build build && build/repro\n"
         "  gdb -ex 'set breakpoint pending on' -ex 'break GetAction' -ex run --args "
         "build/repro\n";
}

// A Python player branches off before the C texts are prepared, because its comments and literals
// follow other rules. Only Who is shared by both branches.
std::vector<TFolderFile> MakeReproFiles(const TReproCall& Repro,
                                        const std::filesystem::path& KitFolder,
                                        const std::filesystem::path& PythonModule) {
  const TWatchedCall& c = Repro.Call;
  // Hill counts from 0 but the text counts players from 1, so Hill 0 reads as player 1. Turn and
  // Ant are printed unchanged.
  const std::string Who = Format("игрок %d (%s), ход %d, муравей %d, из лога %s", Repro.Hill + 1,
                                 Repro.PlayerName, Repro.Turn, Repro.Ant, Repro.LogPath);
  if (IsPythonPlayer(Repro.PlayerFile)) return MakePythonReproFiles(Repro, PythonModule, Who);
  // Comments take the text as it is, but for the end of a comment.
  std::string CommentWho = Who;
  for (size_t At; (At = CommentWho.find("*/")) != std::string::npos;)
    CommentWho.replace(At, 2, "* /");
  // The word for a call without failure only gives the constant a value: with kFailed 0 the
  // program does not print it. Otherwise the text is the cause's key, a colon and the detail.
  const std::string Failure =
      c.Failure.empty() ? "нет" : std::string(FailureCauseKey(c.Cause)) + ": " + c.Failure;
  // One map serves both repro.c and CMakeLists.txt, which is why HINTS stands beside the C values.
  // CString and the initializers return whole literals with their quotes or braces, so the markers
  // in kProgram stand bare. The action and smell are filled in after a failed call too, but the
  // program then returns before it uses kAnswer.
  const std::map<std::string, std::string> Values = {
      {"WHO", CommentWho},
      {"PLAYER", CString(Repro.PlayerFile)},
      {"VIEW", ViewInitializer(c.View)},
      {"HASFOOD", c.HasFood ? "1" : "0"},
      {"MEMORY", MemoryInitializer(c.Memory)},
      {"FAILED", c.Failure.empty() ? "0" : "1"},
      {"FAILURE", CString(Failure)},
      {"ACTION", std::to_string(c.Action.Action)},
      {"PUTSMELL", std::to_string(c.Action.PutSmell)},
      {"SMELL", std::to_string(c.Action.SmellValue)},
      {"MEMORYAFTER", MemoryInitializer(c.MemoryAfter)},
      {"HINTS", KitFolder.empty() ? std::string() : " HINTS " + CMakeQuoted(KitFolder.string())}};
  std::vector<TFolderFile> Files = {
      {"call.json",
       CallJson(Repro).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"},
      {"repro.c", FillMarkers(kProgram, Values)},
      {"CMakeLists.txt", FillMarkers(kCMakeLists, Values)},
      {"README.md", FillMarkers(kReadme, {{"WHO", Who}})}};
  return Files;
}

}  // namespace zv
