// The program's command line, `zuviran [debug] [LOG]`: the debug word, the log to replay
// at once, and the two requests answered without a window, --help (-h) and --version,
// printed and ended with as zuviran-cli does.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

namespace zv {

struct TCommandLine {
  bool Debug = false;  // the first argument is "debug" in any letter case
  QString Log;         // the log to replay at once; empty for none
};

// Whether Word, given as the first argument, turns the debug mode on: "debug" in any
// letter case.
bool IsDebugWord(const QString& Word);

// The help (Russian) and the version with the log format the program writes, each ended
// by a line break.
QString ProgramHelpText();
QString ProgramVersionText();

// Answers --help, -h or --version among Argv[1] .. Argv[Argc - 1] on Out: the exit code
// then (0), none when the window is to open. Runs before the toolkit starts, which needs
// a display, and so reads the raw arguments.
std::optional<int> AnswerWithoutWindow(int Argc, const char* const* Argv, std::ostream& Out);

// Reads Arguments (the program's name first, the toolkit's own options already taken
// out). An option the program does not know, or a second log, raises Exception with the
// message for the user. A log is taken as it is named, whether or not it exists: opening
// it says what is wrong with it.
TCommandLine ParseCommandLine(const QStringList& Arguments);

}  // namespace zv
