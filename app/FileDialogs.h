// What the program's file dialogs share.
#pragma once

class QFileDialog;

namespace zv {

// Makes Dialog hide the completion list of its name field whenever it closes: the list
// would otherwise stay on the screen after Enter has accepted the dialog.
void HideCompletionOnClose(QFileDialog& Dialog);

}  // namespace zv
