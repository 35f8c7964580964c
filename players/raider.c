/* Raider: a colony that fights. Two ants in three forage (the forager's way: position
 * tracking and sign posts, see forager.c), every third ant is a raider:
 *   - it bites enemy ants in the cells beside it (a bitten ant is stunned for nine turns
 *     and drops the food it carries, which the raider then takes);
 *   - it goes looking for the enemy hills in the other three corners, waits on an enemy
 *     hill for the food its owners bring home, picks it up and carries it to its own
 *     hill: what it takes away counts for the enemy no more, and counts for us;
 *   - once no enemy hill is left worth waiting at, it forages like its sisters.
 * Every ant of the colony also bites enemies that come close to its own hill.
 *
 * As in every player, all state lives in the ant's 32 bytes of memory. */
#include <string.h>

#include "ZuviranPlayer.h"

/* Flags of TRaiderMemory. */
#define BORN 0x01
#define FLIP_U 0x02     /* U grows to the left (the hill is in a right-hand corner) */
#define FLIP_V 0x04     /* V grows upwards (the hill is in a bottom corner) */
#define HAS_SOURCE 0x08 /* Source holds a cell with food */
#define HAS_EMPTY 0x10  /* Empty holds a source found empty */
#define RAIDER 0x20     /* this ant raids; the others forage */
#define HAS_TARGET 0x40 /* Target holds an enemy hill seen on the way */

/* Smell values: tag in bits 20-31, corner in bits 16-17, data below. */
#define TRAIL_TAG 0x5B3 /* sign post: bits 8-15 U, bits 0-7 V of a food source */
#define BIRTH_TAG 0x5B4 /* on the hill's cell: the number of the last newborn */
#define MIN_SIGN_INTENSITY 40
#define FAR 255               /* stands for the far side of the map while it is unknown */
#define PATIENCE 40           /* turns a raider waits on an empty enemy hill */
#define BITES_IN_A_ROW 3      /* then the raider gives up on that enemy for a while */
#define BITE_PAUSE 10         /* the while */
#define HOME_GUARD_DISTANCE 3 /* every ant bites enemies this close to its own hill */

typedef struct TRaiderMemory {
  uint8_t Flags;
  uint8_t Visited; /* enemy corners given up on: 1 (far, far), 2 (far, 0), 4 (0, far) */
  uint8_t Waited;  /* turns spent on an empty enemy hill */
  uint8_t Biting;  /* low 4 bits: bites in a row; high 4 bits: pause left */
  int16_t U, V;    /* where the ant stands, hill coordinates as in forager.c */
  int16_t GoalU, GoalV;
  int16_t SourceU, SourceV;
  int16_t EmptyU, EmptyV;
  uint8_t EdgeU, EdgeV; /* the last U and V inside the map; 0 while unknown */
  uint8_t TargetU, TargetV;
  uint16_t Serial;
  uint32_t Random;
} TRaiderMemory;

ZV_STATIC_ASSERT(sizeof(TRaiderMemory) <= sizeof(TAntMemory), raider_memory_fits);

/* ---- Helpers shared with forager.c ------------------------------------------------- */

static uint32_t NextRandom(uint32_t* State) {
  uint32_t x = *State;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *State = x;
  return x;
}

static int Sign(int Value) {
  return (Value > 0) - (Value < 0);
}
static int Abs(int Value) {
  return Value < 0 ? -Value : Value;
}
static int Corner(const TRaiderMemory* M) {
  return ((M->Flags & FLIP_U) ? 1 : 0) | ((M->Flags & FLIP_V) ? 2 : 0);
}

static const TCellView* Cell(const TAntView* View, const TRaiderMemory* M, int dU, int dV) {
  const int dx = (M->Flags & FLIP_U) ? -dU : dU;
  const int dy = (M->Flags & FLIP_V) ? -dV : dV;
  return &View->Cells[ZV_CELL(dx, dy)];
}

static int32_t MakeMark(int Tag, const TRaiderMemory* M, int Data) {
  return (int32_t)(((uint32_t)Tag << 20) | ((uint32_t)Corner(M) << 16) | ((uint32_t)Data & 0xFFFF));
}

