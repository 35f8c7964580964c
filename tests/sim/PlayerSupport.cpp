/*
 * Tells whether a library is loaded by a dlopen that never loads, then drops the reference gained.
 */
#include "sim/PlayerSupport.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace zv::test {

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
