/* The benchmarks' player: it answers at once and leaves the preset answer (put food
 * down) unchanged, so a step costs the engine and the call alone. */
#include "ZuviranPlayer.h"

ZV_EXPORT const char* ZV_CALL GetName(void) {
  return "Bench";
}

ZV_EXPORT void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                 TAntAction* Action) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  (void)Action;
}
