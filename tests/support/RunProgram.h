// Runs another program for a test and collects what it prints: the packaged programs,
// cmake and the compiler, started with an argument list and never through a shell.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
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
  // Runs it as this user and group id, without supplementary groups (needs root); -1:
  // as this process runs. A program that could not be switched exits with 125.
  int Uid = -1;
  // RLIMIT_NPROC for it, the processes and threads its user may have (root ignores it);
  // 0: unchanged.
  rlim_t ProcessLimit = 0;
};

// The exit code of a program that StartProgram could not switch to TRunOptions::Uid.
constexpr int kCouldNotSwitchUser = 125;

// A program started and not yet waited for; WaitForProgram collects it.
struct TStartedProgram {
  pid_t Pid = -1;     // -1: it could not be started
  int OutputFd = -1;  // the pipe its standard output goes into
  int ErrorsFd = -1;  // the unlinked file its standard error goes into
};

// Starts Args[0] (looked up in PATH when it holds no slash) with Args.
inline TStartedProgram StartProgram(const std::vector<std::string>& Args,
                                    const TRunOptions& Options = {}) {
  TStartedProgram Started;
  int Pipe[2];
  // Standard error goes to a file of its own, so that one pipe needs no polling.
  char ErrorsPath[] = "/tmp/zuviran-run-XXXXXX";
  const int ErrorsFd = mkstemp(ErrorsPath);
  if (ErrorsFd < 0) return Started;
  unlink(ErrorsPath);
  if (Args.empty() || pipe2(Pipe, O_CLOEXEC) != 0) {
    close(ErrorsFd);
    return Started;
  }
  const pid_t Child = fork();
  if (Child == 0) {
    dup2(Pipe[1], 1);
    dup2(ErrorsFd, 2);
    if (!Options.Folder.empty() && chdir(Options.Folder.c_str()) != 0) _exit(126);
    for (const auto& [Name, Value] : Options.Setenv) setenv(Name.c_str(), Value.c_str(), 1);
    for (const std::string& Name : Options.Unsetenv) unsetenv(Name.c_str());
    if (Options.Uid >= 0) {
      const auto Id = static_cast<uid_t>(Options.Uid);
      if (setgroups(0, nullptr) != 0 || setgid(Id) != 0 || setuid(Id) != 0)
        _exit(kCouldNotSwitchUser);
    }
    if (Options.ProcessLimit > 0) {
      const rlimit Limit{Options.ProcessLimit, Options.ProcessLimit};
      if (setrlimit(RLIMIT_NPROC, &Limit) != 0) _exit(kCouldNotSwitchUser);
    }
    std::vector<char*> Argv;
    for (const std::string& a : Args) Argv.push_back(const_cast<char*>(a.c_str()));
    Argv.push_back(nullptr);
    execvp(Argv[0], Argv.data());
    _exit(127);
  }
  close(Pipe[1]);
  if (Child < 0) {
    close(Pipe[0]);
    close(ErrorsFd);
    return Started;
  }
  Started.Pid = Child;
  Started.OutputFd = Pipe[0];
  Started.ErrorsFd = ErrorsFd;
  return Started;
}

// Reads what Program prints until it ends, waits for it and closes its descriptors.
inline TProgramResult WaitForProgram(TStartedProgram& Program) {
  TProgramResult Result;
  if (Program.Pid < 0) return Result;
  char Buffer[4096];
  for (ssize_t n; (n = read(Program.OutputFd, Buffer, sizeof Buffer)) != 0;) {
    if (n > 0)
      Result.Output.append(Buffer, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  int Status = 0;
  waitpid(Program.Pid, &Status, 0);
  if (WIFEXITED(Status)) Result.ExitCode = WEXITSTATUS(Status);
  lseek(Program.ErrorsFd, 0, SEEK_SET);
  for (ssize_t n; (n = read(Program.ErrorsFd, Buffer, sizeof Buffer)) > 0;)
    Result.Errors.append(Buffer, static_cast<size_t>(n));
  close(Program.OutputFd);
  close(Program.ErrorsFd);
  Program = TStartedProgram();
  return Result;
}

// Runs Args[0] (looked up in PATH when it holds no slash) with Args and waits for it.
inline TProgramResult RunProgram(const std::vector<std::string>& Args,
                                 const TRunOptions& Options = {}) {
  TStartedProgram Started = StartProgram(Args, Options);
  return WaitForProgram(Started);
}

// Whether a program of that name is found in PATH.
inline bool HaveProgram(const std::string& Name) {
  return RunProgram({"sh", "-c", "command -v \"$0\" >/dev/null", Name}).ExitCode == 0;
}

}  // namespace zv::test
