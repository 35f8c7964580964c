// Whole files written so that a failure never leaves half a file where a good one stood:
// the new contents go to a temporary file in the same folder, which is renamed over the
// old one only once it is complete and on disk. Pictures, animations, pages, result files
// and standings are saved this way; a game's log is not (what it wrote stays after a
// failure).
#pragma once

#include <string>
#include <string_view>

namespace zv {

class TAtomicFile {
 public:
  // Creates the temporary file beside Path (a hidden name in Path's folder, readable as a
  // new file of this process would be). A Path that is a symbolic link has the file it
  // names replaced, the link kept; a Path that exists and is not a regular file (a device,
  // a pipe) is written in place, as nothing can be renamed over it. What names the kind
  // of file in messages: EInOutError "Не удалось записать <What> \"<Path>\": <why>" when
  // the file cannot be created.
  explicit TAtomicFile(const std::string& Path, std::string What = "файл");
  // Removes the temporary file unless Commit succeeded.
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Where to write the new contents: the temporary file (created, empty), or Path itself
  // when it is written in place. A writer may open it by name any number of times.
  const std::string& WritePath() const { return WritePath_; }
  // Puts the written file in place of Path: flushed to disk, then renamed. Raises
  // EInOutError as the constructor does; Path is then as it was.
  void Commit();

 private:
  std::string Path_;  // as given, for messages
  std::string What_;
  std::string Target_;     // the file replaced: Path, or what its symbolic link names
  std::string WritePath_;  // the temporary file, or Target_ when written in place
  int Fd_ = -1;            // open on WritePath_ until Commit
  bool Committed_ = false;
};

// Writes Text as the whole contents of Path through a TAtomicFile. Raises EInOutError
// "Не удалось записать <What> \"<Path>\": <why>" when it cannot be written.
void WriteFileAtomically(const std::string& Path, std::string_view Text,
                         const std::string& What = "файл");

}  // namespace zv
