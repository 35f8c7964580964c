// A player whose GetName throws a C++ exception.
#include <stdexcept>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  throw std::runtime_error("Имя не придумано");
}

void ZV_CALL GetAction(const TAntView*, int32_t, TAntMemory*, TAntAction* Action) {
  Action->Action = ZV_PUT;
}
