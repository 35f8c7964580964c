/*
 * Works out where a program's companion files are from the folder it runs in, trying the installed
 * layout before the build folder's. Callers usually have no fixed prefix to give: paths are built
 * relative to the program's folder and tested on disk, while the configured install folder serves
 * only to tell whether a program is the installed one.
 */
#include "package/InstallLayout.h"

#include <system_error>

#ifndef ZUVIRAN_INSTALL_FULL_BINDIR
#error "ZUVIRAN_INSTALL_FULL_BINDIR names the configured install folder of the programs"
#endif

namespace zv {
namespace fs = std::filesystem;

namespace {

// Relative to the install prefix; the same strings are used by the install rules.
const char* const kSampleFolder = "lib/zuviran";
const char* const kKitFolder = "share/cmake/ZuviranPlayer";
// Relative to a build folder's bin/.
const char* const kBuildKitFolder = "../kit";
const char* const kKitConfig = "ZuviranPlayerConfig.cmake";
// Where the system's python3 finds Debian's packages, relative to the install prefix.
const char* const kPythonKitFolder = "lib/python3/dist-packages";
// Relative to a build folder's bin/.
const char* const kBuildPythonKitFolder = "../kit";
const char* const kPythonModule = "zuviran.py";

// Resolves links and ".." where the path exists, so that two spellings of one folder compare
// equal; if the system reports an error, the path is tidied by its text alone.
fs::path Normal(const fs::path& Path) {
  std::error_code Error;
  fs::path Result = fs::weakly_canonical(Path, Error);
  return Error ? Path.lexically_normal() : Result;
}

bool IsDirectory(const fs::path& Path) {
  std::error_code Error;
  return fs::is_directory(Path, Error);
}

bool IsFile(const fs::path& Path) {
  std::error_code Error;
  return fs::is_regular_file(Path, Error);
}

}  // namespace

fs::path ExecutableFolder() {
  std::error_code Error;
  // The kernel's link to the running binary, which does not depend on the working directory or on
  // how the program was started.
  const fs::path Exe = fs::read_symlink("/proc/self/exe", Error);
  return Error ? fs::path() : Exe.parent_path();
}

fs::path InstalledProgramFolder() {
  return ZUVIRAN_INSTALL_FULL_BINDIR;
}

bool IsInstalledProgramFolder(const fs::path& Folder) {
  if (Folder.empty()) return false;
  return Normal(Folder) == Normal(InstalledProgramFolder());
}

fs::path SamplePlayersFolder(const fs::path& ProgramFolder) {
  // For /usr/bin this gives /usr/lib/zuviran.
  const fs::path Installed = Normal(ProgramFolder / ".." / kSampleFolder);
  return IsDirectory(Installed) ? Installed : ProgramFolder;
}

fs::path PlayerKitFolder(const fs::path& ProgramFolder) {
  for (const fs::path& Folder :
       {Normal(ProgramFolder / ".." / kKitFolder), Normal(ProgramFolder / kBuildKitFolder)})
    if (IsFile(Folder / kKitConfig)) return Folder;
  return fs::path();
}

fs::path PythonKitModule(const fs::path& ProgramFolder) {
  for (const fs::path& Folder : {Normal(ProgramFolder / ".." / kPythonKitFolder),
                                 Normal(ProgramFolder / kBuildPythonKitFolder)})
    if (IsFile(Folder / kPythonModule)) return Folder / kPythonModule;
  // An empty path, unlike the fallback of SamplePlayersFolder, tells the caller that nothing was
  // found.
  return fs::path();
}

}  // namespace zv
