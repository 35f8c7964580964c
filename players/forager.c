/* Forager: a colony that finds food, carries it home and tells its sisters where the
 * food is.
 *
 * How it works:
 *   - Position. The hill stands in a corner of the map and the ant is born on it, so it
 *     can keep track of where it is: at birth it tells the corner from which sides of
 *     its first view are outside the map, and from then on it counts its own steps. It
 *     works in hill coordinates (U, V): the hill is (0, 0) and both grow away from it,
 *     whichever corner the hill is in. A move into the map always succeeds, and the ant
 *     never tries one out of it, so the count stays exact.
 *   - Searching. An ant without a known food source walks to random points of the map
 *     (straight lines, no dithering), grabbing any food it sees on the way.
 *   - Carrying. An ant with food walks straight home and puts the food down on the hill's
 *     cell: the score is the food lying there. On every step home it leaves a smell
 *     whose value encodes where the food came from (a "sign post").
 *   - Following. All ants walk home the same way, so the sign posts pile up next to the
 *     hill. An ant that has no source reads the freshest sign post of its colony in view
 *     and walks straight to the food. A source found empty is forgotten.
 *
 *   - Notes. After each move the ant says what it is doing (GetNote): "домой" with the
 *     hill marked, "к еде" with the food marked, "по следу" with the source it walks to,
 *     "поиск" with the point it searches towards. Notes change nothing in the game.
 *     The note is asked for right after the move, with a copy of the memory the move
 *     left: what the ant decided and why is read from there, not worked out again.
 *
 * Everything the ant knows lives in its 32 bytes of memory; the library keeps no global
 * state, so one loaded copy may serve several players of one game. */
#include <string.h>

#include "ZuviranPlayer.h"

/* Flags of TForagerMemory. */
#define BORN 0x01       /* the ant has acted at least once */
#define FLIP_U 0x02     /* U grows to the left (the hill is in a right-hand corner) */
#define FLIP_V 0x04     /* V grows upwards (the hill is in a bottom corner) */
#define HAS_SOURCE 0x08 /* Source holds a cell with food */
#define HAS_EMPTY 0x10  /* Empty holds a source found empty */
#define TO_FOOD 0x20    /* the last move was a step to food beside the ant (FoodU, FoodV) */

/* Smell values. Bits 20-31 tag the kind of mark, bits 16-17 the colony's corner (so two
 * forager colonies in one game never read each other's marks), the low bits the data. */
#define TRAIL_TAG 0x5A3       /* sign post: bits 8-15 U, bits 0-7 V of a food source */
#define BIRTH_TAG 0x5A4       /* on the hill's cell: bits 0-15 the number of the last newborn */
#define MIN_SIGN_INTENSITY 40 /* follow signs at most 60 turns old */

typedef struct TForagerMemory {
  uint8_t Flags;
  uint8_t Corner;           /* 0..3, from FLIP_U and FLIP_V */
  int16_t U, V;             /* where the ant stands */
  int16_t GoalU, GoalV;     /* where a searching ant walks to */
  int16_t SourceU, SourceV; /* food to go back to (HAS_SOURCE) */
  int16_t EmptyU, EmptyV;   /* a source found empty: ignore signs to it (HAS_EMPTY) */
  int16_t EdgeU, EdgeV;     /* the last U and V inside the map; 0 while unknown */
  uint16_t Serial;          /* birth number, from the hill's birth mark */
  uint32_t Random;          /* generator state */
  int8_t FoodU, FoodV;      /* TO_FOOD: where the food lay, seen from before the step */
} TForagerMemory;

ZV_STATIC_ASSERT(sizeof(TForagerMemory) <= sizeof(TAntMemory), forager_memory_fits);

/* ---- Small helpers ---------------------------------------------------------------- */

static uint32_t NextRandom(uint32_t* State) {
  uint32_t x = *State; /* xorshift32 */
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

/* The view element of the neighbour (dU, dV), in hill coordinates. */
static const TCellView* Cell(const TAntView* View, const TForagerMemory* M, int dU, int dV) {
  const int dx = (M->Flags & FLIP_U) ? -dU : dU;
  const int dy = (M->Flags & FLIP_V) ? -dV : dV;
  return &View->Cells[ZV_CELL(dx, dy)];
}

static int32_t MakeMark(int Tag, const TForagerMemory* M, int Data) {
  return (int32_t)(((uint32_t)Tag << 20) | ((uint32_t)M->Corner << 16) | ((uint32_t)Data & 0xFFFF));
}

/* The data of a mark of our colony with the given tag, or -1. */
static int ReadMark(const TCellView* C, int Tag, const TForagerMemory* M) {
  const uint32_t Value = (uint32_t)C->SmellValue;
  if (C->Outside || (Value >> 20) != (uint32_t)Tag || ((Value >> 16) & 0xF) != M->Corner) return -1;
  return (int)(Value & 0xFFFF);
}

/* Moves one step (dU, dV), which must be a step into the map. */
static void Step(TForagerMemory* M, TAntAction* Action, int dU, int dV) {
  const int dx = (M->Flags & FLIP_U) ? -dU : dU;
  const int dy = (M->Flags & FLIP_V) ? -dV : dV;
  if (dx > 0) {
    Action->Action = ZV_MOVE_RIGHT;
  } else if (dx < 0) {
    Action->Action = ZV_MOVE_LEFT;
  } else if (dy > 0) {
    Action->Action = ZV_MOVE_DOWN;
  } else {
    Action->Action = ZV_MOVE_UP;
  }
  M->U = (int16_t)(M->U + dU);
  M->V = (int16_t)(M->V + dV);
}

/* One step towards (U, V), along the axis with the longer way left, so the path is a
 * straight staircase and never goes back and forth. Returns 0 when already there. */
static int StepTowards(const TAntView* View, TForagerMemory* M, TAntAction* Action, int U, int V) {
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
    return 0; /* the goal lies outside the map; the caller picks another */
  }
  return 1;
}

