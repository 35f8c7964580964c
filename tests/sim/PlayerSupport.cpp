#include "sim/PlayerSupport.h"

#include <cstdlib>
#include <filesystem>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace zv::test {

namespace {

// Player Name in the folder named by the environment variable Variable, or else in
// Fallback beside the test executables' folder (<build>/tests/bin).
std::string PlayerPath(const char* Variable, const char* Fallback, const std::string& Name) {
  const char* Folder = std::getenv(Variable);
#ifdef _WIN32
  const char* Suffix = ".dll";
#else
  const char* Suffix = ".so";
#endif
  std::string Directory;
  if (Folder != nullptr && *Folder != 0) {
    Directory = Folder;
  } else {
    std::error_code Error;
    const auto Executable = std::filesystem::read_symlink("/proc/self/exe", Error);
    Directory =
        Error ? std::string(Fallback)
              : (Executable.parent_path().parent_path() / Fallback).lexically_normal().string();
  }
  return Directory + "/" + Name + Suffix;
}

}  // namespace

std::string TestPlayerPath(const std::string& Name) {
  return PlayerPath("ZUVIRAN_TEST_PLAYERS", "players", Name);
}

std::string SamplePlayerPath(const std::string& Name) {
  return PlayerPath("ZUVIRAN_BIN", "../bin", Name);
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
