// A subcommand of zuviran-cli: it declares its options on its own CLI11 subcommand and
// runs once they are parsed. It returns one of the exit codes of base/ExitCode.h.
#pragma once

#include "base/ExitCode.h"

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace zv {

class TLog;

class TCommand {
 public:
  virtual ~TCommand() = default;
  // Runs the parsed command; normal output goes to Out, messages to Err.
  virtual int Run(std::ostream& Out, std::ostream& Err) = 0;
};

// The zuviran-cli application with its Russian help labels and every subcommand, each
// paired with the command that runs it. The commands live as long as the returned object.
struct TCli {
  CLI::App App{"Зувиран: арена для программ, управляющих колониями муравьёв.", "zuviran-cli"};
  std::vector<std::pair<CLI::App*, std::unique_ptr<TCommand>>> Commands;
};
std::unique_ptr<TCli> MakeCli();

// Parses Argv and runs the chosen subcommand; returns the exit code.
int RunCli(int Argc, const char* const* Argv, std::ostream& Out, std::ostream& Err);
// The same for the arguments after the program's name, as a caller that builds a
// command line (the tests, a script host) has them.
int RunCli(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);

// Loads the log file Path into Log; a log that does not load, or holds no event at all
// (an empty file: EmptyLogMessage), has its message written to Err and gives false (the
// commands then exit with 1).
bool LoadLog(TLog& Log, const std::string& Path, std::ostream& Err);
std::string EmptyLogMessage(const std::string& Path);

// A failed call under --json: Message, its line ends dropped, as the one JSON object
// {"error": ..., "exit": ExitCode} on Out.
void PrintJsonError(std::ostream& Out, std::string Message, int ExitCode);

// The subcommands; each adds itself to Parent.
std::unique_ptr<TCommand> MakePlayCommand(CLI::App& Parent);
std::unique_ptr<TCommand> MakeScoreCommand(CLI::App& Parent);
std::unique_ptr<TCommand> MakeRenderCommand(CLI::App& Parent);
std::unique_ptr<TCommand> MakeHtmlCommand(CLI::App& Parent);
std::unique_ptr<TCommand> MakeReportCommand(CLI::App& Parent);
std::unique_ptr<TCommand> MakeVerifyCommand(CLI::App& Parent);
std::unique_ptr<TCommand> MakeDiffCommand(CLI::App& Parent);
std::unique_ptr<TCommand> MakeCheckCommand(CLI::App& Parent);
std::unique_ptr<TCommand> MakeTournamentCommand(CLI::App& Parent);
std::unique_ptr<TCommand> MakeMatchCommand(CLI::App& Parent);
std::unique_ptr<TCommand> MakeReproCommand(CLI::App& Parent);
std::unique_ptr<TCommand> MakeNewPlayerCommand(CLI::App& Parent);

}  // namespace zv
