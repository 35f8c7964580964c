/*
 * Prepares a destination folder and fills it with files, reporting failure as an exit code and a
 * message on Err. MakeNewFolder has to come first: WriteFolderFiles does not look at what is there
 * and truncates a file of the same name.
 */
#include "cli/NewFolder.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include "base/Format.h"
#include "base/SystemError.h"

namespace zv {

namespace fs = std::filesystem;

int MakeNewFolder(const std::string& Folder, const std::string& What, std::ostream& Err) {
  std::error_code Error;
  if (fs::exists(Folder, Error) && !fs::is_directory(Folder, Error)) {
    Err << Format("%s уже есть, и это не папка.", Folder) << "\n";
    return 2;
  }
  if (fs::is_directory(Folder, Error) && !fs::is_empty(Folder, Error)) {
    Err << Format("Папка %s не пуста: %s только в новую или пустую папку.", Folder, What) << "\n";
    return 2;
  }
  // Creates missing parents too; an empty folder that already exists is no error.
  fs::create_directories(Folder, Error);
  if (Error) {
    Err << Format("Не удалось создать папку %s: %s", Folder, SystemErrorText(Error)) << "\n";
    return 1;
  }
  return 0;
}

int WriteFolderFiles(const std::string& Folder, const std::vector<TFolderFile>& Files,
                     std::ostream& Err) {
  for (const TFolderFile& File : Files) {
    const fs::path Path = fs::path(Folder) / File.Name;
    std::error_code Error;
    // Error is not examined: without the folder the file cannot be opened, and the stream test
    // below reports that.
    fs::create_directories(Path.parent_path(), Error);
    std::ofstream Stream(Path, std::ios::binary | std::ios::trunc);
    Stream << File.Text;
    // Closing flushes the buffer, so a late write failure such as a full disk shows in the test
    // that follows.
    Stream.close();
    if (!Stream) {
      Err << Format("Не удалось записать файл %s.", Path.string()) << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace zv
