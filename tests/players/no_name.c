/* A player without GetName: loading it must fail. */
#include "ZuviranPlayer.h"

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  Action->Action = ZV_PUT;
}
