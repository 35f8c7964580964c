// Message boxes of the program: the plain message of a dialog (text and an OK button),
// the error report (an error's text with the error icon) and boxes with a chosen caption
// and icon. All of them pass through one hook, so tests can take the messages instead
// of a modal box that would wait for a user.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace zv {

struct TMessage {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon;
};

// Receives every message instead of a message box while set.
using TMessageHook = std::function<void(const TMessage& Message)>;

// Installs Hook (an empty hook restores the real message boxes) and gives the one it
// replaces.
TMessageHook SetMessageHook(TMessageHook Hook);

// A modal box with Caption, Text, Icon and one OK button, owned by Parent (may be null).
void ShowMessageBox(QWidget* Parent, const QString& Caption, const QString& Text,
                    QMessageBox::Icon Icon);
// The plain message of a dialog: the application's name as caption, no icon.
void ShowMessage(QWidget* Parent, const QString& Text);
// The report of an error that escaped a user action: its text with the error icon.
void ShowError(QWidget* Parent, const QString& Text);

}  // namespace zv
