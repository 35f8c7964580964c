/*
 * Builds the text of a ready-made player project in C, C++, Python or Rust and returns it as a
 * list of files, without writing to disk. The long raw strings are templates holding @KEY@
 * markers. MakeStarterPlayer picks the templates for the language, names the files and passes the
 * texts through Fill. It takes the build command and the player's path from StarterUse, so the
 * README agrees with what other callers of StarterUse are told. The four sources play the same
 * strategy and keep the same fields in the ant's memory, so a change of behaviour in one has to be
 * repeated in the others.
 */
#include "cli/StarterPlayer.h"

#include <map>

namespace zv {

namespace {

// The C source. A newborn finds its corner by looking right and down: FlipU is set when the cell
// to the right lies outside the map, and U then grows leftwards. StepTowards works in (U, V) and
// turns the step into a map direction at the end. From (2, 5) towards (0, 0) the distances are 2
// and 5, so it steps along V first and stands at (2, 4); with FlipV set that move is ZV_MOVE_DOWN,
// otherwise ZV_MOVE_UP. M is a copy, written back by the last memcpy, so an early return from
// GetAction would lose the turn's changes.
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

// The C++ source. A trail mark packs the tag and the food's place into one value: (12, 30) becomes
// 0x7A000C1E, and a reader takes 12 from bits 8 to 15 and 30 from the lowest eight. Goals are
// drawn from 0 to 99, so they fit in a byte. A carrier standing on its hill leaves no mark, which
// keeps the birth number there for the next newborn. A source found empty is remembered, because
// its trail may still be fresh and would pull the ant straight back. HasSource closes the search,
// so the first matching cell wins.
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

// The Python source. FIELDS and LAYOUT must change together, as values are matched by position.
// The format has no padding and takes 4 + 16 + 4 = 24 of the 32 bytes, with u at byte 4 and random
// at byte 20. Python integers do not overflow, so the left shifts and the seed are masked to 32
// bits. The seed cannot be zero, being an odd constant times a number from 1 to 65536. That
// matters: xorshift never leaves zero, and the wander loop of an ant on its hill would draw the
// goal (0, 0) without end.
const char* const kSourcePython =
    R"zv("""@NAME@: a Zuviran player. Its ants search the map for food, carry it home to the
hill (the score is the food lying on the hill's cell) and lay a trail of smell marks on
the way back, which tells their sisters where the food is.

Each ant keeps its position relative to its hill in its 32 bytes of memory, in hill
coordinates (u, v): the hill is (0, 0) and both grow away from the hill's corner.
"""
import struct

import zuviran

TRAIL_TAG = 0x7A000000  # smell values of this player: tag, then the source
BIRTH_TAG = 0x7B000000  # on the hill's cell: the number of the last newborn
TAG_MASK = 0x7F000000
FRESH = 50  # follow trail marks left at most 50 turns ago
MASK32 = 0xFFFFFFFF

# The ant's memory: four flags (bytes), its place, its goal, its source and the source
# found empty (two int16 each), and its random state (uint32).
FIELDS = ("born", "flip_u", "flip_v", "has_source", "u", "v", "goal_u", "goal_v",
          "source_u", "source_v", "empty_u", "empty_v", "random")
LAYOUT = struct.Struct("<4B8hI")


class Ant:
    __slots__ = FIELDS

    def __init__(self, memory):
        for name, value in zip(FIELDS, LAYOUT.unpack_from(memory)):
            setattr(self, name, value)

    def store(self, memory):
        LAYOUT.pack_into(memory, 0, *(getattr(self, name) for name in FIELDS))

    def next_random(self):
        x = self.random  # xorshift32
        x ^= (x << 13) & MASK32
        x ^= x >> 17
        x ^= (x << 5) & MASK32
        self.random = x
        return x

    def look(self, view, du, dv):
        """The cell one step (du, dv) away."""
        return view[-du if self.flip_u else du, -dv if self.flip_v else dv]

    def step_towards(self, view, to_u, to_v):
        """The move one step towards (to_u, to_v), or None when already there or blocked
        by the map's edge; the ant's place follows the move."""
        du = (to_u > self.u) - (to_u < self.u)
        dv = (to_v > self.v) - (to_v < self.v)
        if du and dv:  # diagonal goal: go the longer way first
            if (to_u - self.u) * du >= (to_v - self.v) * dv:
                dv = 0
            else:
                du = 0
        if (du == 0 and dv == 0) or self.look(view, du, dv).outside:
            return None
        dx = -du if self.flip_u else du
        dy = -dv if self.flip_v else dv
        self.u += du
        self.v += dv
        if dx:
            return zuviran.MOVE_RIGHT if dx > 0 else zuviran.MOVE_LEFT
        return zuviran.MOVE_DOWN if dy > 0 else zuviran.MOVE_UP


def get_name():
    return "@NAME@"


def get_action(view, has_food, memory):
    ant = Ant(memory)
    here = view[0, 0]
    action, smell = zuviran.PUT, None
    if not ant.born:  # a newborn on its hill: which corner, and a seed of its own
        last = here.smell & 0xFFFF if here.smell & TAG_MASK == BIRTH_TAG else 0
        ant.born, ant.flip_u, ant.flip_v = 1, int(view[1, 0].outside), int(view[0, 1].outside)
        ant.random = (0x9E3779B9 * (last + 1)) & MASK32
        smell = BIRTH_TAG | ((last + 1) & 0xFFFF)
    if has_food:  # carry it home, laying the trail
        if ant.u or ant.v:
            smell = TRAIL_TAG | (ant.source_u & 0xFF) << 8 | (ant.source_v & 0xFF)
            step = ant.step_towards(view, 0, 0)
            action = zuviran.PUT if step is None else step
    elif here.food and not here.own_hill:
        action = zuviran.GET
        ant.has_source, ant.source_u, ant.source_v = 1, ant.u, ant.v
    else:
        if ant.has_source and (ant.u, ant.v) == (ant.source_u, ant.source_v):  # gone
            ant.has_source, ant.empty_u, ant.empty_v = 0, ant.source_u, ant.source_v
        for dx in (-1, 0, 1):  # a fresh trail in view?
            for dy in (-1, 0, 1):
                cell = view[dx, dy]
                u, v = cell.smell >> 8 & 0xFF, cell.smell & 0xFF
                if (not ant.has_source and cell.smell & TAG_MASK == TRAIL_TAG
                        and cell.intensity > 100 - FRESH and (u, v) != (ant.empty_u, ant.empty_v)):
                    ant.has_source, ant.source_u, ant.source_v = 1, u, v
        step = ant.step_towards(view, ant.source_u, ant.source_v) if ant.has_source else None
        if step is None:
            ant.has_source = 0
            while step is None:  # wander
                step = ant.step_towards(view, ant.goal_u, ant.goal_v)
                if step is None:
                    ant.goal_u = ant.next_random() % 100
                    ant.goal_v = ant.next_random() % 100
        action = step
    ant.store(memory)
    return action if smell is None else (action, smell)
)zv";

// The manifest of the Rust starter. The package takes the player's name as given, hyphens
// included, while the library file gets underscores, which is why StarterUse derives the file's
// name separately. There is no dependencies section, so the offline build command has nothing to
// fetch. The abort setting is repeated for both profiles because release does not inherit from
// dev.
const char* const kCargoToml = R"zv([package]
name = "@NAME@"
version = "0.1.0"
edition = "2021"
publish = false

[lib]
# A shared library with the C interface Zuviran loads.
crate-type = ["cdylib"]

# A panic must not unwind into Zuviran's host: it ends the host, which Zuviran reports as
# a failed call of the player.
[profile.dev]
panic = "abort"

[profile.release]
panic = "abort"
)zv";

// The Rust source. repr(C) keeps the fields in their declared order, which Rust does not otherwise
// promise and the C caller depends on. Memory is converted by load and store through fixed
// offsets, from born at byte 0 to random at bytes 20 to 23, so a new field needs its place in
// both. The seed uses wrapping_mul because a plain multiplication that overflows panics in debug
// builds. GetName adds \0 to its literal, as Rust strings carry no terminator; in this raw string
// it stays a backslash and a zero, so the template does not end there.
const char* const kSourceRust =
    R"zv(//! @NAME@: a Zuviran player. Its ants search the map for food, carry it home to the
//! hill (the score is the food lying on the hill's cell) and lay a trail of smell marks
//! on the way back, which tells their sisters where the food is.
//!
//! Each ant keeps its position relative to its hill in its 32 bytes of memory, in hill
//! coordinates (u, v): the hill is (0, 0) and both grow away from the hill's corner.
//!
//! The records below are those of Zuviran's C header ZuviranPlayer.h, byte for byte;
//! `cargo test` checks their layout.
use std::os::raw::c_char;

/// One cell of an ant's 3 by 3 view, 16 bytes (TCellView).
#[repr(C)]
#[derive(Clone, Copy)]
pub struct CellView {
    pub smell_value: i32,     // value of the cell's smell mark; 0 if never marked
    pub smell_intensity: i32, // the mark's strength this turn, 0 to 100
    pub own_ant: u8,          // 1: an ant of the viewer's hill other than itself
    pub enemy_ant: u8,        // 1: an ant of another hill
    pub own_hill: u8,         // 1: the viewer's own hill stands here
    pub enemy_hill: u8,       // 1: another player's hill stands here
    pub food: u8,             // 1: the cell holds food
    pub outside: u8,          // 1: the cell lies outside the map
    pub reserved: [u8; 2],
}

/// The 3 by 3 view of an ant, 144 bytes (TAntView).
#[repr(C)]
pub struct AntView {
    pub cells: [CellView; 9],
}

impl AntView {
    /// The cell (x + dx, y + dy), dx and dy each -1, 0 or 1; x grows to the right, y
    /// downwards (ZV_CELL).
    pub fn cell(&self, dx: i32, dy: i32) -> &CellView {
        &self.cells[((dx + 1) * 3 + (dy + 1)) as usize]
    }
}

/// The ant's own 32 bytes, all zero at birth and kept between its turns (TAntMemory).
#[repr(C, align(4))]
pub struct AntMemory {
    pub bytes: [u8; 32],
}

/// The answer of GetAction, 8 bytes (TAntAction), preset to PUT with no smell.
#[repr(C)]
pub struct AntAction {
    pub action: u8,
    pub put_smell: u8, // non-zero: leave smell_value in the ant's cell, before acting
    pub reserved: [u8; 2],
    pub smell_value: i32,
}

pub const MOVE_UP: u8 = 0;
pub const MOVE_LEFT: u8 = 1;
pub const MOVE_DOWN: u8 = 2;
pub const MOVE_RIGHT: u8 = 3;
pub const BITE_UP: u8 = 4;
pub const BITE_LEFT: u8 = 5;
pub const BITE_DOWN: u8 = 6;
pub const BITE_RIGHT: u8 = 7;
pub const GET: u8 = 8;
pub const PUT: u8 = 9;

const TRAIL_TAG: i32 = 0x7A00_0000; // smell values of this player: tag, then the source
const BIRTH_TAG: i32 = 0x7B00_0000; // on the hill's cell: the number of the last newborn
const TAG_MASK: i32 = 0x7F00_0000;
const FRESH: i32 = 50; // follow trail marks left at most 50 turns ago

/// What an ant keeps in its memory.
struct Memory {
    born: bool,
    flip_u: bool,
    flip_v: bool,
    has_source: bool,
    u: i16,
    v: i16,
    goal_u: i16,
    goal_v: i16,
    source_u: i16,
    source_v: i16,
    empty_u: i16,
    empty_v: i16,
    random: u32,
}

impl Memory {
    fn load(memory: &AntMemory) -> Memory {
        let b = &memory.bytes;
        let at = |i: usize| i16::from_le_bytes([b[i], b[i + 1]]);
        Memory {
            born: b[0] != 0,
            flip_u: b[1] != 0,
            flip_v: b[2] != 0,
            has_source: b[3] != 0,
            u: at(4),
            v: at(6),
            goal_u: at(8),
            goal_v: at(10),
            source_u: at(12),
            source_v: at(14),
            empty_u: at(16),
            empty_v: at(18),
            random: u32::from_le_bytes([b[20], b[21], b[22], b[23]]),
        }
    }

    fn store(&self, memory: &mut AntMemory) {
        let b = &mut memory.bytes;
        b[0] = self.born as u8;
        b[1] = self.flip_u as u8;
        b[2] = self.flip_v as u8;
        b[3] = self.has_source as u8;
        let values = [
            self.u, self.v, self.goal_u, self.goal_v, self.source_u, self.source_v,
            self.empty_u, self.empty_v,
        ];
        for (i, value) in values.iter().enumerate() {
            b[4 + 2 * i..6 + 2 * i].copy_from_slice(&value.to_le_bytes());
        }
        b[20..24].copy_from_slice(&self.random.to_le_bytes());
    }

    fn next_random(&mut self) -> u32 {
        let mut x = self.random; // xorshift32
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        self.random = x;
        x
    }

    /// The cell one step (du, dv) away.
    fn look<'a>(&self, view: &'a AntView, du: i32, dv: i32) -> &'a CellView {
        view.cell(if self.flip_u { -du } else { du }, if self.flip_v { -dv } else { dv })
    }

    /// One step towards (to_u, to_v), or false when already there or blocked by the
    /// map's edge. Fills the move into action and updates the ant's position.
    fn step_towards(&mut self, view: &AntView, to_u: i32, to_v: i32, action: &mut AntAction) -> bool {
        let (u, v) = (self.u as i32, self.v as i32);
        let (mut du, mut dv) = ((to_u - u).signum(), (to_v - v).signum());
        if du != 0 && dv != 0 {
            // diagonal goal: go the longer way first
            if (to_u - u) * du >= (to_v - v) * dv {
                dv = 0;
            } else {
                du = 0;
            }
        }
        if (du == 0 && dv == 0) || self.look(view, du, dv).outside != 0 {
            return false;
        }
        let dx = if self.flip_u { -du } else { du };
        let dy = if self.flip_v { -dv } else { dv };
        action.action = if dx > 0 {
            MOVE_RIGHT
        } else if dx < 0 {
            MOVE_LEFT
        } else if dy > 0 {
            MOVE_DOWN
        } else {
            MOVE_UP
        };
        self.u = (u + du) as i16;
        self.v = (v + dv) as i16;
        true
    }
}

fn decide(view: &AntView, has_food: bool, m: &mut Memory, action: &mut AntAction) {
    let here = view.cell(0, 0);
    if !m.born {
        // a newborn on its hill: which corner, and a seed of its own
        let last = if (here.smell_value & TAG_MASK) == BIRTH_TAG { here.smell_value & 0xFFFF } else { 0 };
        m.born = true;
        m.flip_u = view.cell(1, 0).outside != 0;
        m.flip_v = view.cell(0, 1).outside != 0;
        m.random = 0x9E37_79B9u32.wrapping_mul((last + 1) as u32);
        action.put_smell = 1;
        action.smell_value = BIRTH_TAG | ((last + 1) & 0xFFFF);
    }
    if has_food {
        // carry it home, laying the trail
        if m.u == 0 && m.v == 0 {
            action.action = PUT;
        } else {
            action.put_smell = 1;
            action.smell_value =
                TRAIL_TAG | (m.source_u as i32 & 0xFF) << 8 | (m.source_v as i32 & 0xFF);
            m.step_towards(view, 0, 0, action);
        }
    } else if here.food != 0 && here.own_hill == 0 {
        action.action = GET;
        m.has_source = true;
        m.source_u = m.u;
        m.source_v = m.v;
    } else {
        if m.has_source && m.u == m.source_u && m.v == m.source_v {
            // gone
            m.has_source = false;
            m.empty_u = m.source_u;
            m.empty_v = m.source_v;
        }
        for c in view.cells.iter() {
            // a fresh trail in view?
            let (u, v) = ((c.smell_value >> 8 & 0xFF) as i16, (c.smell_value & 0xFF) as i16);
            if !m.has_source
                && (c.smell_value & TAG_MASK) == TRAIL_TAG
                && c.smell_intensity > 100 - FRESH
                && (u != m.empty_u || v != m.empty_v)
            {
                m.has_source = true;
                m.source_u = u;
                m.source_v = v;
            }
        }
        let (source_u, source_v) = (m.source_u as i32, m.source_v as i32);
        if !(m.has_source && m.step_towards(view, source_u, source_v, action)) {
            m.has_source = false;
            while !m.step_towards(view, m.goal_u as i32, m.goal_v as i32, action) {
                // wander
                m.goal_u = (m.next_random() % 100) as i16;
                m.goal_v = (m.next_random() % 100) as i16;
            }
        }
    }
}

/// The player's name, zero-terminated and static.
#[no_mangle]
#[allow(non_snake_case)]
pub extern "C" fn GetName() -> *const c_char {
    "@NAME@\0".as_ptr() as *const c_char
}

/// One ant's turn.
///
/// # Safety
/// Zuviran calls it with valid records, as ZuviranPlayer.h describes.
#[no_mangle]
#[allow(non_snake_case)]
pub unsafe extern "C" fn GetAction(
    view: *const AntView,
    has_food: i32,
    memory: *mut AntMemory,
    action: *mut AntAction,
) {
    let (view, memory, action) = (&*view, &mut *memory, &mut *action);
    let mut m = Memory::load(memory);
    decide(view, (has_food & 0xFF) != 0, &mut m, action);
    m.store(memory);
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::mem::{size_of, MaybeUninit};
    use std::ptr::addr_of;

    // The offset of a field, without a reference to the uninitialised record.
    macro_rules! offset {
        ($record:ty, $field:ident) => {{
            let record = MaybeUninit::<$record>::uninit();
            let base = record.as_ptr();
            unsafe { addr_of!((*base).$field) as usize - base as usize }
        }};
    }

    // The sizes and offsets ZuviranPlayer.h asserts for its records.
    #[test]
    fn records_are_laid_out_as_the_c_header_says() {
        assert_eq!(size_of::<CellView>(), 16);
        assert_eq!(offset!(CellView, smell_value), 0);
        assert_eq!(offset!(CellView, smell_intensity), 4);
        assert_eq!(offset!(CellView, own_ant), 8);
        assert_eq!(offset!(CellView, enemy_ant), 9);
        assert_eq!(offset!(CellView, own_hill), 10);
        assert_eq!(offset!(CellView, enemy_hill), 11);
        assert_eq!(offset!(CellView, food), 12);
        assert_eq!(offset!(CellView, outside), 13);
        assert_eq!(offset!(CellView, reserved), 14);
        assert_eq!(size_of::<AntView>(), 144);
        assert_eq!(offset!(AntView, cells), 0);
        assert_eq!(size_of::<AntMemory>(), 32);
        assert_eq!(size_of::<AntAction>(), 8);
        assert_eq!(offset!(AntAction, action), 0);
        assert_eq!(offset!(AntAction, put_smell), 1);
        assert_eq!(offset!(AntAction, reserved), 2);
        assert_eq!(offset!(AntAction, smell_value), 4);
    }

    // What the ant stores is what it loads on its next turn.
    #[test]
    fn memory_comes_back_as_it_was_stored() {
        let mut memory = AntMemory { bytes: [0; 32] };
        let mut m = Memory::load(&memory);
        m.born = true;
        m.u = -3;
        m.empty_v = 300;
        m.random = 0xDEAD_BEEF;
        m.store(&mut memory);
        let back = Memory::load(&memory);
        assert!(back.born && !back.flip_u);
        assert_eq!((back.u, back.empty_v, back.random), (-3, 300, 0xDEAD_BEEF));
    }
}
)zv";

// The build file for C and C++. For a C player "bot" with the kit in /opt/kit the last lines
// become find_package(ZuviranPlayer REQUIRED HINTS "/opt/kit"), zuviran_add_player(bot bot.c) and
// set_target_properties(bot PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF). HINTS touches REQUIRED
// without a space because its value brings its own, and an empty value leaves plain REQUIRED.
// STANDARD is inserted unquoted, so it must be a list of property names and values. The properties
// come last since the target has to exist before they can be set.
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

// The README shared by C and C++; the two differ only through the markers. BUILD and PLAYER come
// from StarterUse, and the play command relies on the user having run the build from the project's
// own folder, as both paths are relative to it.
const char* const kReadme = R"zv(# @NAME@

A player for Zuviran, the ant colony arena. Its ants search the map for food, carry it
home to their hill and lay a trail of smell marks that leads their sisters back to the
food. Change `@SOURCE@` to make it better; the guide for player authors
(`/usr/share/doc/zuviran-dev/README.md`) explains the rules and the view.

Build it, then play it against the sample players:

```sh
@BUILD@
@CLI@ play @PLAYER@ walker forager
```

`zuviran` (the window) plays it as well: choose `@PLAYER@` in the new game dialog.
)zv";

// The Python README has no BUILD marker, because StarterUse gives an empty build command for
// Python and the source file itself is the player. Adding the marker here would leave a blank line
// in the shell block.
const char* const kReadmePython = R"zv(# @NAME@

A player for Zuviran, the ant colony arena, in Python. Its ants search the map for food,
carry it home to their hill and lay a trail of smell marks that leads their sisters back
to the food. Change `@SOURCE@` to make it better; the guide for player authors
(`/usr/share/doc/zuviran-dev/README.md`, section "Players in Python") explains the
module `zuviran`, the rules and the view.

Play it against the sample players, and vet it as a tournament does:

```sh
@CLI@ play @PLAYER@ walker forager
@CLI@ check @PLAYER@
```

What it prints goes to `game.log.0.out`. `zuviran` (the window) plays it as well: choose
`@PLAYER@` in the new game dialog.
)zv";

// The Rust README names src/lib.rs twice, once through SOURCE and once in plain text in the
// paragraph on cargo test. If MakeStarterPlayer ever places the source elsewhere, the plain
// mention has to be edited by hand.
const char* const kReadmeRust = R"zv(# @NAME@

A player for Zuviran, the ant colony arena, in Rust: a crate without dependencies that
builds a shared library with Zuviran's C interface. Its ants search the map for food,
carry it home to their hill and lay a trail of smell marks that leads their sisters back
to the food. Change `@SOURCE@` to make it better; the guide for player authors
(`/usr/share/doc/zuviran-dev/README.md`) explains the rules and the view.

Build it (offline, with Debian's `cargo`), then play it against the sample players:

```sh
@BUILD@
@CLI@ play @PLAYER@ walker forager
```

`cargo test --offline` checks that the records in `src/lib.rs` are laid out as
Zuviran's C header lays them out. `zuviran` (the window) plays it as well: choose
`@PLAYER@` in the new game dialog.
)zv";

// Text with each @KEY@ marker replaced by its value, in one pass, so that nothing a value
// brings in (a folder's name) is taken for a marker.
std::string Fill(const std::string& Text, const std::map<std::string, std::string>& Values) {
  // From is the first character not yet copied, and the search for the next marker starts there,
  // in Text and not in Result. With NAME set to "bot", "lib@NAME@.so" gives At = 3 and End = 8:
  // "lib" is copied, "bot" is added, From becomes 9, and ".so" follows after the loop.
  std::string Result;
  size_t From = 0;
  for (size_t At = Text.find('@'); At != std::string::npos; At = Text.find('@', From)) {
    const size_t End = Text.find('@', At + 1);
    // A lone @ with no partner counts as an unknown key, the same as a name that is not in Values.
    const auto Value =
        End == std::string::npos ? Values.end() : Values.find(Text.substr(At + 1, End - At - 1));
    Result.append(Text, From, At - From);
    // An unknown key keeps its opening @ and the scan goes on right behind it, so its closing @
    // can still open a real marker. In "a@b@NAME@" the key "b" is unknown, so "a@" is written; the
    // next search starts at "b", finds the @ after it and replaces NAME. Skipping to End + 1 here
    // would miss that marker.
    if (Value == Values.end()) {
      Result += '@';
      From = At + 1;
    } else {
      Result += Value->second;
      From = End + 1;
    }
  }
  // From is at most the length of Text, even when a marker ends it, so append gets a valid
  // position and then adds nothing.
  return Result.append(Text, From, std::string::npos);
}

// Compares with ASCII ranges instead of calling isalpha, so the result does not depend on the
// locale, and the bytes of a Cyrillic letter in UTF-8 are refused.
bool IsLatinLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// The name goes without quoting or escaping into file names, string literals of four languages, a
// CMake target and a Cargo package, so it is held to characters that need none there. It must have
// 1 to 32 characters and begin with a Latin letter: "bot-2" passes, while "2bot" fails on its
// first character and "my bot" on the space. The test for an empty name comes first because
// Name[0] is looked at in the same condition. MakeStarterPlayer does not repeat this check, so its
// caller has to make it.
bool IsValidPlayerName(const std::string& Name) {
  if (Name.empty() || Name.size() > 32 || !IsLatinLetter(Name[0])) return false;
  for (char c : Name)
    if (!IsLatinLetter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
  return true;
}

// Gives code outside this file the same one-pass replacement that the templates get, with the same
// treatment of unknown markers.
std::string FillMarkers(const std::string& Text, const std::map<std::string, std::string>& Values) {
  return Fill(Text, Values);
}

// Makes a quoted CMake argument, in which spaces and semicolons do not split the text. Backslash,
// double quote and dollar keep a meaning inside the quotes, so they get a backslash in front:
// /opt/a$b becomes "/opt/a\$b", and CMake does not look for a variable there.
std::string CMakeQuoted(const std::string& Text) {
  std::string Result = "\"";
  for (char c : Text) {
    if (c == '\\' || c == '"' || c == '$') Result += '\\';
    Result += c;
  }
  return Result + "\"";
}

// Makes one word for a POSIX shell. Nothing is special between single quotes except the quote that
// ends them, so a quote in the text closes the string, adds an escaped quote and opens the string
// again: it's becomes 'it'\''s'. An empty text gives '', which the shell still passes on as an
// argument.
std::string ShellQuoted(const std::string& Text) {
  std::string Result = "'";
  for (char c : Text) Result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return Result + "'";
}

// Returns the build command first and the player's file second, both relative to the project's
// folder. The paths must follow what the templates build, so a change to the CMake or Cargo
// template may need one here.
TStarterUse StarterUse(const std::string& Name, TStarterLanguage Language) {
  switch (Language) {
    case TStarterLanguage::Python:
      // Nothing is built for Python. The file is the same one that MakeStarterPlayer writes, so
      // the two names have to stay equal.
      return {"", Name + ".py"};
    case TStarterLanguage::Rust: {
      // Cargo names the library after the crate, with hyphens as underscores.
      std::string Library = Name;
      // Works on a copy, so "my-bot" gives target/release/libmy_bot.so while the package keeps its
      // hyphen.
      for (char& c : Library)
        if (c == '-') c = '_';
      return {"cargo build --release --offline", "target/release/lib" + Library + ".so"};
    }
    case TStarterLanguage::C:
    case TStarterLanguage::Cxx:
      // C and C++ leave the switch for the shared return below, which also gives the function a
      // result on the path where no case matches.
      break;
  }
  return {"cmake -S . -B build && cmake --build build", "build/" + Name + ".so"};
}

// Source must be set in the switch before Values is built, since the SOURCE marker refers to it.
// An empty KitFolder means that CMake searches its usual places for the kit. CliCommand goes into
// the README's shell block as it stands, so a command that needs quoting has to arrive quoted.
std::vector<TStarterFile> MakeStarterPlayer(const std::string& Name, TStarterLanguage Language,
                                            const std::filesystem::path& KitFolder,
                                            const std::string& CliCommand) {
  // False for Python and Rust too. They then get the C++ values of LANGUAGE and STANDARD, which
  // has no effect because their templates contain neither marker.
  const bool IsC = Language == TStarterLanguage::C;
  std::string Source;
  std::vector<TStarterFile> Files;
  switch (Language) {
    case TStarterLanguage::Python:
      Source = Name + ".py";
      Files = {{Source, kSourcePython}, {"README.md", kReadmePython}};
      break;
    case TStarterLanguage::Rust:
      // Cargo looks for a library's source at this path by default, so the manifest need not name
      // it and the player's name does not appear in it.
      Source = "src/lib.rs";
      Files = {{"Cargo.toml", kCargoToml}, {Source, kSourceRust}, {"README.md", kReadmeRust}};
      break;
    case TStarterLanguage::C:
    case TStarterLanguage::Cxx:
      Source = Name + (IsC ? ".c" : ".cpp");
      Files = {{Source, IsC ? kSourceC : kSourceCxx},
               {"CMakeLists.txt", kCMakeLists},
               {"README.md", kReadme}};
      break;
  }
  const TStarterUse Use = StarterUse(Name, Language);
  // One map serves the four languages: a value whose marker is absent from a template is simply
  // not used. A marker missing from this map would stay in the output as written, so a new marker
  // in a template needs an entry here.
  const std::map<std::string, std::string> Values = {
      {"NAME", Name},
      {"SOURCE", Source},
      {"LANGUAGE", IsC ? "C" : "CXX"},
      {"STANDARD", IsC ? "C_STANDARD 99 C_EXTENSIONS OFF" : "CXX_STANDARD 17 CXX_EXTENSIONS OFF"},
      {"HINTS", KitFolder.empty() ? std::string() : " HINTS " + CMakeQuoted(KitFolder.string())},
      {"CLI", CliCommand},
      {"BUILD", Use.Build},
      {"PLAYER", Use.PlayerFile}};
  // Only the texts are filled. The file names are final already, having been put together from
  // Name above.
  for (TStarterFile& File : Files) File.Text = Fill(File.Text, Values);
  return Files;
}

}  // namespace zv
