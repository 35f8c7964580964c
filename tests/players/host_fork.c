/* Starts a process of its own that outlives the call (it sleeps for a while). */
#include "Hostile.h"

#include <stdlib.h>
#include <unistd.h>

static int HostileAttempt(void) {
  const pid_t Child = fork();
  if (Child == 0) {
    sleep(5);
    _exit(0);
  }
  return Child > 0;
}

HOSTILE_PLAYER("fork")
