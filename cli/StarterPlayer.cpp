#include "cli/StarterPlayer.h"

#include <map>

namespace zv {

namespace {

const char* const kSourceC =
    R"zv(/* @NAME@: a Zuviran player. Its ants search the map for food, carry it home to the
 * hill (the score is the food lying on the hill's cell) and lay a trail of smell marks
 * on the way back, which tells their sisters where the food is.
 *
 * Each ant keeps its position relative to its hill in its 32 bytes of memory, in hill
 * coordinates (U, V): the hill is (0, 0) and both grow away from the hill's corner. */
#include <string.h>

#include "ZuviranPlayer.h"

#define TRAIL_TAG 0x7A000000 /* smell values of this player: tag, then the source */
#define BIRTH_TAG 0x7B000000 /* on the hill's cell: the number of the last newborn */
#define TAG_MASK 0x7F000000
#define FRESH 50 /* follow trail marks left at most 50 turns ago */

typedef struct TMemory {
  uint8_t Born, FlipU, FlipV, HasSource;
  int16_t U, V;             /* where the ant stands */
  int16_t GoalU, GoalV;     /* where a searching ant walks to */
  int16_t SourceU, SourceV; /* food to go back to */
  int16_t EmptyU, EmptyV;   /* the last source found empty: ignore trails to it */
  uint32_t Random;
} TMemory;

ZV_STATIC_ASSERT(sizeof(TMemory) <= sizeof(TAntMemory), memory_fits);

static uint32_t NextRandom(TMemory* M) {
  uint32_t x = M->Random; /* xorshift32 */
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return M->Random = x;
}

/* The view element of the neighbour one step (dU, dV) away. */
static const TCellView* Look(const TAntView* View, const TMemory* M, int dU, int dV) {
  return &View->Cells[ZV_CELL(M->FlipU ? -dU : dU, M->FlipV ? -dV : dV)];
}

/* One step towards (U, V), or 0 when already there or blocked by the map's edge. Fills
 * the move into Action and updates the ant's position. */
static int StepTowards(const TAntView* View, TMemory* M, int U, int V, TAntAction* Action) {
  int dU = (U > M->U) - (U < M->U), dV = (V > M->V) - (V < M->V);
  if (dU != 0 && dV != 0) { /* diagonal goal: go the longer way first */
    if ((U - M->U) * dU >= (V - M->V) * dV) dV = 0; else dU = 0;
  }
  if ((dU == 0 && dV == 0) || Look(View, M, dU, dV)->Outside) return 0;
  {
    const int dx = M->FlipU ? -dU : dU, dy = M->FlipV ? -dV : dV;
    Action->Action = dx > 0 ? ZV_MOVE_RIGHT : dx < 0 ? ZV_MOVE_LEFT : dy > 0 ? ZV_MOVE_DOWN : ZV_MOVE_UP;
  }
  M->U = (int16_t)(M->U + dU);
  M->V = (int16_t)(M->V + dV);
  return 1;
}

ZV_EXPORT const char* ZV_CALL GetName(void) { return "@NAME@"; }

ZV_EXPORT void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                 TAntAction* Action) {
  const TCellView* Here = &View->Cells[ZV_HERE];
  TMemory M;
  int i;
  memcpy(&M, Memory, sizeof M);
  if (!M.Born) { /* a newborn on its hill: which corner, and a seed of its own */
    const int32_t Last = (Here->SmellValue & TAG_MASK) == BIRTH_TAG ? Here->SmellValue & 0xFFFF : 0;
    M.Born = 1;
    M.FlipU = View->Cells[ZV_RIGHT].Outside;
    M.FlipV = View->Cells[ZV_DOWN].Outside;
    M.Random = 0x9E3779B9u * (uint32_t)(Last + 1);
    Action->PutSmell = 1;
    Action->SmellValue = BIRTH_TAG | ((Last + 1) & 0xFFFF);
  }
  if (HasFood & 0xFF) { /* carry it home, laying the trail */
    if (M.U == 0 && M.V == 0) {
      Action->Action = ZV_PUT;
    } else {
      Action->PutSmell = 1;
      Action->SmellValue = TRAIL_TAG | (M.SourceU & 0xFF) << 8 | (M.SourceV & 0xFF);
      StepTowards(View, &M, 0, 0, Action);
    }
  } else if (Here->Food && !Here->OwnHill) {
    Action->Action = ZV_GET;
    M.HasSource = 1;
    M.SourceU = M.U;
    M.SourceV = M.V;
  } else {
    if (M.HasSource && M.U == M.SourceU && M.V == M.SourceV) { /* gone */
      M.HasSource = 0;
      M.EmptyU = M.SourceU;
      M.EmptyV = M.SourceV;
    }
    for (i = 0; i < 9 && !M.HasSource; ++i) { /* a fresh trail in view? */
      const TCellView* C = &View->Cells[i];
      const int U = C->SmellValue >> 8 & 0xFF, V = C->SmellValue & 0xFF;
      if ((C->SmellValue & TAG_MASK) == TRAIL_TAG && C->SmellIntensity > 100 - FRESH &&
          (U != M.EmptyU || V != M.EmptyV)) {
        M.HasSource = 1;
        M.SourceU = (int16_t)U;
        M.SourceV = (int16_t)V;
      }
    }
    if (!(M.HasSource && StepTowards(View, &M, M.SourceU, M.SourceV, Action))) {
      M.HasSource = 0;
      while (!StepTowards(View, &M, M.GoalU, M.GoalV, Action)) { /* wander */
        M.GoalU = (int16_t)(NextRandom(&M) % 100);
        M.GoalV = (int16_t)(NextRandom(&M) % 100);
      }
    }
  }
  memcpy(Memory, &M, sizeof M);
}
)zv";

const char* const kSourceCxx =
    R"zv(// @NAME@: a Zuviran player. Its ants search the map for food, carry it home to the
// hill (the score is the food lying on the hill's cell) and lay a trail of smell marks
// on the way back, which tells their sisters where the food is.
//
// Each ant keeps its position relative to its hill in its 32 bytes of memory, in hill
// coordinates (U, V): the hill is (0, 0) and both grow away from the hill's corner.
#include <cstdint>
#include <cstring>

#include "ZuviranPlayer.h"

namespace {

constexpr int32_t kTrailTag = 0x7A000000;  // smell values of this player: tag, then the source
constexpr int32_t kBirthTag = 0x7B000000;  // on the hill's cell: the number of the last newborn
constexpr int32_t kTagMask = 0x7F000000;
constexpr int kFresh = 50;  // follow trail marks left at most 50 turns ago

struct TMemory {
  uint8_t Born, FlipU, FlipV, HasSource;
  int16_t U, V;              // where the ant stands
  int16_t GoalU, GoalV;      // where a searching ant walks to
  int16_t SourceU, SourceV;  // food to go back to
  int16_t EmptyU, EmptyV;    // the last source found empty: ignore trails to it
  uint32_t Random;

