// Loads one dynamic library and looks up its exports: a thin layer over dlopen/dlsym/
// dlclose (LoadLibraryA/GetProcAddress/FreeLibrary on Windows), so the player code needs
// nothing from the platform but this.
#pragma once

#include <string>

namespace zv {

// One loaded library, or none. Loading the same file twice yields one shared copy of the
// library (the system loader counts the loads); each TLibraryLoader drops its own load.
class TLibraryLoader {
 public:
  // Any exported function; callers cast it to the export's real type.
  using TProc = void (*)();

  TLibraryLoader() = default;
  // Unloads the library if loaded.
  ~TLibraryLoader();
  TLibraryLoader(const TLibraryLoader&) = delete;
  TLibraryLoader& operator=(const TLibraryLoader&) = delete;

  // Loads the library file FileName with every symbol resolved at once and none made
  // visible to later loads. A name without a folder is a file in the current folder,
  // never a library looked up in the system's folders; an empty name loads nothing.
  // Unloads what was loaded before. Returns false on failure; ErrorText() then holds the
  // reason (the system loader's own). Raises nothing.
  bool Load(const std::string& FileName);
  // Drops this object's load; harmless when nothing is loaded.
  void Unload();
  // Forgets the library without unloading it: it stays loaded until the process ends.
  // For a process whose loader may be locked for ever (TFaultGuard::ProcessUnsound).
  void Abandon() { Handle_ = nullptr; }
  bool IsLoaded() const { return Handle_ != nullptr; }
  // The export Name, or nullptr if the library has none (ErrorText() says why) or
  // nothing is loaded.
  TProc Symbol(const std::string& Name);
  // The system loader's reason for the last failed Load or Symbol; empty after success.
  const std::string& ErrorText() const { return ErrorText_; }

 private:
  void* Handle_ = nullptr;
  std::string ErrorText_;
};

}  // namespace zv
