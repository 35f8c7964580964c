/* Never returns from a call: an endless loop. */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "loop";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  volatile int Forever = 1;
  (void)View;
  (void)HasFood;
  (void)Memory;
  (void)Action;
  while (Forever) {
  }
}
