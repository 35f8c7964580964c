/* A player whose GetAction makes the C library fault: strlen of a bad address, so the
 * faulting instruction lies in a system library, not in the player. */
#include <string.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "В библиотеке";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  const char* volatile Bad = (const char*)16;
  (void)View;
  (void)Memory;
  Action->Action = (unsigned char)(strlen(Bad) + (size_t)HasFood);
}
