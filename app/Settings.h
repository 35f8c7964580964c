// TSettings: the program's settings file, an ini file of sections in square brackets
// with key=value lines. It lives beside the executable as "zuviran.ini"; for an
// installed program, or where that folder cannot be written, in the user's
// configuration folder.
// Each user constructs a TSettings, reads or writes, and destroys it; every write is in
// the file before the write returns.
// What a TSettings reads is what the file holds when it is constructed, whoever wrote it
// and however soon after: the toolkit's own settings object keeps what it has read of a
// file for the whole process and trusts it while the file's size and time stamp are
// unchanged, so the toolkit reads and writes here only a private copy of the file's bytes.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QTemporaryFile>
#include <cstdint>
#include <functional>
#include <memory>

namespace zv {

class EInOutError;

class TSettings {
 public:
  // Opens the program's settings file, Path(), and reads it as it is now. A missing or
  // unreadable file reads as empty; the first write creates it.
  TSettings();
  // Opens the ini file FileName instead of the program's.
  explicit TSettings(const QString& FileName);
  // Removes the private copy; every write is in the file already. Never raises.
  ~TSettings();
  TSettings(const TSettings&) = delete;
  TSettings& operator=(const TSettings&) = delete;

  // The file this object reads and writes.
  QString FileName() const;

  // The value of Key in Section as a decimal integer (surrounding blanks allowed); a
  // missing key or a value that is not an int32 integer gives Default.
  int32_t ReadInteger(const QString& Section, const QString& Key, int32_t Default) const;
  // The text of Key in Section; a missing key, or a value that is no text (a section
  // header read as a group, say), gives Default.
  QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
  // Whether the file holds Section at all.
  bool SectionExists(const QString& Section) const;

  // The writes and the deletion reach the file before they return; a file that cannot
  // be written raises EInOutError with a message naming it. Each starts from the file as
  // it is then (under the toolkit's lock file beside it), so what another writer stored
  // meanwhile under other keys is kept.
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
  // Makes Ini_ a new private copy holding Bytes.
  void Open(const QByteArray& Bytes);
  // Applies Change to the file as it is now and writes the result to it.
  void Write(const std::function<void(QSettings&)>& Change);
  // Write by way of the copy, under the file's lock; false when no new copy could be made
  // (nothing written then).
  bool WriteThroughCopy(const std::function<void(QSettings&)>& Change);
  EInOutError WriteError() const;

  QString FileName_;
  QByteArray Bytes_;  // what Ini_ was made from, or last wrote to the file
  // The copy has a name of its own, never used before in this process, so the toolkit
  // has nothing cached for it. It lives as long as Ini_.
  std::unique_ptr<QTemporaryFile> Copy_;
  std::unique_ptr<QSettings> Ini_;
};

}  // namespace zv
