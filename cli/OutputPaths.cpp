#include "cli/OutputPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>

#include "base/Format.h"
#include "base/SystemError.h"
#include "sim/GameMeta.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

// Path with every symbolic link followed, the links of the path's own name too where
// their target does not exist (so an output written through a dangling link is seen to
// land where the link points).
fs::path Resolved(const fs::path& Path) {
  std::error_code Error;
  fs::path p = fs::absolute(Path, Error);
  if (Error) p = Path;
  // As many links as the system itself follows before it gives up.
  for (int Hops = 0; Hops < 40 && fs::is_symlink(p, Error); ++Hops) {
    const fs::path Target = fs::read_symlink(p, Error);
    if (Error) break;
    p = Target.is_absolute() ? Target : p.parent_path() / Target;
  }
  const fs::path Canonical = fs::weakly_canonical(p, Error);
  return Error ? p.lexically_normal() : Canonical;
}

// Why Output cannot be written where it is, or empty.
std::string PlaceProblem(const TNamedFile& Output) {
  struct stat Info {};
  if (::stat(Output.Path.c_str(), &Info) == 0) {
    if (S_ISDIR(Info.st_mode))
      return Format("Нельзя записать %s в \"%s\": это папка.", Output.What, Output.Path);
    if (!S_ISREG(Info.st_mode)) return {};
  }
  const fs::path Folder = Resolved(Output.Path).parent_path();
  std::error_code Error;
  if (!fs::is_directory(Folder, Error))
    return Format("Нельзя записать %s \"%s\": папки \"%s\" нет.", Output.What, Output.Path,
                  Folder.string());
  if (::access(Folder.c_str(), W_OK) != 0) {
    return Format("Нельзя записать %s \"%s\": в папку \"%s\" писать нельзя (%s).", Output.What,
                  Output.Path, Folder.string(), SystemErrorText(errno));
  }
  return {};
}

}  // namespace

std::vector<TNamedFile> LogFiles(const std::string& LogPath) {
  std::vector<TNamedFile> Files = {{LogPath, "лог партии"}};
  for (const std::string& Sidecar : TGameMeta::PathsFor(LogPath))
    Files.push_back({Sidecar, "сведения об игре"});
  return Files;
}

namespace {

// What tells one file from another: its device and inode where it exists, else the path
// it would be created at. Two names are one file exactly when their keys are equal.
std::string FileKey(const std::string& Path) {
  struct stat Info {};
  if (::stat(Path.c_str(), &Info) == 0)
    return "i" + std::to_string(Info.st_dev) + ":" + std::to_string(Info.st_ino);
  return "p" + Resolved(Path).string();
}

}  // namespace

bool IsSameFile(const std::string& A, const std::string& B) {
  return FileKey(A) == FileKey(B);
}

std::string OutputFilesProblem(const std::vector<TNamedFile>& Inputs,
                               const std::vector<TNamedFile>& Outputs) {
  for (const TNamedFile& Output : Outputs)
    if (std::string Problem = PlaceProblem(Output); !Problem.empty()) return Problem;
  // By key, so that a tournament's thousands of files take one look each.
  std::unordered_map<std::string, const TNamedFile*> Read;
  for (const TNamedFile& Input : Inputs) Read.emplace(FileKey(Input.Path), &Input);
  std::vector<std::string> Keys;
  Keys.reserve(Outputs.size());
  for (const TNamedFile& Output : Outputs) {
    Keys.push_back(FileKey(Output.Path));
    const auto Found = Read.find(Keys.back());
    if (Found == Read.end()) continue;
    return Format(
        "Нельзя записать %s в \"%s\": это тот же файл, что и %s \"%s\". Команда не пишет "
        "поверх своих входных файлов; укажите для вывода другой файл.",
        Output.What, Output.Path, Found->second->What, Found->second->Path);
  }
  std::unordered_map<std::string, const TNamedFile*> Written;
  for (size_t i = 0; i < Outputs.size(); ++i) {
    const auto [Found, New] = Written.emplace(Keys[i], &Outputs[i]);
    if (New) continue;
    return Format(
        "Нельзя записать %s в \"%s\": это тот же файл, что и %s \"%s\", а записать оба в "
        "один файл нельзя; укажите для них разные файлы.",
        Found->second->What, Found->second->Path, Outputs[i].What, Outputs[i].Path);
  }
  return {};
}

}  // namespace zv
