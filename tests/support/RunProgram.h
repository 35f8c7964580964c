// Runs another program for a test and collects what it prints: the packaged programs,
// cmake and the compiler, started with an argument list and never through a shell.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zv::test {

struct TProgramResult {
  int ExitCode = -1;   // the exit status, or -1 when the program did not exit normally
  std::string Output;  // its standard output
  std::string Errors;  // its standard error
  // Both, for the message of a failed check.
  std::string All() const { return Output + Errors; }
};

struct TRunOptions {
  std::filesystem::path Folder;                             // where it runs; empty: here
  std::vector<std::pair<std::string, std::string>> Setenv;  // variables to set
  std::vector<std::string> Unsetenv;                        // variables to remove
};

// Runs Args[0] (looked up in PATH when it holds no slash) with Args and waits for it.
inline TProgramResult RunProgram(const std::vector<std::string>& Args,
                                 const TRunOptions& Options = {}) {
  TProgramResult Result;
  int Pipe[2];
  // Standard error goes to a file of its own, so that one pipe needs no polling.
  char ErrorsPath[] = "/tmp/zuviran-run-XXXXXX";
  const int ErrorsFd = mkstemp(ErrorsPath);
  if (ErrorsFd < 0) return Result;
  unlink(ErrorsPath);
  if (Args.empty() || pipe2(Pipe, O_CLOEXEC) != 0) {
    close(ErrorsFd);
    return Result;
  }
  const pid_t Child = fork();
  if (Child == 0) {
    dup2(Pipe[1], 1);
    dup2(ErrorsFd, 2);
    if (!Options.Folder.empty() && chdir(Options.Folder.c_str()) != 0) _exit(126);
    for (const auto& [Name, Value] : Options.Setenv) setenv(Name.c_str(), Value.c_str(), 1);
    for (const std::string& Name : Options.Unsetenv) unsetenv(Name.c_str());
    std::vector<char*> Argv;
    for (const std::string& a : Args) Argv.push_back(const_cast<char*>(a.c_str()));
    Argv.push_back(nullptr);
    execvp(Argv[0], Argv.data());
    _exit(127);
  }
  close(Pipe[1]);
  char Buffer[4096];
  if (Child > 0) {
    for (ssize_t n; (n = read(Pipe[0], Buffer, sizeof Buffer)) != 0;) {
      if (n > 0)
        Result.Output.append(Buffer, static_cast<size_t>(n));
      else if (errno != EINTR)
        break;
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    if (WIFEXITED(Status)) Result.ExitCode = WEXITSTATUS(Status);
    lseek(ErrorsFd, 0, SEEK_SET);
    for (ssize_t n; (n = read(ErrorsFd, Buffer, sizeof Buffer)) > 0;)
      Result.Errors.append(Buffer, static_cast<size_t>(n));
  }
  close(Pipe[0]);
  close(ErrorsFd);
  return Result;
}

// Whether a program of that name is found in PATH.
inline bool HaveProgram(const std::string& Name) {
  return RunProgram({"sh", "-c", "command -v \"$0\" >/dev/null", Name}).ExitCode == 0;
}

}  // namespace zv::test
