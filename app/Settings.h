// TSettings: the program's settings file, an ini file of sections in square brackets
// with key=value lines. It lives beside the executable as "zuviran.ini"; for an
// installed program, or where that folder cannot be written, in the user's
// configuration folder.
// Each user constructs a TSettings, reads or writes, and destroys it; every write is in
// the file before the write returns.
#pragma once

#include <QSettings>
#include <QString>
#include <cstdint>
#include <memory>

namespace zv {

class TSettings {
 public:
  // Opens the program's settings file, Path(). A missing file reads as empty and is
  // created by the first write.
  TSettings();
  // Opens the ini file FileName instead of the program's.
  explicit TSettings(const QString& FileName);
  // Writes whatever is still pending; never raises.
  ~TSettings();
  TSettings(const TSettings&) = delete;
  TSettings& operator=(const TSettings&) = delete;

  // The file this object reads and writes.
  QString FileName() const;

  // The value of Key in Section as a decimal integer (surrounding blanks allowed); a
  // missing key or a value that is not an int32 integer gives Default.
  int32_t ReadInteger(const QString& Section, const QString& Key, int32_t Default) const;
  // The text of Key in Section; a missing key gives Default.
  QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
  // Whether the file holds Section at all.
  bool SectionExists(const QString& Section) const;

  // The writes and the deletion reach the file before they return; a file that cannot
  // be written raises EInOutError with a message naming it.
  void WriteInteger(const QString& Section, const QString& Key, int32_t Value);
  void WriteString(const QString& Section, const QString& Key, const QString& Value);
  // Removes Key from Section; a missing key is no error.
  void DeleteKey(const QString& Section, const QString& Key);

  // The folder of the executable, where the program looks for its sample players, its
  // background picture and, if it is writable, its settings file. A test may replace it
  // with SetProgramFolder (an empty text restores the executable's folder).
  static QString ProgramFolder();
  static void SetProgramFolder(const QString& Folder);

  // The settings file that TSettings() opens: "zuviran.ini" in ProgramFolder() when that
  // folder (and the file, if present) can be written and is not the install folder,
  // else "zuviran.ini" in the user's configuration folder. SetPath replaces the choice
  // (tests; empty restores it).
  static QString Path();
  static void SetPath(const QString& FileName);

 private:
  static QString Key(const QString& Section, const QString& Key);
  void Flush();

  std::unique_ptr<QSettings> Ini_;
};

}  // namespace zv
