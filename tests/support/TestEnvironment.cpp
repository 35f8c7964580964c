// Linked into every test executable: points the tests at this build's programs, sample
// players and test players, and at the offscreen platform, unless the caller set them.
#include <cstdlib>

namespace {

const bool kEnvironmentSet = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ZUVIRAN_BIN", ZUVIRAN_BIN_DIR, 0);
  setenv("ZUVIRAN_TEST_PLAYERS", ZUVIRAN_TEST_PLAYERS_DIR, 0);
  setenv("ZUVIRAN_SOURCE", ZUVIRAN_SOURCE_DIR, 0);
  return true;
}();

}  // namespace