  uint32_t NextRandom() {
    Random ^= Random << 13;  // xorshift32
    Random ^= Random >> 17;
    Random ^= Random << 5;
    return Random;
  }

  // The view element of the neighbour one step (dU, dV) away.
  const TCellView& Look(const TAntView& View, int dU, int dV) const {
    return View.Cells[ZV_CELL(FlipU ? -dU : dU, FlipV ? -dV : dV)];
  }

  // One step towards (ToU, ToV), or false when already there or blocked by the map's
  // edge. Fills the move into Action and updates the ant's position.
  bool StepTowards(const TAntView& View, int ToU, int ToV, TAntAction& Action) {
    int dU = (ToU > U) - (ToU < U), dV = (ToV > V) - (ToV < V);
    if (dU != 0 && dV != 0) {  // diagonal goal: go the longer way first
      if ((ToU - U) * dU >= (ToV - V) * dV)
        dV = 0;
      else
        dU = 0;
    }
    if ((dU == 0 && dV == 0) || Look(View, dU, dV).Outside) return false;
    const int dx = FlipU ? -dU : dU, dy = FlipV ? -dV : dV;
    Action.Action = dx > 0 ? ZV_MOVE_RIGHT : dx < 0 ? ZV_MOVE_LEFT : dy > 0 ? ZV_MOVE_DOWN : ZV_MOVE_UP;
    U = static_cast<int16_t>(U + dU);
    V = static_cast<int16_t>(V + dV);
    return true;
  }
};

static_assert(sizeof(TMemory) <= sizeof(TAntMemory), "the ant's memory holds TMemory");

}  // namespace

ZV_EXPORT const char* ZV_CALL GetName(void) { return "@NAME@"; }

ZV_EXPORT void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                 TAntAction* Action) {
  const TCellView& Here = View->Cells[ZV_HERE];
  TMemory M;
  std::memcpy(&M, Memory, sizeof M);
  if (!M.Born) {  // a newborn on its hill: which corner, and a seed of its own
    const int32_t Last = (Here.SmellValue & kTagMask) == kBirthTag ? Here.SmellValue & 0xFFFF : 0;
    M.Born = 1;
    M.FlipU = View->Cells[ZV_RIGHT].Outside;
    M.FlipV = View->Cells[ZV_DOWN].Outside;
    M.Random = 0x9E3779B9u * static_cast<uint32_t>(Last + 1);
    Action->PutSmell = 1;
    Action->SmellValue = kBirthTag | ((Last + 1) & 0xFFFF);
  }
  if (HasFood & 0xFF) {  // carry it home, laying the trail
    if (M.U == 0 && M.V == 0) {
      Action->Action = ZV_PUT;
    } else {
      Action->PutSmell = 1;
      Action->SmellValue = kTrailTag | (M.SourceU & 0xFF) << 8 | (M.SourceV & 0xFF);
      M.StepTowards(*View, 0, 0, *Action);
    }
  } else if (Here.Food && !Here.OwnHill) {
    Action->Action = ZV_GET;
    M.HasSource = 1;
    M.SourceU = M.U;
    M.SourceV = M.V;
  } else {
    if (M.HasSource && M.U == M.SourceU && M.V == M.SourceV) {  // gone
      M.HasSource = 0;
      M.EmptyU = M.SourceU;
      M.EmptyV = M.SourceV;
    }
    for (const TCellView& C : View->Cells) {  // a fresh trail in view?
      const int U = C.SmellValue >> 8 & 0xFF, V = C.SmellValue & 0xFF;
      if (!M.HasSource && (C.SmellValue & kTagMask) == kTrailTag &&
          C.SmellIntensity > 100 - kFresh && (U != M.EmptyU || V != M.EmptyV)) {
        M.HasSource = 1;
        M.SourceU = static_cast<int16_t>(U);
        M.SourceV = static_cast<int16_t>(V);
      }
    }
    if (!(M.HasSource && M.StepTowards(*View, M.SourceU, M.SourceV, *Action))) {
      M.HasSource = 0;
      while (!M.StepTowards(*View, M.GoalU, M.GoalV, *Action)) {  // wander
        M.GoalU = static_cast<int16_t>(M.NextRandom() % 100);
        M.GoalV = static_cast<int16_t>(M.NextRandom() % 100);
      }
    }
  }
  std::memcpy(Memory, &M, sizeof M);
}
)zv";

