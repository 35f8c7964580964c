/* A player whose GetAction reads through a null pointer (SIGSEGV). */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Сбой памяти";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  /* volatile: the compiler must really make the read. */
  int* volatile Nowhere = 0;
  (void)View;
  (void)HasFood;
  (void)Memory;
  Action->Action = (uint8_t)*Nowhere;
}
