/*
 * Loads Qt's qtbase catalogue for a locale and installs it; the application is the translator's
 * parent, and a failed load or installation deletes it at once.
 */
#include "app/ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zv {

QTranslator* InstallToolkitTranslation(QCoreApplication& App, const QLocale& Locale) {
  auto* Translator = new QTranslator(&App);
  if (!Translator->load(Locale, "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(Translator)) {
    delete Translator;
    return nullptr;
  }
  return Translator;
}

}  // namespace zv
