/* A player that prints on its standard output and error: while loading, in GetName and
 * in every GetAction (the last line without its line end, left in the C library's
 * buffer). */
#include <stdio.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  printf("prints: name\n");
  fprintf(stderr, "prints: name on stderr\n");
  return "Болтун";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  fprintf(stderr, "prints: action on stderr\n");
  printf("prints: action");
  Action->Action = ZV_PUT;
}
