// The toolkit's own texts (the file dialogs' labels and buttons, the standard buttons of
// message boxes) in the user's language, as the system's own dialogs would show them.
// The program's texts are Russian in any case.
#pragma once

#include <QLocale>

class QCoreApplication;
class QTranslator;

namespace zv {

// Installs the toolkit's translation for Locale in App, which owns it. Gives the
// installed translator, or null when the toolkit has none for that language (the texts
// then stay as they are). Never raises.
QTranslator* InstallToolkitTranslation(QCoreApplication& App, const QLocale& Locale = QLocale());

}  // namespace zv
