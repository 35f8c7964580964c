// The main program of the application tests: a QApplication on the offscreen platform
// around the GoogleTest run, and the helpers of AppTestSupport.h.
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "app/Settings.h"

namespace zv::test {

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

TModalWatchdog::TModalWatchdog(std::chrono::milliseconds Bound)
    : Bound_(Bound), Timer_(std::make_unique<QTimer>()) {
  Clock_.start();
  // A timer of the main thread also fires inside the nested loop of a modal window.
  QObject::connect(Timer_.get(), &QTimer::timeout, [this] { Check(); });
  Timer_->start(100);
}

TModalWatchdog::~TModalWatchdog() = default;

void TModalWatchdog::Check() {
  const qint64 Now = Clock_.elapsed();
  // Windows that closed or went away are forgotten.
  std::vector<TSeen> Open;
  for (const TSeen& s : Seen_)
    if (QWidget* Window = s.Window.data(); Window && Window->isVisible()) Open.push_back(s);
  Seen_ = std::move(Open);
  QWidget* Modal = QApplication::activeModalWidget();
  if (!Modal) return;
  // A window's time counts from when it was first seen, also while another modal window
  // stood above it.
  auto It = std::find_if(Seen_.begin(), Seen_.end(),
                         [Modal](const TSeen& s) { return s.Window == Modal; });
  if (It == Seen_.end()) {
    Seen_.push_back({Modal, Now});
    return;
  }
  if (Now - It->Since < Bound_.count()) return;
  Seen_.erase(It);
  ++Closed_;
  ADD_FAILURE() << "a modal window stayed open for more than " << Bound_.count() / 1000
                << " s and is closed now: " << DescribeWindow(*Modal);
  if (auto* Dialog = qobject_cast<QDialog*>(Modal))
    Dialog->done(QDialog::Rejected);
  else
    Modal->close();
}

std::string DescribeWindow(const QWidget& Window) {
  std::string Text = std::string(Window.metaObject()->className()) + " \"" +
                     Window.windowTitle().toStdString() + "\"";
  if (const auto* Box = qobject_cast<const QMessageBox*>(&Window))
    Text += ": " + Box->text().toStdString();
  return Text;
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
  // Every dialog of these tests is answered within milliseconds of showing; one open for
  // half a minute is one nobody will answer.
  const zv::test::TModalWatchdog Watchdog(std::chrono::seconds(30));
  return RUN_ALL_TESTS();
}
