// The toolkit's own texts follow the user's language.
#include "app/ToolkitTranslation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTranslator>

#include "AppTestSupport.h"
#include "app/FMainForm.h"
#include "app/FNewGameForm.h"

namespace zv {
namespace {

// Installs the Russian toolkit translation into the running application and reads what widgets
// built afterwards show: the labels of a file dialog, then the shortcuts of the two forms. The
// second test asks for a locale that has no translation and expects a null translator and the
// English source text.
TEST(ToolkitTranslationTest, TheFileDialogSpeaksTheUsersLanguage) {
  QTranslator* Russian = InstallToolkitTranslation(*QCoreApplication::instance(),
                                                   QLocale(QLocale::Russian, QLocale::Russia));
  if (!Russian) GTEST_SKIP() << "the toolkit's translations are not installed";
  {
    QFileDialog Dialog(nullptr, "Добавление игрока");
    // A platform's own dialog would have no QLabel children to search, so Qt has to draw this one.
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList Labels;
    for (const QLabel* Label : Dialog.findChildren<QLabel*>()) Labels << Label->text();
    EXPECT_TRUE(Labels.contains("Перейти к:")) << Labels.join(" | ").toStdString();
  }
  {
    // The key names of the shortcuts are translated as well; the keys stay the same.
    test::TAppSandbox Sandbox;
    TMainForm Main;
    auto* ZoomIn = Main.findChild<QAction*>("ZoomInAction");
    ASSERT_NE(ZoomIn, nullptr);
    EXPECT_EQ(ZoomIn->shortcut(), QKeySequence(Qt::Key_Down));
    EXPECT_EQ(ZoomIn->shortcut().toString(QKeySequence::NativeText), "Вниз");
    TNewGameForm Dialog(&Main);
    auto* MoveUp = Dialog.findChild<QAction*>("moveUpAction");
    ASSERT_NE(MoveUp, nullptr);
    EXPECT_EQ(MoveUp->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Up));
  }
  // Taken out and deleted once the dialog and the forms are gone, so that later tests in the same
  // process find the source texts again; the next one compares with "Look in:".
  QCoreApplication::removeTranslator(Russian);
  delete Russian;
}

TEST(ToolkitTranslationTest, ALanguageWithoutTranslationChangesNothing) {
  EXPECT_EQ(InstallToolkitTranslation(*QCoreApplication::instance(), QLocale(QLocale::C)), nullptr);
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

}  // namespace
}  // namespace zv
