// Throws an exception whose what() faults.
#include <exception>

#include "ZuviranPlayer.h"

namespace {

// The pointer itself is volatile, so what() must load it at run time and the compiler cannot fold
// the null dereference away.
const char* const* volatile NoMessage = nullptr;

struct TBadMessage : std::exception {
  const char* what() const noexcept override { return *NoMessage; }
};

}  // namespace

extern "C" ZV_EXPORT const char* ZV_CALL GetName() {
  return "what faults";
}

extern "C" ZV_EXPORT void ZV_CALL GetAction(const TAntView*, int32_t, TAntMemory*, TAntAction*) {
  throw TBadMessage();
}