/* Food in a neighbouring cell that is not our own hill (the food there is our score). */
static int FindFoodNearby(const TAntView* View, const TForagerMemory* M, int* dU, int* dV) {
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

/* ---- The ant's turn --------------------------------------------------------------- */

static void Born(const TAntView* View, TForagerMemory* M, TAntAction* Action) {
  const TCellView* Here = &View->Cells[ZV_HERE];
  uint32_t Seed = 2166136261u;
  int i;
  /* The hill is in the corner whose two sides are outside the first view. */
  if (View->Cells[ZV_RIGHT].Outside) M->Flags |= FLIP_U;
  if (View->Cells[ZV_DOWN].Outside) M->Flags |= FLIP_V;
  M->Corner = (uint8_t)(((M->Flags & FLIP_U) ? 1 : 0) | ((M->Flags & FLIP_V) ? 2 : 0));
  M->Flags |= BORN;
  /* Number the newborns through a mark on the hill, so sisters born into the same view
   * still get different random walks. */
  i = ReadMark(Here, BIRTH_TAG, M);
  M->Serial = (uint16_t)(i < 0 ? 0 : i + 1);
  Action->PutSmell = 1;
  Action->SmellValue = MakeMark(BIRTH_TAG, M, M->Serial);
  for (i = 0; i < 9; ++i) {
    Seed = (Seed ^ (uint32_t)View->Cells[i].SmellValue) * 16777619u;
    Seed = (Seed ^ (uint32_t)View->Cells[i].SmellIntensity) * 16777619u;
  }
  M->Random = (Seed ^ (M->Serial * 0x9E3779B9u)) | 1u;
}

/* Learns where the map ends from the cells beyond the ant. */
static void LearnEdges(const TAntView* View, TForagerMemory* M) {
  if (Cell(View, M, 1, 0)->Outside) M->EdgeU = M->U;
  if (Cell(View, M, 0, 1)->Outside) M->EdgeV = M->V;
  if (M->EdgeU > 0 && M->GoalU > M->EdgeU) M->GoalU = M->EdgeU;
  if (M->EdgeV > 0 && M->GoalV > M->EdgeV) M->GoalV = M->EdgeV;
}

/* A source we stand on that has run dry: take food beside it instead, or forget it. */
static void CheckSource(const TAntView* View, TForagerMemory* M) {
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

/* Takes the food source from the freshest sign post of our colony in view. */
static void ReadSigns(const TAntView* View, TForagerMemory* M) {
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

/* A random point to search next: anywhere in the known map, or, while its far sides are
 * not known yet, somewhat beyond where the ant has been. */
static void NewGoal(TForagerMemory* M) {
  const int LimitU = M->EdgeU > 0 ? M->EdgeU : (M->U * 2 + 16 < 255 ? M->U * 2 + 16 : 255);
  const int LimitV = M->EdgeV > 0 ? M->EdgeV : (M->V * 2 + 16 < 255 ? M->V * 2 + 16 : 255);
  M->GoalU = (int16_t)(NextRandom(&M->Random) % (uint32_t)(LimitU + 1));
  M->GoalV = (int16_t)(NextRandom(&M->Random) % (uint32_t)(LimitV + 1));
}

static void Decide(const TAntView* View, int Carrying, TForagerMemory* M, TAntAction* Action) {
  const TCellView* Here = &View->Cells[ZV_HERE];
  int dU, dV, Tries;

  LearnEdges(View, M);
  CheckSource(View, M);
  ReadSigns(View, M);

  if (Carrying) {
    if (Here->OwnHill) {
      Action->Action = ZV_PUT; /* scored */
      return;
    }
    if (M->Flags & HAS_SOURCE) {
      Action->PutSmell = 1;
      Action->SmellValue = MakeMark(TRAIL_TAG, M, (M->SourceU << 8) | M->SourceV);
    }
    if (!StepTowards(View, M, Action, 0, 0)) Action->Action = ZV_PUT;
    return;
  }

  if (Here->Food && !Here->OwnHill) {
    Action->Action = ZV_GET;
    M->SourceU = M->U;
    M->SourceV = M->V;
    M->Flags |= HAS_SOURCE;
    return;
  }
  if (FindFoodNearby(View, M, &dU, &dV)) {
    StepTowards(View, M, Action, M->U + dU, M->V + dV);
    /* Remembered only for the note on this move. */
    M->Flags |= TO_FOOD;
    M->FoodU = (int8_t)dU;
    M->FoodV = (int8_t)dV;
    return;
  }
  if ((M->Flags & HAS_SOURCE) && StepTowards(View, M, Action, M->SourceU, M->SourceV)) return;

  /* Searching: walk to the goal, picking a new one on arrival. */
  for (Tries = 0; Tries < 4; ++Tries) {
    if (StepTowards(View, M, Action, M->GoalU, M->GoalV)) return;
    NewGoal(M);
  }
  Action->Action = ZV_PUT; /* nowhere to go this turn: wait */
}

ZV_EXPORT const char* ZV_CALL GetName(void) {
  return "Фуражир";
}

ZV_EXPORT void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                 TAntAction* Action) {
  TForagerMemory M;
  memcpy(&M, Memory->Bytes, sizeof M);
  M.Flags &= (uint8_t)~TO_FOOD;
  if (!(M.Flags & BORN)) Born(View, &M, Action);
  Decide(View, (HasFood & 0xFF) != 0, &M, Action);
  memcpy(Memory->Bytes, &M, sizeof M);
}

/* ---- Notes ------------------------------------------------------------------------ */

#ifndef FORAGER_SILENT
/* Marks the cell (U, V), in hill coordinates, seen from the ant's cell before its move. */
static void MarkCell(const TForagerMemory* M, const TAntAction* Action, int U, int V,
                     TAntNote* Note) {
  int dx = 0, dy = 0, BeforeU, BeforeV;
  if (Action->Action == ZV_MOVE_RIGHT) dx = 1;
  if (Action->Action == ZV_MOVE_LEFT) dx = -1;
  if (Action->Action == ZV_MOVE_DOWN) dy = 1;
  if (Action->Action == ZV_MOVE_UP) dy = -1;
  /* Memory holds where the ant stands after the step; the mark is seen from before it. */
  BeforeU = M->U - ((M->Flags & FLIP_U) ? -dx : dx);
  BeforeV = M->V - ((M->Flags & FLIP_V) ? -dy : dy);
  Note->Mark = 1;
  Note->Dx = (M->Flags & FLIP_U) ? BeforeU - U : U - BeforeU;
  Note->Dy = (M->Flags & FLIP_V) ? BeforeV - V : V - BeforeV;
}

static void SetText(TAntNote* Note, const char* Text) {
  size_t Length = strlen(Text);
  if (Length >= sizeof Note->Text) Length = sizeof Note->Text - 1;
  memcpy(Note->Text, Text, Length);
  Note->Text[Length] = '\0';
}

/* The note reads what GetAction decided from the memory it left (a copy), so it costs
 * next to nothing and always tells the reason the move really had. */
ZV_EXPORT void ZV_CALL GetNote(const TAntView* View, int32_t HasFood, const TAntMemory* Memory,
                               const TAntAction* Action, TAntNote* Note) {
  TForagerMemory M;
  (void)View;
  memcpy(&M, Memory->Bytes, sizeof M);
  if ((HasFood & 0xFF) != 0) {
    SetText(Note, "домой");
    MarkCell(&M, Action, 0, 0, Note);
  } else if (Action->Action == ZV_GET) {
    SetText(Note, "к еде");
    Note->Colour = ZV_NOTE_GREEN;
    Note->Mark = 1; /* the food it stands on */
  } else if (M.Flags & TO_FOOD) {
    SetText(Note, "к еде");
    Note->Colour = ZV_NOTE_GREEN;
    Note->Mark = 1;
    Note->Dx = (M.Flags & FLIP_U) ? -M.FoodU : M.FoodU;
    Note->Dy = (M.Flags & FLIP_V) ? -M.FoodV : M.FoodV;
  } else if ((M.Flags & HAS_SOURCE) && Action->Action <= ZV_MOVE_RIGHT) {
    SetText(Note, "по следу");
    Note->Colour = ZV_NOTE_BLUE;
    MarkCell(&M, Action, M.SourceU, M.SourceV, Note);
  } else if (Action->Action <= ZV_MOVE_RIGHT) {
    SetText(Note, "поиск");
    Note->Colour = ZV_NOTE_YELLOW;
    MarkCell(&M, Action, M.GoalU, M.GoalV, Note);
  }
}
#endif
