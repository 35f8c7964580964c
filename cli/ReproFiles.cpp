#include "cli/ReproFiles.h"

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "cli/StarterPlayer.h"
#include "log/Format.h"

namespace zv {

namespace {

using TJson = nlohmann::ordered_json;

std::string Hex(const TAntMemory& Memory) {
  std::string Text;
  char Byte[4];
  for (const uint8_t b : Memory.Bytes) {
    std::snprintf(Byte, sizeof Byte, "%02x", b);
    Text += Byte;
  }
  return Text;
}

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
    Doc["answer"] = {{"action", c.Action.Action},
                     {"smell", c.Action.PutSmell ? TJson(c.Action.SmellValue) : TJson()}};
  } else {
    Doc["failure"] = {{"cause", FailureCauseKey(c.Cause)}, {"detail", c.Failure}};
  }
  Doc["memory_after"] = Hex(c.MemoryAfter);
  if (c.HasNote) {
    const TAntNote& n = c.Note;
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
    const auto b = static_cast<unsigned char>(ch);
    if (b == '"' || b == '\\' || b == '?' || b < 0x20 || b == 0x7f) {
      std::snprintf(Escape, sizeof Escape, "\\%03o", b);
      Out += Escape;
    } else {
      Out += ch;
    }
  }
  return Out + "\"";
}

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
  for (size_t i = 0; i < sizeof Memory.Bytes; ++i)
    Text += (i ? (i % 8 ? ", " : ",\n    ") : "") + std::to_string(Memory.Bytes[i]);
  return Text + "}}";
}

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

}  // namespace

std::vector<TFolderFile> MakeReproFiles(const TReproCall& Repro,
                                        const std::filesystem::path& KitFolder) {
  const TWatchedCall& c = Repro.Call;
  const std::string Who = Format("игрок %d (%s), ход %d, муравей %d, из лога %s", Repro.Hill + 1,
                                 Repro.PlayerName, Repro.Turn, Repro.Ant, Repro.LogPath);
  // Comments take the text as it is, but for the end of a comment.
  std::string CommentWho = Who;
  for (size_t At; (At = CommentWho.find("*/")) != std::string::npos;)
    CommentWho.replace(At, 2, "* /");
  const std::string Failure =
      c.Failure.empty() ? "нет" : std::string(FailureCauseKey(c.Cause)) + ": " + c.Failure;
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
