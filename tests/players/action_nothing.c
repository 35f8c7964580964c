/* A player whose GetAction writes nothing at all. */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Ничего";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  (void)Action;
}
