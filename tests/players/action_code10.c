/* A player that answers the unknown action code 10, asking for a smell first. */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Код 10";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  Action->Action = 10;
  Action->PutSmell = 1;
  Action->SmellValue = 1010;
}