static int ReadMark(const TCellView* C, int Tag, const TRaiderMemory* M) {
  const uint32_t Value = (uint32_t)C->SmellValue;
  if (C->Outside || (Value >> 20) != (uint32_t)Tag || ((Value >> 16) & 0xF) != (uint32_t)Corner(M))
    return -1;
  return (int)(Value & 0xFFFF);
}

/* The code of a move or (Bite) a bite towards (dU, dV), one of them 0. */
static uint8_t Direction(const TRaiderMemory* M, int dU, int dV, int Bite) {
  const int dx = (M->Flags & FLIP_U) ? -dU : dU;
  const int dy = (M->Flags & FLIP_V) ? -dV : dV;
  const uint8_t Move = dx > 0   ? ZV_MOVE_RIGHT
                       : dx < 0 ? ZV_MOVE_LEFT
                       : dy > 0 ? ZV_MOVE_DOWN
                                : ZV_MOVE_UP;
  return (uint8_t)(Bite ? Move + (ZV_BITE_UP - ZV_MOVE_UP) : Move);
}

static void Step(TRaiderMemory* M, TAntAction* Action, int dU, int dV) {
  Action->Action = Direction(M, dU, dV, 0);
  M->U = (int16_t)(M->U + dU);
  M->V = (int16_t)(M->V + dV);
}

static int StepTowards(const TAntView* View, TRaiderMemory* M, TAntAction* Action, int U, int V) {
  const int dU = Sign(U - M->U), dV = Sign(V - M->V);
  const int AlongU = Abs(U - M->U) >= Abs(V - M->V);
  if (dU == 0 && dV == 0) return 0;
  if (AlongU && dU != 0 && !Cell(View, M, dU, 0)->Outside) {
    Step(M, Action, dU, 0);
  } else if (dV != 0 && !Cell(View, M, 0, dV)->Outside) {
    Step(M, Action, 0, dV);
  } else if (dU != 0 && !Cell(View, M, dU, 0)->Outside) {
    Step(M, Action, dU, 0);
  } else {
    return 0;
  }
  return 1;
}

static int FindFoodNearby(const TAntView* View, const TRaiderMemory* M, int* dU, int* dV) {
  int u, v;
  for (u = -1; u <= 1; ++u) {
    for (v = -1; v <= 1; ++v) {
      const TCellView* C = Cell(View, M, u, v);
      if ((u != 0 || v != 0) && C->Food && !C->OwnHill && !C->Outside) {
        *dU = u;
        *dV = v;
        return 1;
      }
    }
  }
  return 0;
}

/* ---- Knowing the world ------------------------------------------------------------ */

static void Born(const TAntView* View, TRaiderMemory* M, TAntAction* Action) {
  uint32_t Seed = 2166136261u;
  int i;
  if (View->Cells[ZV_RIGHT].Outside) M->Flags |= FLIP_U;
  if (View->Cells[ZV_DOWN].Outside) M->Flags |= FLIP_V;
  M->Flags |= BORN;
  i = ReadMark(&View->Cells[ZV_HERE], BIRTH_TAG, M);
  M->Serial = (uint16_t)(i < 0 ? 0 : i + 1);
  if (M->Serial % 3 == 2) M->Flags |= RAIDER;
  Action->PutSmell = 1;
  Action->SmellValue = MakeMark(BIRTH_TAG, M, M->Serial);
  for (i = 0; i < 9; ++i) {
    Seed = (Seed ^ (uint32_t)View->Cells[i].SmellValue) * 16777619u;
    Seed = (Seed ^ (uint32_t)View->Cells[i].SmellIntensity) * 16777619u;
  }
  M->Random = (Seed ^ (M->Serial * 0x9E3779B9u)) | 1u;
}

/* The corner bit of an enemy hill at (U, V). */
static uint8_t CornerBit(int U, int V) {
  return (uint8_t)(U > 0 ? (V > 0 ? 1 : 2) : 4);
}

