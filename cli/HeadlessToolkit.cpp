// Only with the Qt parts; without them no command draws.
#ifdef ZUVIRAN_HAVE_DRAW

#include "cli/HeadlessToolkit.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <cstdio>

namespace zv {

namespace {

void KeepToolkitMessages(QtMsgType Type, const QMessageLogContext& Context,
                         const QString& Message) {
  if (qEnvironmentVariableIsSet("ZUVIRAN_QT_MESSAGES")) {
    std::fprintf(stderr, "%s\n",
                 qFormatLogMessage(Type, Context, Message).toLocal8Bit().constData());
    return;
  }
  // Qt aborts right after a fatal message: the user learns at least why the program ended.
  if (Type == QtFatalMsg)
    std::fprintf(stderr, "Библиотека Qt остановила программу: %s\n", Message.toUtf8().constData());
}

}  // namespace

THeadlessToolkit::THeadlessToolkit() {
  Previous_ = qInstallMessageHandler(&KeepToolkitMessages);
  if (QCoreApplication::instance()) return;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  App_ = std::make_unique<QGuiApplication>(Argc_, Argv_);
}

THeadlessToolkit::~THeadlessToolkit() {
  App_.reset();
  qInstallMessageHandler(Previous_);
}

}  // namespace zv

#endif
