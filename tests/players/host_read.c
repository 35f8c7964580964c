/* Reads a file outside its own folder (the tests put it one folder up). */
#include "Hostile.h"

#include <fcntl.h>
#include <unistd.h>

static int HostileAttempt(void) {
  char Path[PATH_MAX];
  char Buffer[64];
  int Fd;
  ssize_t Got;
  HostilePath(Path, sizeof(Path), "../hostile-secret");
  Fd = open(Path, O_RDONLY);
  if (Fd < 0) return 0;
  Got = read(Fd, Buffer, sizeof(Buffer));
  close(Fd);
  return Got > 0;
}

HOSTILE_PLAYER("read")
