#include "sim/LibraryLoader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zv {

namespace {

#ifdef _WIN32
std::string LastSystemError() {
  const DWORD Code = GetLastError();
  char* Text = nullptr;
  const DWORD Length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, Code, 0, reinterpret_cast<LPSTR>(&Text), 0, nullptr);
  std::string Result = Length != 0 && Text != nullptr ? std::string(Text, Length) : std::string();
  LocalFree(Text);
  while (!Result.empty() && (Result.back() == '\n' || Result.back() == '\r')) Result.pop_back();
  return Result.empty() ? "error " + std::to_string(Code) : Result;
}
#else
std::string LastSystemError() {
  // dlerror() is per thread and cleared by reading it, so it belongs to the failed call.
  const char* Text = dlerror();
  return Text != nullptr ? std::string(Text) : std::string("unknown error");
}
#endif

}  // namespace

TLibraryLoader::~TLibraryLoader() {
  Unload();
}

bool TLibraryLoader::Load(const std::string& FileName) {
  Unload();
  ErrorText_.clear();
#ifdef _WIN32
  Handle_ = reinterpret_cast<void*>(LoadLibraryA(FileName.c_str()));
#else
  // dlopen gives the program itself for an empty name and searches the system's library
  // folders for a name without a slash; a player is always a file, so it is named as one.
  if (FileName.empty()) {
    ErrorText_ = "не указано имя файла";
    return false;
  }
  const std::string Path = FileName.find('/') == std::string::npos ? "./" + FileName : FileName;
  dlerror();
  Handle_ = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (Handle_ == nullptr) ErrorText_ = LastSystemError();
  return Handle_ != nullptr;
}

void TLibraryLoader::Unload() {
  if (Handle_ == nullptr) return;
#ifdef _WIN32
  FreeLibrary(reinterpret_cast<HMODULE>(Handle_));
#else
  dlclose(Handle_);
#endif
  Handle_ = nullptr;
}

TLibraryLoader::TProc TLibraryLoader::Symbol(const std::string& Name) {
  ErrorText_.clear();
  if (Handle_ == nullptr) return nullptr;
#ifdef _WIN32
  TProc Proc =
      reinterpret_cast<TProc>(GetProcAddress(reinterpret_cast<HMODULE>(Handle_), Name.c_str()));
#else
  dlerror();
  // POSIX guarantees that a function's address survives the round trip through void*.
  TProc Proc = reinterpret_cast<TProc>(dlsym(Handle_, Name.c_str()));
#endif
  if (Proc == nullptr) ErrorText_ = LastSystemError();
  return Proc;
}

}  // namespace zv
