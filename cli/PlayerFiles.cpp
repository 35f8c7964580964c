/*
 * Turns a player name from the command line into the file to load, and words the refusal when a
 * Python player is asked to run in process. The one-argument lookup hands over to the two-argument
 * one with the running program's sample folder. A lookup that finds nothing gives the name back
 * unchanged and reports no error.
 */
#include "cli/PlayerFiles.h"

#include <system_error>

#include "base/Format.h"
#include "package/InstallLayout.h"
#include "sim/PlayerOptions.h"

namespace zv {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const char* const kLibrarySuffix = ".dll";
#else
const char* const kLibrarySuffix = ".so";
#endif

bool Exists(const fs::path& Path) {
  std::error_code Error;
  // With the error code given, a folder that can't be read counts as "not there" instead of
  // throwing.
  return fs::exists(Path, Error);
}

}  // namespace

std::string ResolvePlayerFile(const std::string& Name, const fs::path& SampleFolder) {
  const fs::path Given(Name);
  if (Name.empty()) return Name;
  // The suffix test looks at the last dot, so "forager.v2" is taken as a path and not looked up
  // among the samples.
  if (Given.has_parent_path() || Given.has_extension()) {
    std::error_code Error;
    const fs::path Absolute = fs::absolute(Given, Error);
    return Error ? Name : Absolute.lexically_normal().string();
  }
  const fs::path Sample = SampleFolder / (Name + kLibrarySuffix);
  return Exists(Sample) ? Sample.lexically_normal().string() : Name;
}

std::string InProcessPythonProblem(const std::vector<std::string>& Players, bool InProcess) {
  if (!InProcess) return {};
  for (const std::string& Player : Players) {
    if (IsPythonPlayer(Player)) {
      return Format(
          "Игрок %s написан на Python и работает только в отдельном процессе: --in-process с "
          "ним нельзя.",
          Player);
    }
  }
  return {};
}

std::string ResolvePlayerFile(const std::string& Name) {
  return ResolvePlayerFile(Name, SamplePlayersFolder(ExecutableFolder()));
}

}  // namespace zv
