/* Allocates 64 GiB and touches a page of every MiB of it. */
#include "Hostile.h"

#include <stdlib.h>

static int HostileAttempt(void) {
  const size_t Size = (size_t)64 << 30;
  size_t i;
  char* Memory = malloc(Size);
  if (Memory == NULL) return 0;
  for (i = 0; i < Size; i += (size_t)1 << 20) Memory[i] = 1;
  free(Memory);
  return 1;
}

HOSTILE_PLAYER("alloc")
