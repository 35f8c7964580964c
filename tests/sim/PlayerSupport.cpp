#include "sim/PlayerSupport.h"

#include <cstdlib>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace zv::test {

std::string TestPlayerPath(const std::string& Name) {
  const char* Folder = std::getenv("ZUVIRAN_TEST_PLAYERS");
#ifdef _WIN32
  const char* Suffix = ".dll";
#else
  const char* Suffix = ".so";
#endif
  return std::string(Folder != nullptr ? Folder : "tests/players") + "/" + Name + Suffix;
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
