/* A player whose ants always move right (code 3), leaving no smell. */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Вправо";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  Action->Action = ZV_MOVE_RIGHT;
}
