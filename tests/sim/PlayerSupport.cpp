#include "sim/PlayerSupport.h"

#include <cstdlib>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace zv::test {

namespace {

// Player Name in the folder named by the environment variable Variable (every test
// executable sets these for its build), with the platform's library suffix.
std::string PlayerPath(const char* Variable, const std::string& Name) {
  const char* Folder = std::getenv(Variable);
#ifdef _WIN32
  const char* Suffix = ".dll";
#else
  const char* Suffix = ".so";
#endif
  return std::string(Folder != nullptr ? Folder : ".") + "/" + Name + Suffix;
}

}  // namespace

std::string TestPlayerPath(const std::string& Name) {
  return PlayerPath("ZUVIRAN_TEST_PLAYERS", Name);
}

std::string SamplePlayerPath(const std::string& Name) {
  return PlayerPath("ZUVIRAN_BIN", Name);
}

bool IsLibraryLoaded(const std::string& Path) {
#ifdef _WIN32
  (void)Path;
  return false;
#else
  void* Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (Handle == nullptr) return false;
  dlclose(Handle);
  return true;
#endif
}

}  // namespace zv::test
