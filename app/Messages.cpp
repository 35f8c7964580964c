/*
 * Funnels the plain message and the error report into ShowMessageBox, which either hands the
 * message to the installed hook and returns, or blocks in a modal box until the user closes it.
 */
#include "app/Messages.h"

#include <QGuiApplication>

namespace zv {
namespace {

TMessageHook& Hook() {
  static TMessageHook Current;
  return Current;
}

}  // namespace

TMessageHook SetMessageHook(TMessageHook NewHook) {
  // A moved-from function has an unspecified state, so the slot is assigned right after.
  TMessageHook Old = std::move(Hook());
  Hook() = std::move(NewHook);
  return Old;
}

void ShowMessageBox(QWidget* Parent, const QString& Caption, const QString& Text,
                    QMessageBox::Icon Icon) {
  // The hook gets the text with its CR LF pairs intact.
  if (Hook()) {
    Hook()({Caption, Text, Icon});
    return;
  }
  // Messages join their lines with CR LF; a label breaks lines at LF alone.
  QString Lines = Text;
  Lines.replace("\r\n", "\n");
  QMessageBox Box(Icon, Caption, Lines, QMessageBox::Ok, Parent);
  Box.exec();
}

void ShowMessage(QWidget* Parent, const QString& Text) {
  ShowMessageBox(Parent, QGuiApplication::applicationDisplayName(), Text, QMessageBox::NoIcon);
}

void ShowError(QWidget* Parent, const QString& Text) {
  ShowMessageBox(Parent, QGuiApplication::applicationDisplayName(), Text, QMessageBox::Critical);
}

}  // namespace zv
