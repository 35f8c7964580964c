/* A player whose GetAction recurses without end until the stack overflows. */
#include "ZuviranPlayer.h"

static int Recurse(int Depth);

/* Calling through a volatile pointer and using a local after the call keeps the
 * compiler from turning the recursion into a loop. */
static int (*volatile RecurseProc)(int) = Recurse;

static int Recurse(int Depth) {
  volatile unsigned char Frame[256];
  int Deeper;
  Frame[Depth & 255] = (unsigned char)Depth;
  Deeper = RecurseProc(Depth + 1);
  return Deeper + Frame[Depth & 255];
}

const char* ZV_CALL GetName(void) {
  return "Бесконечная рекурсия";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)Memory;
  Action->Action = (uint8_t)RecurseProc(HasFood);
}
