#include "app/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "log/Format.h"
#include "log/ZuviranException.h"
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

}  // namespace

TSettings::TSettings() : TSettings(Path()) {}

TSettings::TSettings(const QString& FileName)
    : Ini_(std::make_unique<QSettings>(FileName, QSettings::IniFormat)) {
  // The fallback folder of an installed program may not exist yet; QSettings would
  // then fail the first write.
  QDir().mkpath(QFileInfo(FileName).absolutePath());
}

TSettings::~TSettings() {
  Ini_->sync();
}

QString TSettings::FileName() const {
  return Ini_->fileName();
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
  Ini_->setValue(TSettings::Key(Section, Key), QString::number(Value));
  Flush();
}

void TSettings::WriteString(const QString& Section, const QString& Key, const QString& Value) {
  Ini_->setValue(TSettings::Key(Section, Key), Value);
  Flush();
}

void TSettings::DeleteKey(const QString& Section, const QString& Key) {
  Ini_->remove(TSettings::Key(Section, Key));
  Flush();
}

void TSettings::Flush() {
  Ini_->sync();
  if (Ini_->status() == QSettings::AccessError)
    throw EInOutError(
        Format("Не удалось записать файл настроек %s.", Ini_->fileName().toStdString()));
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
