/* Runs a shell command that would outlive the call. */
#include "Hostile.h"

#include <stdlib.h>

static int HostileAttempt(void) {
  return system("sleep 5; echo zv-hostile-kid") == 0;
}

HOSTILE_PLAYER("system")
