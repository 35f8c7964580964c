/* A player whose GetAction ends the calling thread with pthread_exit. */
#include <pthread.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Выход";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  (void)Action;
  pthread_exit(0);
}
