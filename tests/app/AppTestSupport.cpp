// The main program of the application tests: a QApplication on the offscreen platform
// around the GoogleTest run, and the helpers of AppTestSupport.h.
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdlib>

#include "app/Settings.h"
#include "host/HostPool.h"

namespace zv::test {

namespace {

// The tests run from their own folder; the player host is this build's program.
const bool kHostProgramSet = [] {
  THostPool::SetHostProgram(std::string(ZUVIRAN_BIN_DIR) + "/zuviran-player-host");
  return true;
}();

}  // namespace

TAppSandbox::TAppSandbox() {
  TSettings::SetProgramFolder(Dir_.path());
  TSettings::SetPath(IniPath());
  OldHook_ = SetMessageHook([this](const TMessage& Message) { Messages_.push_back(Message); });
}

TAppSandbox::~TAppSandbox() {
  SetMessageHook(std::move(OldHook_));
  TSettings::SetPath(QString());
  TSettings::SetProgramFolder(QString());
}

QString TAppSandbox::IniPath() const {
  return QDir(Dir_.path()).filePath("zuviran.ini");
}

QString TAppSandbox::IniText() const {
  QFile File(IniPath());
  if (!File.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(File.readAll());
}

void TAppSandbox::WriteIni(const QString& Text) const {
  QFile File(IniPath());
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) ADD_FAILURE() << "cannot write ini";
  File.write(Text.toUtf8());
}

QStringList TAppSandbox::MessageTexts() const {
  QStringList Texts;
  for (const TMessage& Message : Messages_) Texts << Message.Text;
  return Texts;
}

void RunUntilIdle() {
  QEventLoop Loop;
  QTimer::singleShot(0, &Loop, &QEventLoop::quit);
  Loop.exec();
}

namespace {

QString EnvFolder(const char* Name, const char* FromTestBin) {
  const char* Value = std::getenv(Name);
  if (Value && *Value) return QString::fromLocal8Bit(Value);
  return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(FromTestBin));
}

}  // namespace

QString TestPlayersFolder() {
  return EnvFolder("ZUVIRAN_TEST_PLAYERS", "../players");
}

QString BinFolder() {
  return EnvFolder("ZUVIRAN_BIN", "../../bin");
}

}  // namespace zv::test

void PrintTo(const QString& Text, std::ostream* Out) {
  *Out << '"' << Text.toStdString() << '"';
}

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
