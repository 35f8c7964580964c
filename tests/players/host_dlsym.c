/* Faults inside a system library call: dlsym with a handle that is no handle. */
#define _GNU_SOURCE
#include <dlfcn.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "dlsym";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  Action->Action = dlsym((void*)16, "GetName") != 0 ? ZV_PUT : ZV_PUT;
}
