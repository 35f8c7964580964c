/* A player whose GetAction divides an integer by zero (SIGFPE). */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Делит на ноль";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  volatile int32_t Zero = 0;
  volatile int32_t Result;
  (void)View;
  (void)Memory;
  Result = (HasFood + 7) / Zero;
  Action->Action = (uint8_t)Result;
}
