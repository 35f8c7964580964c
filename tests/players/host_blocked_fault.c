/* Blocks every signal and then faults. */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "blocked fault";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  sigset_t All;
  (void)View;
  (void)HasFood;
  (void)Memory;
  sigfillset(&All);
  /* The full set includes SIGSEGV, so the read below faults with its signal blocked; Linux then
     kills the process without running any handler. */
  sigprocmask(SIG_BLOCK, &All, 0);
  Action->Action = *(volatile uint8_t*)0;
}
