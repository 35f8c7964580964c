// Linked into every test of the web pages, which play their games through the command line: the player host is this build's program,
// since the tests run from their own folder.
#include <string>

#include "host/HostPool.h"

namespace {

const bool kHostProgramSet = [] {
  zv::THostPool::SetHostProgram(std::string(ZUVIRAN_BIN_DIR) + "/zuviran-player-host");
  return true;
}();

}  // namespace
