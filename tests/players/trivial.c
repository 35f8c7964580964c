/* A player that answers at once with code 9: the cheapest possible call. */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Trivial";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  Action->Action = ZV_PUT;
}
