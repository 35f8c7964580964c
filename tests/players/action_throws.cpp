// A player whose GetAction throws: a std::runtime_error, or, when the first byte of the
// ant's memory is 1, a plain int. Before throwing it fills in a move and asks for a
// smell, which the host must ignore.
#include <stdexcept>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Бросает";
}

void ZV_CALL GetAction(const TAntView*, int32_t, TAntMemory* Memory, TAntAction* Action) {
  Action->Action = ZV_MOVE_DOWN;
  Action->PutSmell = 1;
  Action->SmellValue = 77;
  if (Memory->Bytes[0] == 1) throw 42;
  throw std::runtime_error("Муравей запутался");
}
