/* A player that steers by the clock: each ant moves in the direction the nanoseconds of
 * the monotonic clock give, so no two games play alike. */
#define _POSIX_C_SOURCE 199309L

#include <time.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Часы";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  struct timespec Now;
  (void)View;
  (void)HasFood;
  (void)Memory;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  Action->Action = (uint8_t)((Now.tv_nsec / 64) % 4);
}
