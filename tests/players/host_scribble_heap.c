/* Writes over the heap around a small block of its own, a megabyte onwards. */
#include <stdlib.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "scribble heap";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  volatile unsigned char* Block = malloc(16);
  size_t i;
  (void)View;
  (void)HasFood;
  (void)Memory;
  if (Block == 0) return;
  for (i = 0; i < ((size_t)1 << 20); ++i) Block[i] = 0x5a;
  Action->Action = ZV_PUT;
}
