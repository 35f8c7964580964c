/*
 * Builds the command-line application, parses the arguments and passes control to the chosen
 * command, turning every parsing outcome into output and an exit code. MakeCli first sets up the
 * root application, then lets each factory add its subcommand and stores the two as a pair. RunCli
 * parses with that application and runs the command whose subcommand was seen. LoadLog and the
 * JSON error printer are shared helpers with the same convention: a message on a stream and a
 * plain result, with no exception for a log that fails to load.
 */
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "base/Format.h"
#include "base/SystemError.h"
#include "cli/Command.h"
#include "cli/Parser.h"
#include "log/Log.h"

namespace zv {

namespace {

// The keys are CLI11's own English words, which the formatter looks up when it prints help; a word
// with no entry here is printed as it is. The formatter is held by a shared pointer, so the labels
// reach every application that shares it.
void TranslateLabels(CLI::App& App) {
  auto Formatter = App.get_formatter();
  Formatter->label("Usage", "Использование");
  Formatter->label("OPTIONS", "ПАРАМЕТРЫ");
  Formatter->label("SUBCOMMAND", "КОМАНДА");
  Formatter->label("SUBCOMMANDS", "КОМАНДЫ");
  Formatter->label("Positionals", "Аргументы");
  Formatter->label("Options", "Параметры");
  Formatter->label("Subcommands", "Команды");
  Formatter->label("REQUIRED", "ОБЯЗАТЕЛЬНО");
  Formatter->label("TEXT", "ТЕКСТ");
  Formatter->label("INT", "ЧИСЛО");
  Formatter->label("UINT", "ЧИСЛО");
  Formatter->label("FLOAT", "ЧИСЛО");
  Formatter->label("CHAR", "СИМВОЛ");
  Formatter->label("BOOLEAN", "ДА/НЕТ");
  Formatter->label("ENUM", "ЗНАЧЕНИЕ");
  Formatter->label("Env", "Переменная");
  Formatter->label("Excludes", "Исключает");
  Formatter->label("Needs", "Требует");
}

}  // namespace

std::unique_ptr<TCli> MakeCli() {
  auto Cli = std::make_unique<TCli>();
  // Subcommands take their option defaults from here when they are made.
  Cli->App.option_defaults()->group("Параметры");
  Cli->App.set_help_flag("-h,--help", "Показать эту справку и выйти");
  Cli->App.set_version_flag("--version", VersionText(),
                            "Показать версию программы и формат лога и выйти");
  // Exactly one subcommand: a command line without any fails in parse and is answered as bad
  // usage.
  Cli->App.require_subcommand(1);
  Cli->App.footer(
      ExitCodesHelp({
          {kExitDone, "сделано"},
          {kExitFailed, "партия, лог или запись файла не удались; сообщение говорит почему"},
          {kExitBadInput, "неверная командная строка или входные данные (параметр, игрок, файл)"},
          {kExitDifferent, "проверка нашла расхождение (verify, diff, check, repro), или матч принял H0"},
          {kExitUndecided, "последовательный тест матча закончился без решения"},
          {kExitSignalBase, "остановлено сигналом N (130 - Ctrl+C, 143 - SIGTERM)"},
      }) +
      "\nКакая команда что возвращает, говорит её --help.");
  // Subcommands share the formatter they find here when they are made.
  Cli->App.formatter(std::make_shared<THelpFormatter>());
  // Has to follow the change of formatter, as labels set on the earlier one would be dropped with
  // it.
  TranslateLabels(Cli->App);
  using TFactory = std::unique_ptr<TCommand> (*)(CLI::App&);
  // The order of this list is the order in which subcommands are added and Commands is filled.
  for (TFactory Make : {
           TFactory{MakePlayCommand},
           TFactory{MakeScoreCommand},
           TFactory{MakeRenderCommand},
           TFactory{MakeHtmlCommand},
           TFactory{MakeReportCommand},
           TFactory{MakeVerifyCommand},
           TFactory{MakeDiffCommand},
           TFactory{MakeCheckCommand},
           TFactory{MakeTournamentCommand},
           TFactory{MakeMatchCommand},
           TFactory{MakeReproCommand},
           TFactory{MakeNewPlayerCommand},
       }) {
    auto Command = Make(Cli->App);
    // A factory may add nothing and return null, as MakeHtmlCommand does without the web part.
    // Going on would make back() below pick the previous command's subcommand.
    if (!Command) continue;
    // An empty filter lists all subcommands in the order they were added, so the last is the one
    // Make has just added. The call without an argument would list only parsed ones, and there are
    // none yet.
    CLI::App* Sub = Cli->App.get_subcommands({}).back();
    Sub->set_help_flag("-h,--help", "Показать эту справку и выйти");
    Sub->set_version_flag("--version", VersionText(),
                          "Показать версию программы и формат лога и выйти");
    Sub->group("Команды");
    // Sub is owned by App, so the raw pointer stays valid as long as the TCli does.
    Cli->Commands.emplace_back(Sub, std::move(Command));
  }
  return Cli;
}

bool LoadLog(TLog& Log, const std::string& Path, std::ostream& Err) {
  try {
    Log.LoadFromFile(Path);
  } catch (const std::exception& e) {
    Err << ErrorText(e) << "\n";
    return false;
  }
  // An empty file loads as an empty log, but no command has anything to say of one.
  if (Log.EventCount() == 0) {
    Err << EmptyLogMessage(Path) << "\n";
    return false;
  }
  return true;
}

std::string EmptyLogMessage(const std::string& Path) {
  return Format("Лог \"%s\" пуст: в нём нет ни одного события.", Path);
}

namespace {

// The command whose options were being read when parsing stopped: the deepest one that
// has been seen on the command line, else the program itself.
const CLI::App& CommandBeingParsed(const CLI::App& App) {
  for (const CLI::App* Sub : App.get_subcommands({}))
    if (Sub->parsed()) return CommandBeingParsed(*Sub);
  return App;
}

// Looks at the raw arguments because a failed parse must be answered in JSON too, when no option
// value can be relied on. Only the exact word counts: "--json=true" does not match.
bool AskedForJson(int Argc, const char* const* Argv) {
  for (int i = 1; i < Argc; ++i)
    if (std::string_view(Argv[i]) == "--json") return true;
  return false;
}

}  // namespace

void PrintJsonError(std::ostream& Out, std::string Message, int ExitCode) {
  while (!Message.empty() && (Message.back() == '\n' || Message.back() == '\r')) Message.pop_back();
  nlohmann::json Doc;
  Doc["error"] = Message;
  Doc["exit"] = ExitCode;
  // Indent -1 keeps the object on one line, and line breaks inside the message are escaped. Bytes
  // that are not valid UTF-8, as a file name may hold, are replaced; the default handler would
  // throw. The message "a\n" with code 2 gives {"error":"a","exit":2}.
  Out << Doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

int RunCli(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  std::vector<const char*> Argv{"zuviran-cli"};
  // Only pointers are kept, into strings that Args holds until the call below returns.
  for (const std::string& a : Args) Argv.push_back(a.c_str());
  return RunCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err);
}

int RunCli(int Argc, const char* const* Argv, std::ostream& Out, std::ostream& Err) {
  auto Cli = MakeCli();
  const bool Json = AskedForJson(Argc, Argv);
  // The help and version exceptions derive from ParseError, so their handlers must stay ahead of
  // the general one.
  try {
    Cli->App.parse(Argc, Argv);
  } catch (const CLI::CallForHelp&) {
    Out << CommandBeingParsed(Cli->App).help();
    return kExitDone;
  } catch (const CLI::CallForVersion& e) {
    Out << e.what();
    return kExitDone;
  } catch (const CLI::ParseError& e) {
    // Code 0 marks a stop that is no error, so it is answered with help on Out.
    if (e.get_exit_code() == 0) {
      Out << Cli->App.help(e.what());
      return kExitDone;
    }
    const CLI::App& Command = CommandBeingParsed(Cli->App);
    const std::string Message = "Ошибка в командной строке: " + ParseErrorText(e, Command);
    Err << Message << "\n"
        << UsageLine(Command) << "\n"
        << "Справка: " << CommandName(Command) << " --help\n";
    if (Json) PrintJsonError(Out, Message, kExitBadInput);
    return kExitBadInput;
  }
  for (auto& [Sub, Command] : Cli->Commands) {
    if (!Sub->parsed()) continue;
    // Without --json the command writes to Err directly and its messages show as they come; with
    // it they are held back until Run returns.
    if (!Json) return Command->Run(Out, Err);
    // Under --json stdout holds one JSON object whatever happens: a failure's messages
    // go to stderr as always and, as the error object, to stdout.
    std::ostringstream Messages;
    const int ExitCode = Command->Run(Out, Messages);
    Err << Messages.str();
    // A check's difference or an undecided test is an answer, not an error: its JSON is
    // the command's own.
    if (ExitCode == kExitFailed || ExitCode == kExitBadInput)
      PrintJsonError(Out, Messages.str(), ExitCode);
    return ExitCode;
  }
  // Reached when parsing succeeded but no stored subcommand was marked as parsed.
  Out << Cli->App.help();
  return kExitBadInput;
}

}  // namespace zv
