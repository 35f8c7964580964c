/* Ends its process with exit code 3 in every call. */
#include <stdlib.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "exit";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  (void)Action;
  exit(3);
}
