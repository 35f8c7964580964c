#include "base/Assert.h"

#include <string_view>

#include "base/Format.h"

namespace zv {

namespace {

// "sim/GameState.cpp" names the module GameState.
std::string_view ModuleName(std::string_view File) {
  const size_t Slash = File.find_last_of("/\\");
  if (Slash != std::string_view::npos) File.remove_prefix(Slash + 1);
  // Cuts at the first dot, so "Grid.test.cpp" gives Grid.
  const size_t Dot = File.find('.');
  if (Dot != std::string_view::npos) File = File.substr(0, Dot);
  return File;
}

}  // namespace

void AssertionFailed(const char* Message, const char* File, int Line) {
  throw EAssertionFailed(
      Format("%s (%s, line %d)", Message ? Message : "Assertion failure", ModuleName(File), Line));
}

}  // namespace zv
