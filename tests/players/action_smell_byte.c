/* A player that asks for a smell with a PutSmell byte other than 1 and picks up food. */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Запах 7";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  Action->Action = ZV_GET;
  Action->PutSmell = 7;
  Action->SmellValue = 42;
}
