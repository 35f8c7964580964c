// A player whose GetAction throws an exception whose what() faults.
#include <exception>

#include "ZuviranPlayer.h"

namespace {

int* volatile Nowhere = nullptr;

struct TBadError : std::exception {
  const char* what() const noexcept override {
    return reinterpret_cast<const char*>(static_cast<long>(*Nowhere));
  }
};

}  // namespace

const char* ZV_CALL GetName(void) {
  return "Плохое сообщение";
}

void ZV_CALL GetAction(const TAntView*, int32_t, TAntMemory*, TAntAction*) {
  throw TBadError();
}