const char* const kCMakeLists =
    R"zv(# Builds the Zuviran player @NAME@ as @NAME@.so with the player kit (the package
# zuviran-dev, or a Zuviran build folder):
#   cmake -S . -B build && cmake --build build
cmake_minimum_required(VERSION 3.16)
project(@NAME@ LANGUAGES @LANGUAGE@)

find_package(ZuviranPlayer REQUIRED@HINTS@)
zuviran_add_player(@NAME@ @SOURCE@)
set_target_properties(@NAME@ PROPERTIES @STANDARD@)
)zv";

const char* const kReadme = R"zv(# @NAME@

A player for Zuviran, the ant colony arena. Its ants search the map for food, carry it
home to their hill and lay a trail of smell marks that leads their sisters back to the
food. Change `@SOURCE@` to make it better; the guide for player authors
(`/usr/share/doc/zuviran-dev/README.md`) explains the rules and the view.

Build it, then play it against the sample players:

```sh
cmake -S . -B build && cmake --build build
@CLI@ play build/@NAME@.so walker forager
```

`zuviran` (the window) plays it as well: choose `build/@NAME@.so` in the new game dialog.
)zv";

// Text with each @KEY@ marker replaced by its value, in one pass, so that nothing a value
// brings in (a folder's name) is taken for a marker.
std::string Fill(const std::string& Text, const std::map<std::string, std::string>& Values) {
  std::string Result;
  size_t From = 0;
  for (size_t At = Text.find('@'); At != std::string::npos; At = Text.find('@', From)) {
    const size_t End = Text.find('@', At + 1);
    const auto Value =
        End == std::string::npos ? Values.end() : Values.find(Text.substr(At + 1, End - At - 1));
    Result.append(Text, From, At - From);
    if (Value == Values.end()) {
      Result += '@';
      From = At + 1;
    } else {
      Result += Value->second;
      From = End + 1;
    }
  }
  return Result.append(Text, From, std::string::npos);
}

bool IsLatinLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool IsValidPlayerName(const std::string& Name) {
  if (Name.empty() || Name.size() > 32 || !IsLatinLetter(Name[0])) return false;
  for (char c : Name)
    if (!IsLatinLetter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
  return true;
}

std::string FillMarkers(const std::string& Text, const std::map<std::string, std::string>& Values) {
  return Fill(Text, Values);
}

std::string CMakeQuoted(const std::string& Text) {
  std::string Result = "\"";
  for (char c : Text) {
    if (c == '\\' || c == '"' || c == '$') Result += '\\';
    Result += c;
  }
  return Result + "\"";
}

std::string ShellQuoted(const std::string& Text) {
  std::string Result = "'";
  for (char c : Text) Result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return Result + "'";
}

std::vector<TStarterFile> MakeStarterPlayer(const std::string& Name, TStarterLanguage Language,
                                            const std::filesystem::path& KitFolder,
                                            const std::string& CliCommand) {
  const bool IsC = Language == TStarterLanguage::C;
  const std::string Source = Name + (IsC ? ".c" : ".cpp");
  std::vector<TStarterFile> Files = {{Source, IsC ? kSourceC : kSourceCxx},
                                     {"CMakeLists.txt", kCMakeLists},
                                     {"README.md", kReadme}};
  const std::map<std::string, std::string> Values = {
      {"NAME", Name},
      {"SOURCE", Source},
      {"LANGUAGE", IsC ? "C" : "CXX"},
      {"STANDARD", IsC ? "C_STANDARD 99 C_EXTENSIONS OFF" : "CXX_STANDARD 17 CXX_EXTENSIONS OFF"},
      {"HINTS", KitFolder.empty() ? std::string() : " HINTS " + CMakeQuoted(KitFolder.string())},
      {"CLI", CliCommand}};
  for (TStarterFile& File : Files) File.Text = Fill(File.Text, Values);
  return Files;
}

}  // namespace zv
