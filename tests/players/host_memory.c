/* Counts its calls in each ant's memory and shows the count as the smell's value; moves up
 * when its memory lies where it lay in the ant's last call in this process. The fifth call
 * of a process ends it with exit code 5, before it looks at the memory. */
#include <stdlib.h>
#include <string.h>

#include "ZuviranPlayer.h"

static int Calls;

const char* ZV_CALL GetName(void) {
  return "memory";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  TAntMemory* Before;
  (void)View;
  (void)HasFood;
  if (++Calls == 5) exit(5);
  memcpy(&Before, &Memory->Bytes[8], sizeof(Before));
  Action->Action = Before == Memory ? ZV_MOVE_UP : ZV_PUT;
  memcpy(&Memory->Bytes[8], &Memory, sizeof(Memory));
  Action->PutSmell = 1;
  Action->SmellValue = Memory->Ints[0]++;
}
