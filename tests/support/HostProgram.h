// The player host program the tests start: this build's, since the tests run from their
// own folder, where the engine would not find it. HostProgramSupport.cpp points every
// test of a layer that starts hosts at it (tests/CMakeLists.txt names those layers).
#pragma once

#include <string>

namespace zv::test {

inline std::string BuiltHostProgram() {
  return std::string(ZUVIRAN_BIN_DIR) + "/zuviran-player-host";
}

}  // namespace zv::test
