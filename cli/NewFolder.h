// A folder that a command fills with files of its own (a starter player, a repro): made
// new, or taken only when empty, so that nothing the user keeps there is overwritten.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zv {

struct TFolderFile {
  std::string Name;  // the file's path inside the folder ("src/lib.rs")
  std::string Text;
};

// Makes Folder, or takes it when it is an empty folder. Returns 0, or an exit code with
// a Russian message on Err: 2 when Folder is a file or a folder that is not empty (What
// says what is written there: "игрок пишется"), 1 when it cannot be made.
int MakeNewFolder(const std::string& Folder, const std::string& What, std::ostream& Err);

// Writes Files into Folder, making the folders their paths name. Returns 0, or 1 with a Russian message on Err naming the
// file that could not be written.
int WriteFolderFiles(const std::string& Folder, const std::vector<TFolderFile>& Files,
                     std::ostream& Err);

}  // namespace zv
