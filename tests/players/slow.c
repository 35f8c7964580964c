/* A player that thinks for a millisecond at every call and then stays put, for tests
 * that stop a long game from outside while it runs. */
#define _POSIX_C_SOURCE 199309L

#include <time.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Тихоход";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  struct timespec Pause = {0, 1000000};
  (void)View;
  (void)HasFood;
  (void)Memory;
  nanosleep(&Pause, 0);
  Action->Action = 0;
}
