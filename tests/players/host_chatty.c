/* Writes 64 KiB to its standard output and a line to its standard error in every call. */
#include <string.h>
#include <unistd.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "chatty";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  static char Block[65536];
  static const char Line[] = "chatty to stderr\n";
  (void)View;
  (void)HasFood;
  (void)Memory;
  memset(Block, 'c', sizeof(Block));
  if (write(1, Block, sizeof(Block)) < 0) Action->SmellValue = -1;
  if (write(2, Line, sizeof(Line) - 1) < 0) Action->SmellValue = -1;
  Action->Action = ZV_PUT;
}
