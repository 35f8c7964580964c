#include "app/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <atomic>

#include "base/Format.h"
#include "base/ZuviranException.h"
#include "package/InstallLayout.h"

namespace zv {
namespace {

const char* const kFileName = "zuviran.ini";

QString& ProgramFolderOverride() {
  static QString Folder;
  return Folder;
}

QString& PathOverride() {
  static QString Path;
  return Path;
}

// The file's bytes now; a missing or unreadable file holds none.
QByteArray ReadBytes(const QString& FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) return {};
  return File.readAll();
}

}  // namespace

TSettings::TSettings() : TSettings(Path()) {}

TSettings::TSettings(const QString& FileName) : FileName_(QFileInfo(FileName).absoluteFilePath()) {
  // The fallback folder of an installed program may not exist yet; the first write
  // would then fail.
  QDir().mkpath(QFileInfo(FileName_).absolutePath());
  Open(ReadBytes(FileName_));
}

TSettings::~TSettings() = default;

QString TSettings::FileName() const {
  return FileName_;
}

void TSettings::Open(const QByteArray& Bytes) {
  // A serial in the name makes it one this process has never used, whatever the
  // random part; the toolkit's cache is keyed by the name.
  static std::atomic<int> Serial{0};
  Ini_.reset();
  Copy_ = std::make_unique<QTemporaryFile>(
      QDir(QDir::tempPath()).filePath(QString("zuviran-settings-%1-XXXXXX.ini").arg(++Serial)));
  Bytes_ = Bytes;
  if (Copy_->open() && Copy_->write(Bytes) == Bytes.size() && Copy_->flush()) {
    Ini_ = std::make_unique<QSettings>(Copy_->fileName(), QSettings::IniFormat);
    return;
  }
  // No room for the copy: the toolkit reads the file itself, which is right unless the
  // file changed within one tick of its clock without changing its size.
  Copy_.reset();
  Ini_ = std::make_unique<QSettings>(FileName_, QSettings::IniFormat);
}

EInOutError TSettings::WriteError() const {
  return EInOutError(Format("Не удалось записать файл настроек %s.", FileName_.toStdString()));
}

void TSettings::Write(const std::function<void(QSettings&)>& Change) {
  if (Copy_ && WriteThroughCopy(Change)) return;
  // Without a copy the toolkit writes the file itself, taking the lock itself.
  Change(*Ini_);
  Ini_->sync();
  if (Ini_->status() == QSettings::AccessError) throw WriteError();
}

bool TSettings::WriteThroughCopy(const std::function<void(QSettings&)>& Change) {
  // The lock the toolkit's own writers of the file take as well.
  QLockFile Lock(FileName_ + ".lock");
  if (!Lock.lock()) throw WriteError();
  // Another writer may have changed the file since it was read: the change goes onto
  // what it holds now.
  const QByteArray Now = ReadBytes(FileName_);
  if (Now != Bytes_) {
    Open(Now);
    if (!Copy_) return false;
  }
  Change(*Ini_);
  Ini_->sync();
  if (Ini_->status() == QSettings::AccessError) throw WriteError();
  const QByteArray Result = ReadBytes(Copy_->fileName());
  // Written whole beside the file and renamed over it: a reader never sees half of it.
  QSaveFile File(FileName_);
  if (!File.open(QIODevice::WriteOnly) || File.write(Result) != Result.size() || !File.commit())
    throw WriteError();
  Bytes_ = Result;
  return true;
}

QString TSettings::Key(const QString& Section, const QString& Key) {
  return Section + "/" + Key;
}

int32_t TSettings::ReadInteger(const QString& Section, const QString& Key, int32_t Default) const {
  const QVariant Value = Ini_->value(TSettings::Key(Section, Key));
  // A value with an unquoted comma comes back as a list: not a number either.
  if (!Value.isValid() || Value.typeId() != QMetaType::QString) return Default;
  bool Ok = false;
  const int Result = Value.toString().trimmed().toInt(&Ok, 10);
  return Ok ? Result : Default;
}

QString TSettings::ReadString(const QString& Section, const QString& Key,
                              const QString& Default) const {
  const QVariant Value = Ini_->value(TSettings::Key(Section, Key));
  if (!Value.isValid()) return Default;
  // A hand-written value with commas is read by QSettings as a list; the user meant
  // the whole line.
  if (Value.typeId() == QMetaType::QStringList) return Value.toStringList().join(", ");
  return Value.toString();
}

bool TSettings::SectionExists(const QString& Section) const {
  return Ini_->childGroups().contains(Section);
}

void TSettings::WriteInteger(const QString& Section, const QString& Key, int32_t Value) {
  Write(
      [&](QSettings& Ini) { Ini.setValue(TSettings::Key(Section, Key), QString::number(Value)); });
}

void TSettings::WriteString(const QString& Section, const QString& Key, const QString& Value) {
  Write([&](QSettings& Ini) { Ini.setValue(TSettings::Key(Section, Key), Value); });
}

void TSettings::DeleteKey(const QString& Section, const QString& Key) {
  Write([&](QSettings& Ini) { Ini.remove(TSettings::Key(Section, Key)); });
}

QString TSettings::ProgramFolder() {
  const QString& Folder = ProgramFolderOverride();
  return Folder.isEmpty() ? QCoreApplication::applicationDirPath() : Folder;
}

void TSettings::SetProgramFolder(const QString& Folder) {
  ProgramFolderOverride() = Folder;
}

QString TSettings::Path() {
  if (!PathOverride().isEmpty()) return PathOverride();
  const QString Folder = ProgramFolder();
  const QFileInfo Beside(QDir(Folder).filePath(kFileName));
  // An installed program always uses the user's folder, even where (as root) it could
  // write its own.
  if (!IsInstalledProgramFolder(Folder.toStdString()) &&
      (Beside.exists() ? Beside.isWritable() : QFileInfo(Folder).isWritable()))
    return Beside.filePath();
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
      .filePath(kFileName);
}

void TSettings::SetPath(const QString& FileName) {
  PathOverride() = FileName;
}

}  // namespace zv