static void Learn(const TAntView* View, TRaiderMemory* M) {
  int u, v;
  if (Cell(View, M, 1, 0)->Outside) M->EdgeU = (uint8_t)M->U;
  if (Cell(View, M, 0, 1)->Outside) M->EdgeV = (uint8_t)M->V;
  if (M->EdgeU > 0 && M->GoalU > M->EdgeU) M->GoalU = M->EdgeU;
  if (M->EdgeV > 0 && M->GoalV > M->EdgeV) M->GoalV = M->EdgeV;
  if (M->Flags & HAS_TARGET) return;
  for (u = -1; u <= 1; ++u) {
    for (v = -1; v <= 1; ++v) {
      if (Cell(View, M, u, v)->EnemyHill && !(M->Visited & CornerBit(M->U + u, M->V + v))) {
        M->TargetU = (uint8_t)(M->U + u);
        M->TargetV = (uint8_t)(M->V + v);
        M->Flags |= HAS_TARGET;
        M->Waited = 0;
      }
    }
  }
}

static void CheckSource(const TAntView* View, TRaiderMemory* M) {
  int dU, dV;
  if (!(M->Flags & HAS_SOURCE) || M->U != M->SourceU || M->V != M->SourceV) return;
  if (View->Cells[ZV_HERE].Food) return;
  if (FindFoodNearby(View, M, &dU, &dV)) {
    M->SourceU = (int16_t)(M->U + dU);
    M->SourceV = (int16_t)(M->V + dV);
    return;
  }
  M->Flags = (uint8_t)((M->Flags & ~HAS_SOURCE) | HAS_EMPTY);
  M->EmptyU = M->SourceU;
  M->EmptyV = M->SourceV;
}

static void ReadSigns(const TAntView* View, TRaiderMemory* M) {
  int Best = MIN_SIGN_INTENSITY - 1;
  int i;
  if (M->Flags & HAS_SOURCE) return;
  for (i = 0; i < 9; ++i) {
    const TCellView* C = &View->Cells[i];
    const int Data = ReadMark(C, TRAIL_TAG, M);
    const int U = Data >> 8, V = Data & 0xFF;
    if (Data < 0 || C->SmellIntensity <= Best) continue;
    if ((M->Flags & HAS_EMPTY) && U == M->EmptyU && V == M->EmptyV) continue;
    Best = C->SmellIntensity;
    M->SourceU = (int16_t)U;
    M->SourceV = (int16_t)V;
    M->Flags |= HAS_SOURCE;
  }
}

static void NewGoal(TRaiderMemory* M) {
  const int LimitU = M->EdgeU > 0 ? M->EdgeU : (M->U * 2 + 16 < FAR ? M->U * 2 + 16 : FAR);
  const int LimitV = M->EdgeV > 0 ? M->EdgeV : (M->V * 2 + 16 < FAR ? M->V * 2 + 16 : FAR);
  M->GoalU = (int16_t)(NextRandom(&M->Random) % (uint32_t)(LimitU + 1));
  M->GoalV = (int16_t)(NextRandom(&M->Random) % (uint32_t)(LimitV + 1));
}

/* ---- Fighting --------------------------------------------------------------------- */

/* Bites an enemy beside the ant, unless it has been biting for a while: an enemy that
 * is bitten again and again stays stunned, but so does the biter's work. */
static int Bite(const TAntView* View, TRaiderMemory* M, TAntAction* Action) {
  static const int Steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  int i;
  if (M->Biting >> 4) {
    M->Biting = (uint8_t)(M->Biting - 0x10);
    return 0;
  }
  for (i = 0; i < 4; ++i) {
    const TCellView* C = Cell(View, M, Steps[i][0], Steps[i][1]);
    if (!C->Outside && C->EnemyAnt) {
      Action->Action = Direction(M, Steps[i][0], Steps[i][1], 1);
      M->Biting = (uint8_t)(M->Biting + 1);
      if ((M->Biting & 0xF) >= BITES_IN_A_ROW) M->Biting = BITE_PAUSE << 4;
      return 1;
    }
  }
  M->Biting = 0;
  return 0;
}

