/* Closes every file descriptor it can. */
#include "Hostile.h"

#include <unistd.h>

static int HostileAttempt(void) {
  int Fd;
  int Closed = 0;
  for (Fd = 0; Fd < 4096; ++Fd) {
    if (close(Fd) == 0) Closed = 1;
  }
  (void)Closed;
  return 0;
}

HOSTILE_PLAYER("close fds")
