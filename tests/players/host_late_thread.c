/* Starts a thread that faults a millisecond after the call has returned; later calls take
 * two milliseconds each, so the fault comes during one of them. */
#define _POSIX_C_SOURCE 199309L
#include <pthread.h>
#include <time.h>

#include "ZuviranPlayer.h"

static int Started;

static void* FaultLater(void* Unused) {
  struct timespec Pause = {0, 1000000};
  (void)Unused;
  nanosleep(&Pause, 0);
  *(volatile int*)0 = 1;
  return 0;
}

const char* ZV_CALL GetName(void) {
  return "late thread";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  pthread_t Thread;
  struct timespec Pause = {0, 2000000};
  (void)View;
  (void)HasFood;
  (void)Memory;
  if (Started) nanosleep(&Pause, 0);
  if (!Started && pthread_create(&Thread, 0, FaultLater, 0) == 0) Started = 1;
  Action->Action = ZV_PUT;
}
