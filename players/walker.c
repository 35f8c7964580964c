/* Walker: the baseline player. Each ant wanders at random, picks up any food it stands
 * on (except on its own hill) and puts it down again at random, or on its own hill when
 * it happens to pass there.
 *
 * The example shows the two things every player needs:
 *   - all state lives in the ant's 32 bytes of memory (the library may be shared by
 *     several players in one game, so globals would mix their ants up);
 *   - randomness comes from a generator kept in that memory and seeded from what the
 *     ant sees, never from the clock, so the same game always plays the same way. */
#include <string.h>

#include "ZuviranPlayer.h"

/* What a walker keeps in its ant's memory. */
typedef struct TWalkerMemory {
  uint32_t Random; /* generator state; 0 means the ant has not acted yet */
} TWalkerMemory;

ZV_STATIC_ASSERT(sizeof(TWalkerMemory) <= sizeof(TAntMemory), walker_memory_fits);

/* Newborn ants all stand on the hill with nearly the same view, so each one also reads
 * and rewrites a mark on the hill's cell: a value in this range, different for every
 * birth, that goes into the next newborn's seed. */
#define BIRTH_MARK_TAG 0x3A1

static uint32_t NextRandom(uint32_t* State) {
  /* xorshift32: tiny, fast, and good enough for a walk. */
  uint32_t x = *State;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *State = x;
  return x;
}

static uint32_t HashView(const TAntView* View) {
  /* FNV-1a over the meaningful bytes of every cell (the padding is unspecified). */
  uint32_t Hash = 2166136261u;
  int i;
  size_t k;
  for (i = 0; i < 9; ++i) {
    const uint8_t* Bytes = (const uint8_t*)&View->Cells[i];
    for (k = 0; k < offsetof(TCellView, Reserved); ++k) {
      Hash ^= Bytes[k];
      Hash *= 16777619u;
    }
  }
  return Hash;
}

ZV_EXPORT const char* ZV_CALL GetName(void) {
  return "Бродяга";
}

ZV_EXPORT void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                 TAntAction* Action) {
  static const uint8_t Moves[4] = {ZV_MOVE_UP, ZV_MOVE_LEFT, ZV_MOVE_DOWN, ZV_MOVE_RIGHT};
  static const int Beside[4] = {ZV_UP, ZV_LEFT, ZV_DOWN, ZV_RIGHT};
  const TCellView* Here = &View->Cells[ZV_HERE];
  const int Carrying = (HasFood & 0xFF) != 0; /* only the low byte is meaningful */
  TWalkerMemory Mine;
  uint8_t Open[4];
  int OpenCount = 0;
  int i;

  memcpy(&Mine, Memory->Bytes, sizeof Mine);
  if (Mine.Random == 0) {
    /* First turn, on the hill: seed from the view and leave a fresh birth mark. */
    Mine.Random = HashView(View) ^ 0x9E3779B9u;
    if (Mine.Random == 0) Mine.Random = 1;
    Action->PutSmell = 1;
    Action->SmellValue = (int32_t)((BIRTH_MARK_TAG << 20) | (NextRandom(&Mine.Random) & 0xFFFFF));
  }

  if (!Carrying && Here->Food && !Here->OwnHill) {
    Action->Action = ZV_GET;
  } else if (Carrying && (Here->OwnHill || NextRandom(&Mine.Random) % 16 == 0)) {
    Action->Action = ZV_PUT;
  } else {
    /* A step to a random neighbour inside the map. */
    for (i = 0; i < 4; ++i) {
      if (!View->Cells[Beside[i]].Outside) Open[OpenCount++] = Moves[i];
    }
    Action->Action = OpenCount > 0 ? Open[NextRandom(&Mine.Random) % (uint32_t)OpenCount] : ZV_PUT;
  }
  memcpy(Memory->Bytes, &Mine, sizeof Mine);
}
