/* Installs its own SIGSEGV handler, which ends the process with code 7, and then faults. */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "ZuviranPlayer.h"

static void OwnHandler(int Signal) {
  (void)Signal;
  _exit(7);
}

const char* ZV_CALL GetName(void) {
  return "own handler";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  struct sigaction Handler;
  (void)View;
  (void)HasFood;
  (void)Memory;
  memset(&Handler, 0, sizeof(Handler));
  Handler.sa_handler = OwnHandler;
  sigaction(SIGSEGV, &Handler, 0);
  Action->Action = *(volatile uint8_t*)0;
}
