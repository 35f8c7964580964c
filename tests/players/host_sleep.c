/* Sleeps for an hour in every call. */
#define _POSIX_C_SOURCE 199309L
#include <time.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "sleep";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  struct timespec Hour = {3600, 0};
  (void)View;
  (void)HasFood;
  (void)Memory;
  (void)Action;
  /* The remaining time is not asked for and the result is ignored, so a handled signal ends the
     sleep early. */
  nanosleep(&Hour, 0);
}
