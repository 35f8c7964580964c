#include <iostream>

#include "cli/Command.h"
#include "log/Log.h"

namespace zv {

namespace {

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
  Formatter->label("Excludes", "Исключает");
  Formatter->label("Needs", "Требует");
}

}  // namespace

std::unique_ptr<TCli> MakeCli() {
  auto Cli = std::make_unique<TCli>();
  // Subcommands take their option defaults from here when they are made.
  Cli->App.option_defaults()->group("Параметры");
  Cli->App.set_help_flag("-h,--help", "Показать эту справку и выйти");
  Cli->App.require_subcommand(1);
  TranslateLabels(Cli->App);
  using TFactory = std::unique_ptr<TCommand> (*)(CLI::App&);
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
           TFactory{MakeNewPlayerCommand},
       }) {
    auto Command = Make(Cli->App);
    if (!Command) continue;
    CLI::App* Sub = Cli->App.get_subcommands({}).back();
    Sub->set_help_flag("-h,--help", "Показать эту справку и выйти");
    Sub->group("Команды");
    Cli->Commands.emplace_back(Sub, std::move(Command));
  }
  return Cli;
}

bool LoadLog(TLog& Log, const std::string& Path, std::ostream& Err) {
  try {
    Log.LoadFromFile(Path);
    return true;
  } catch (const std::exception& e) {
    Err << e.what() << "\n";
    return false;
  }
}

int RunCli(int Argc, const char* const* Argv, std::ostream& Out, std::ostream& Err) {
  auto Cli = MakeCli();
  try {
    Cli->App.parse(Argc, Argv);
  } catch (const CLI::CallForHelp&) {
    Out << Cli->App.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      Out << Cli->App.help(e.what());
      return 0;
    }
    Err << "Ошибка в командной строке: " << e.what() << "\n"
        << "Справка: zuviran-cli --help\n";
    return 2;
  }
  for (auto& [Sub, Command] : Cli->Commands)
    if (Sub->parsed()) return Command->Run(Out, Err);
  Out << Cli->App.help();
  return 2;
}

}  // namespace zv
