// Linked into every test of a layer whose tests start player hosts: they start this
// build's host program.
#include "host/HostPool.h"
#include "support/HostProgram.h"

namespace {

const bool kHostProgramSet = [] {
  zv::THostPool::SetHostProgram(zv::test::BuiltHostProgram());
  return true;
}();

}  // namespace
