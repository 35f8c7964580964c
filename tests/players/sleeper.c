/* A player whose GetAction does not return until StopSleeping() is called (or 30 s have
 * passed), for tests that stop a game while a player is busy. IsSleeping() tells whether
 * a call is in progress. */
#define _POSIX_C_SOURCE 199309L

#include <stdatomic.h>
#include <time.h>

#include "ZuviranPlayer.h"

static atomic_int Stop;
static atomic_int Sleeping;

ZV_EXPORT void StopSleeping(void) {
  atomic_store(&Stop, 1);
}
ZV_EXPORT int IsSleeping(void) {
  return atomic_load(&Sleeping);
}

const char* ZV_CALL GetName(void) {
  return "Соня";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  struct timespec Pause = {0, 1000000};
  int Waited = 0;
  (void)View;
  (void)HasFood;
  (void)Memory;
  atomic_store(&Sleeping, 1);
  while (!atomic_load(&Stop) && Waited < 30000) {
    nanosleep(&Pause, 0);
    ++Waited;
  }
  atomic_store(&Sleeping, 0);
  Action->Action = ZV_PUT;
}
