// A test player that answers from a script set by the test through the extra export
// SetScript: each call takes the next character, cycling. A digit is that action code,
// "A" is code 10, "T" asks for a smell and then throws a C++ exception. Each loaded copy
// of the file keeps its own script, so a test copies the file once per player.
#include <cstring>
#include <stdexcept>

#include "ZuviranPlayer.h"

namespace {
char Script[256] = "9";
size_t Position = 0;
}  // namespace

extern "C" ZV_EXPORT void SetScript(const char* Text) {
  std::strncpy(Script, Text, sizeof Script - 1);
  Position = 0;
}

extern "C" ZV_EXPORT const char* ZV_CALL GetName(void) {
  return "Scripted";
}

extern "C" ZV_EXPORT void ZV_CALL GetAction(const TAntView*, int32_t, TAntMemory*,
                                            TAntAction* Action) {
  const size_t Length = std::strlen(Script);
  const char c = Length ? Script[Position++ % Length] : '9';
  if (c == 'T') {
    // The answer written before the failure must be ignored, the smell included.
    Action->PutSmell = 1;
    Action->SmellValue = 5;
    throw std::runtime_error("scripted failure");
  }
  Action->Action = static_cast<uint8_t>(c == 'A' ? 10 : c - '0');
}
