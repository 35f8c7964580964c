/*
 * Hooks the dialog's finished signal, which accepting and rejecting both emit, and hides the popup
 * of each line edit with a completer.
 */
#include "app/FileDialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>

namespace zv {

void HideCompletionOnClose(QFileDialog& Dialog) {
  QObject::connect(&Dialog, &QDialog::finished, &Dialog, [&Dialog] {
    for (QLineEdit* Edit : Dialog.findChildren<QLineEdit*>())
      if (QCompleter* Completer = Edit->completer())
        if (Completer->popup()) Completer->popup()->hide();
  });
}

}  // namespace zv