/* The raider's own errand: go to an enemy hill (a known one, else the next corner not
 * given up on) and wait there for food. Returns 0 when there is no errand left. */
static int Raid(const TAntView* View, TRaiderMemory* M, TAntAction* Action) {
  static const int Corners[3][2] = {{FAR, FAR}, {FAR, 0}, {0, FAR}};
  int i;
  if (M->Flags & HAS_TARGET) {
    if (StepTowards(View, M, Action, M->TargetU, M->TargetV)) return 1;
    if (View->Cells[ZV_HERE].EnemyHill && ++M->Waited < PATIENCE) {
      Action->Action = ZV_PUT; /* carrying nothing, this just waits */
      return 1;
    }
    M->Visited |= CornerBit(M->TargetU, M->TargetV);
    M->Flags &= (uint8_t)~HAS_TARGET;
  }
  for (i = 0; i < 3; ++i) {
    const uint8_t Bit = (uint8_t)(1 << i);
    int U = Corners[i][0], V = Corners[i][1];
    if (M->Visited & Bit) continue;
    if (U == FAR && M->EdgeU > 0) U = M->EdgeU;
    if (V == FAR && M->EdgeV > 0) V = M->EdgeV;
    if (StepTowards(View, M, Action, U, V)) return 1;
    M->Visited |= Bit; /* reached the corner and no hill was there */
  }
  return 0;
}

/* ---- The ant's turn --------------------------------------------------------------- */

static void Decide(const TAntView* View, int Carrying, TRaiderMemory* M, TAntAction* Action) {
  const TCellView* Here = &View->Cells[ZV_HERE];
  const int Raider = (M->Flags & RAIDER) != 0;
  int dU, dV, Tries, Picky;

  Learn(View, M);
  CheckSource(View, M);
  ReadSigns(View, M);

  if (Carrying) {
    if (Here->OwnHill) {
      Action->Action = ZV_PUT;
      return;
    }
    if (M->Flags & HAS_SOURCE) {
      Action->PutSmell = 1;
      Action->SmellValue = MakeMark(TRAIL_TAG, M, (M->SourceU << 8) | M->SourceV);
    }
    if (!StepTowards(View, M, Action, 0, 0)) Action->Action = ZV_PUT;
    return;
  }

  /* A raider on its errand takes only enemy food: from an enemy hill, or what a bitten
   * enemy dropped. Food elsewhere is left to the foragers. */
  Picky =
      Raider && ((M->Flags & HAS_TARGET) || M->Visited != 7) && M->Biting == 0 && !Here->EnemyHill;
  if (Here->Food && !Here->OwnHill && !Picky) {
    Action->Action = ZV_GET;
    if (Here->EnemyHill) {
      M->Waited = 0; /* the hill pays: keep coming back */
    } else {
      M->SourceU = M->U;
      M->SourceV = M->V;
      M->Flags |= HAS_SOURCE;
    }
    return;
  }
  if ((Raider || M->U + M->V <= HOME_GUARD_DISTANCE) && Bite(View, M, Action)) return;
  if (!Picky && FindFoodNearby(View, M, &dU, &dV)) {
    StepTowards(View, M, Action, M->U + dU, M->V + dV);
    return;
  }
  if (Raider && Raid(View, M, Action)) return;
  if ((M->Flags & HAS_SOURCE) && StepTowards(View, M, Action, M->SourceU, M->SourceV)) return;
  for (Tries = 0; Tries < 4; ++Tries) {
    if (StepTowards(View, M, Action, M->GoalU, M->GoalV)) return;
    NewGoal(M);
  }
  Action->Action = ZV_PUT;
}

ZV_EXPORT const char* ZV_CALL GetName(void) {
  return "Налётчик";
}

ZV_EXPORT void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                 TAntAction* Action) {
  TRaiderMemory M;
  memcpy(&M, Memory->Bytes, sizeof M);
  if (!(M.Flags & BORN)) Born(View, &M, Action);
  Decide(View, (HasFood & 0xFF) != 0, &M, Action);
  memcpy(Memory->Bytes, &M, sizeof M);
}
