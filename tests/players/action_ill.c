/* A player whose GetAction executes an invalid instruction (SIGILL on x86). */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Плохая команда";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  Action->Action = ZV_PUT;
  __builtin_trap();
}
