/* A player without GetAction: loading it must fail. */
#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Без действия";
}
