// A player whose GetAction throws: a std::runtime_error, or, when the first byte of the
// ant's memory is 1, a plain int.
#include <stdexcept>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Бросает";
}

void ZV_CALL GetAction(const TAntView*, int32_t, TAntMemory* Memory, TAntAction* Action) {
  Action->Action = ZV_MOVE_DOWN;
  if (Memory->Bytes[0] == 1) throw 42;
  throw std::runtime_error("Муравей запутался");
}
