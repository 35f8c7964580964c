/* A player, written in C99, that records what the host passed on its last call, so
 * tests can check the records' layout from the C side: the raw bytes of the view, the
 * has-food argument, the ant's memory and the action record as they were on entry, and
 * the three addresses. LastCall() returns the record.
 *
 * Then it counts its calls in the first int32 of the ant's memory, overwrites the view
 * it was given (the host's copy must take that) and answers from memory: if byte 4 of
 * the memory is non-zero it answers that byte minus 1 as the action code with
 * PutSmell = byte 5 and SmellValue = the int32 at byte 8; otherwise it writes nothing. */
#include <string.h>

#include "Recorder.h"
#include "ZuviranPlayer.h"

static TRecorderCall Last;

ZV_EXPORT const TRecorderCall* LastCall(void) {
  return &Last;
}

const char* ZV_CALL GetName(void) {
  return "Самописец";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  int32_t Count;
  memcpy(&Last.View, View, sizeof Last.View);
  Last.HasFood = HasFood;
  memcpy(&Last.Memory, Memory, sizeof Last.Memory);
  memcpy(&Last.Action, Action, sizeof Last.Action);
  Last.ViewAddress = View;
  Last.MemoryAddress = Memory;
  Last.ActionAddress = Action;
  ++Last.Calls;

  memcpy(&Count, &Memory->Bytes[0], sizeof Count);
  ++Count;
  memcpy(&Memory->Bytes[0], &Count, sizeof Count);

  /* The view is the host's copy for this one call; writing it must change nothing. */
  memset((void*)View, 0xEE, sizeof *View);

  if (Memory->Bytes[4] != 0) {
    Action->Action = (uint8_t)(Memory->Bytes[4] - 1);
    Action->PutSmell = Memory->Bytes[5];
    memcpy(&Action->SmellValue, &Memory->Bytes[8], sizeof Action->SmellValue);
  }
}
