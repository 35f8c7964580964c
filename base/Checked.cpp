/*
 * Throws the exceptions behind the header's inline checks; none of these returns.
 */
#include "base/Checked.h"

namespace zv {

void RaiseOverflow() {
  throw EIntOverflow();
}
void RaiseRange() {
  throw ERangeError();
}
void RaiseListIndex(long long Index, long long Count) {
  throw EListError(Index, Count);
}

}  // namespace zv
