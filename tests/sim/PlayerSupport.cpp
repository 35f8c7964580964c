#include "sim/PlayerSupport.h"

#include <cstdlib>
#include <filesystem>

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
  std::string Directory;
  if (Folder != nullptr && *Folder != 0) {
    Directory = Folder;
  } else {
    // Test executables live in <build>/tests/bin, the test players in <build>/tests/players.
    std::error_code Error;
    const auto Executable = std::filesystem::read_symlink("/proc/self/exe", Error);
    Directory = Error ? std::string("players")
                      : (Executable.parent_path().parent_path() / "players").string();
  }
  return Directory + "/" + Name + Suffix;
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
