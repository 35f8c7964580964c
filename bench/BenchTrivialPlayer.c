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

#ifdef BENCH_NOTES
/* The noting twin: every move gets a note with a text and a mark, the most a note costs. */
ZV_EXPORT void ZV_CALL GetNote(const TAntView* View, int32_t HasFood, const TAntMemory* Memory,
                               const TAntAction* Action, TAntNote* Note) {
  static const char Text[] = "по следу к еде";
  (void)View;
  (void)HasFood;
  (void)Memory;
  (void)Action;
  __builtin_memcpy(Note->Text, Text, sizeof Text);
  Note->Mark = 1;
  Note->Dx = 1;
  Note->Dy = 1;
  Note->Colour = ZV_NOTE_GREEN;
}
#endif
