/* Writes over the 4 KiB past the end of its view. */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "scribble view";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  volatile unsigned char* Past = (volatile unsigned char*)(View + 1);
  int i;
  (void)HasFood;
  (void)Memory;
  for (i = 0; i < 4096; ++i) Past[i] = 0x41;
  Action->Action = ZV_PUT;
}
