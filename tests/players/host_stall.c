/* Moves its ants about; the fourth call of each of its processes never returns, so a call
 * in the middle of a hill's turn runs out of time. */
#include "ZuviranPlayer.h"

static int Calls;

const char* ZV_CALL GetName(void) {
  return "stall";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  volatile int Forever = 1;
  (void)View;
  (void)HasFood;
  if (++Calls == 4) {
    while (Forever) {
    }
  }
  Action->Action = (uint8_t)(Memory->Bytes[0]++ % 4);
}
