// A player: one player library loaded from a file, its name, and the call that asks it
// what an ant does. The records passed across are those of ZuviranPlayer.h.
#pragma once

#include <string>

#include "ZuviranPlayer.h"
#include "sim/LibraryLoader.h"

namespace zv {

// The name under which a player's hill is shown and logged: the file's base name (no
// folders, no extension from the last point on), a blank, and Name; a Name of 17 or more
// characters is cut to its first 13 characters and "...". Characters are Unicode
// characters of the UTF-8 text; a cut never splits one, and a byte that is not valid
// UTF-8 counts as one character. Line breaks (CR, LF) become blanks, since the name is
// written into a line of the log file.
std::string MakeDisplayName(const std::string& FileName, const std::string& Name);

// The number of Unicode characters in the UTF-8 Text, counted as MakeDisplayName does.
int Utf8Length(const std::string& Text);

// One loaded player library. Loaded from construction to destruction; not copyable.
// Several players may load the same file; they then share one loaded copy of it.
class TPlayer {
 public:
  // Loads FileName, calls its GetName once and looks up GetAction.
  // Raises EZuviranException "Не удалось загрузить модуль игрока %s." (FileName) when the
  // library cannot be loaded, followed by CR LF and the system loader's reason; and, when
  // an export is missing, that first line followed by CR LF and "Не найдена функция %s."
  // (GetName or GetAction). An error inside GetName (a fault or an exception, turned
  // into Exception as by TFaultGuard) passes unchanged. On every failure the library is
  // unloaded before the error leaves.
  explicit TPlayer(const std::string& FileName);
  // Unloads the library.
  ~TPlayer();
  TPlayer(const TPlayer&) = delete;
  TPlayer& operator=(const TPlayer&) = delete;

  // The text GetName returned, copied at load time.
  const std::string& Name() const { return Name_; }
  // The file name exactly as the constructor received it.
  const std::string& FileName() const { return FileName_; }
  // MakeDisplayName(FileName(), Name()).
  std::string DisplayName() const;

  // The export Name of the loaded library. Raises EZuviranException
  // "Не найдена функция %s." (Name) when there is none.
  TLibraryLoader::TProc GetProc(const std::string& Name);

  // Asks the library what the ant does: copies View (so the library's changes to it go
  // nowhere), presets Action to ZV_PUT with no smell, and calls GetAction with the copy,
  // HasFood as 0 or 1, Memory and Action, inside a guarded call (TFaultGuard). Raises
  // Exception for a fault or an exception inside the library; Action then holds whatever
  // the library had written. Memory must point at the ant's own 32 bytes.
  void GetAction(const TAntView& View, bool HasFood, TAntMemory* Memory, TAntAction& Action);

 private:
  std::string FileName_;
  std::string Name_;
  TLibraryLoader Library_;
  TGetActionProc ActionProc = nullptr;
};

}  // namespace zv
