// The program's command line: what it opens, what it refuses, and the help and the
// version it answers without a window.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <sstream>
#include <string>
#include <vector>

#include "base/ZuviranException.h"

namespace zv {
namespace {

TEST(CommandLineTest, TheDebugWordAndOneLogAreTakenAndAnythingElseIsRefused) {
  struct TCase {
    QStringList Arguments;
    bool Debug;
    QString Log;
    const char* Error;  // nullptr: accepted
  };
  const TCase Cases[] = {
      {{"zuviran"}, false, "", nullptr},
      {{"zuviran", "DeBuG"}, true, "", nullptr},
      {{"zuviran", "debug", "game.log"}, true, "game.log", nullptr},
      // Named as it is, whether or not it exists: opening it says what is wrong.
      {{"zuviran", "no-such.log"}, false, "no-such.log", nullptr},
      {{"zuviran", "game.log", "debug"}, false, "", "Лишний аргумент «debug»"},
      {{"zuviran", "a.log", "b.log"}, false, "", "Лишний аргумент «b.log»"},
      {{"zuviran", "--fit"}, false, "", "Неизвестный параметр «--fit»"},
      {{"zuviran", "debug", "-x", "game.log"}, false, "", "Неизвестный параметр «-x»"},
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    if (c.Error) {
      try {
        ParseCommandLine(c.Arguments);
        ADD_FAILURE() << "accepted";
      } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.Error, 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("zuviran --help"), std::string::npos) << e.what();
      }
      continue;
    }
    const TCommandLine Line = ParseCommandLine(c.Arguments);
    EXPECT_EQ(Line.Debug, c.Debug);
    EXPECT_EQ(Line.Log, c.Log);
  }
}

TEST(CommandLineTest, HelpAndVersionArePrintedWithoutAWindowWhereverTheyStand) {
  struct TCase {
    std::vector<const char*> Arguments;
    const char* Starts;  // nullptr: the window opens
  };
  const TCase Cases[] = {
      {{"zuviran", "--help"}, "Зувиран: арена"},
      {{"zuviran", "-h"}, "Зувиран: арена"},
      {{"zuviran", "debug", "game.log", "--help"}, "Зувиран: арена"},
      {{"zuviran", "--version"}, "zuviran "},
      {{"zuviran", "-platform", "offscreen", "--version"}, "zuviran "},
      {{"zuviran"}, nullptr},
      {{"zuviran", "debug", "game.log"}, nullptr},
      {{"zuviran", "--helpful"}, nullptr},  // refused later, once the toolkit has its own
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Arguments.back());
    std::ostringstream Out;
    const auto Code =
        AnswerWithoutWindow(static_cast<int>(c.Arguments.size()), c.Arguments.data(), Out);
    if (!c.Starts) {
      EXPECT_FALSE(Code.has_value());
      EXPECT_EQ(Out.str(), "");
      continue;
    }
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(Out.str().rfind(c.Starts, 0), 0u) << Out.str();
  }
  EXPECT_NE(ProgramHelpText().indexOf("Использование: zuviran [debug] [ЛОГ]"), -1);
  EXPECT_NE(ProgramHelpText().indexOf("--version"), -1);
  // The same version and log format as zuviran-cli says.
  EXPECT_TRUE(ProgramVersionText().contains(
      QRegularExpression("^zuviran \\d+\\.\\d+\\nформат лога \\d+\\n$")))
      << ProgramVersionText().toStdString();
}

}  // namespace
}  // namespace zv
