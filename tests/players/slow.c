/* A player that takes half a millisecond for every answer (code 9), so a game of it runs
 * for seconds: for tests that watch a game while it is still being played. */
#define _POSIX_C_SOURCE 199309L

#include <time.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Slow";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  const struct timespec Pause = {0, 500000};
  nanosleep(&Pause, 0);
  Action->Action = ZV_PUT;
}
