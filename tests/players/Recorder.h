/* The record the recorder test player keeps of its last call, read by the tests through
 * its export LastCall. Shared by the player (C99) and the tests (C++), so the two cannot
 * disagree on its layout. */
#ifndef ZUVIRAN_TEST_RECORDER_H
#define ZUVIRAN_TEST_RECORDER_H

#include "ZuviranPlayer.h"

typedef struct TRecorderCall {
  TAntView View;
  int32_t HasFood;
  TAntMemory Memory;
  TAntAction Action;
  const void* ViewAddress;
  const void* MemoryAddress;
  const void* ActionAddress;
  int32_t Calls;
} TRecorderCall;

#endif
