/*
 * Answers help and version requests from the raw argument array before any window exists, and
 * turns the remaining arguments into a debug flag and the path of one log. The two readers are
 * independent: AnswerWithoutWindow skips words it does not know, while ParseCommandLine rejects
 * them by throwing.
 */
#include "app/CommandLine.h"

#include <cstring>

#include "base/Format.h"
#include "base/ZuviranException.h"
#include "base/Version.h"

namespace zv {

bool IsDebugWord(const QString& Word) {
  return Word.toLower() == "debug";
}

QString ProgramHelpText() {
  return QString(
      "Зувиран: арена для программ, управляющих колониями муравьёв. Открывает окно "
      "программы.\n"
      "Использование: zuviran [debug] [ЛОГ]\n"
      "\n"
      "Аргументы:\n"
      "  debug        Первым аргументом, в любом регистре: карта показывает и метки запахов\n"
      "  ЛОГ          Сохранённый лог партии (game.log, game.log.gz), который сразу "
      "воспроизводится\n"
      "\n"
      "Параметры:\n"
      "  -h,--help    Показать эту справку и выйти\n"
      "  --version    Показать версию программы и формат лога и выйти\n"
      "\n"
      "Без окна партии играет, считает и рисует zuviran-cli (zuviran-cli --help).\n");
}

QString ProgramVersionText() {
  return QString("zuviran %1\nформат лога %2\n").arg(ZUVIRAN_VERSION, ZUVIRAN_LOG_FORMAT);
}

// Looks at each argument in turn and stops at the first match, so "--help --version" prints the
// help alone and "debug game.log --version" still prints the version.
std::optional<int> AnswerWithoutWindow(int Argc, const char* const* Argv, std::ostream& Out) {
  for (int i = 1; i < Argc; ++i) {
    const char* Word = Argv[i];
    if (std::strcmp(Word, "--help") == 0 || std::strcmp(Word, "-h") == 0) {
      Out << ProgramHelpText().toStdString() << std::flush;
      return 0;
    }
    if (std::strcmp(Word, "--version") == 0) {
      Out << ProgramVersionText().toStdString() << std::flush;
      return 0;
    }
  }
  return std::nullopt;
}

TCommandLine ParseCommandLine(const QStringList& Arguments) {
  TCommandLine Line;
  for (qsizetype i = 1; i < Arguments.size(); ++i) {
    const QString& Word = Arguments[i];
    // The word counts only in first place: "debug debug" sets the flag and then takes a log named
    // "debug", while "game.log debug" fails as a second log.
    if (i == 1 && IsDebugWord(Word)) {
      Line.Debug = true;
    } else if (Word.startsWith('-')) {
      throw Exception(
          Format("Неизвестный параметр «%s». Справка: zuviran --help", Word.toStdString()));
    } else if (!Line.Log.isEmpty()) {
      throw Exception(
          Format("Лишний аргумент «%s»: программа открывает один лог. Справка: zuviran --help",
                 Word.toStdString()));
    } else {
      Line.Log = Word;
    }
  }
  return Line;
}

}  // namespace zv
