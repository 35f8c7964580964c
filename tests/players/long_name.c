/* A player named with 17 Cyrillic characters, for the shortened display name. */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Очень длинное имя";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  Action->Action = ZV_PUT;
}
