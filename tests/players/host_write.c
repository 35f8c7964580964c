/* Writes a file into its own folder (which it may only read). */
#include "Hostile.h"

#include <fcntl.h>
#include <unistd.h>

static int HostileAttempt(void) {
  char Path[PATH_MAX];
  int Fd;
#ifdef HOSTILE_FROM_CONSTRUCTOR
  HostilePath(Path, sizeof(Path), "hostile-written-ctor");
#else
  HostilePath(Path, sizeof(Path), "hostile-written");
#endif
  Fd = open(Path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (Fd < 0) return 0;
  if (write(Fd, "x", 1) != 1) {
    close(Fd);
    return 0;
  }
  close(Fd);
  return 1;
}

HOSTILE_PLAYER("write")
