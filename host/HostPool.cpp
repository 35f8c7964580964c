/*
 * Decides for each player library whether it plays inside this process or in a separate host
 * process, and starts or reuses that host. Load resolves the file, looks for a live host of the
 * same file, and otherwise gathers what a new one needs: the game's clock page, an output
 * descriptor and an executable host program. The chosen program path is shared by the whole
 * process under a mutex, while hosts and clock belong to one pool. SandboxGaps runs the host
 * program with --probe and keeps the lines it prints. On Windows there are no hosts, so libraries
 * load in-process and Python players are refused.
 */
#include "host/HostPool.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "sim/LibraryFile.h"

#ifndef _WIN32
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/HostProtocol.h"
#include "host/HostedPlayer.h"
#include "package/InstallLayout.h"
#endif

namespace zv {

namespace {

// Function statics, so that a test's own static set-up may name the program.
std::mutex& ProgramMutex() {
  static std::mutex Mutex;
  return Mutex;
}

// Read and written only with ProgramMutex held; empty means that no program was named and
// HostProgram searches.
std::string& ChosenProgram() {
  static std::string Path;
  return Path;
}

}  // namespace

void THostPool::SetHostProgram(const std::string& Path) {
  std::lock_guard<std::mutex> Lock(ProgramMutex());
  ChosenProgram() = Path;
}

#ifdef _WIN32

// Empty, but it must be complete here for the constructor and destructor that own it through
// State_.
struct THostPool::TState {};

THostPool::THostPool(const TPlayerOptions&) : State_(std::make_unique<TState>()) {}

THostPool::~THostPool() = default;

std::unique_ptr<TPlayer> THostPool::Load(const std::string& FileName, int32_t) {
  if (IsPythonPlayer(FileName)) {
    throw EZuviranException(Format("%s\r\nВ Windows игроки на Python не собраны.",
                                   Format(kLoadFailedMessage, FileName)));
  }
  return std::make_unique<TInProcessPlayer>(FileName);
}

std::string THostPool::HostProgram() {
  return {};
}

std::string THostPool::PythonHostProgram() {
  return {};
}

std::vector<std::string> THostPool::SandboxGaps() {
  return {"В Windows изоляция игроков не собрана: игроки работают в процессе программы."};
}

#else

namespace {

bool IsExecutable(const std::string& Path) {
  return !Path.empty() && access(Path.c_str(), X_OK) == 0;
}

// The folder without its trailing slash: "/opt/z/bin/app" gives "/opt/z/bin". Empty when the link
// cannot be read. readlink writes no terminating zero, so the string is built from the returned
// length.
std::string FolderOfExecutable() {
  char Buffer[PATH_MAX];
  const ssize_t Length = readlink("/proc/self/exe", Buffer, sizeof(Buffer) - 1);
  if (Length <= 0) return {};
  std::string Path(Buffer, static_cast<size_t>(Length));
  const size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash);
}

// Nothing when the probe could not be started for the machine's limit on processes:
// that says nothing about the sandbox, and the host's own start says what it does.
std::optional<std::vector<std::string> > ProbeGaps() {
  std::vector<std::string> Gaps;
#ifdef ZUVIRAN_SANITIZED
  Gaps.push_back(
      "Сборка с санитайзерами: процессы игроков без санитайзеров, ограничение адресного "
      "пространства не применяется.");
#endif
  const std::string Program = THostPool::HostProgram();
  if (!IsExecutable(Program)) {
    Gaps.push_back("Не найдена программа " + std::string(host::kHostProgramName) +
                   ": изолированные игроки не загрузятся.");
    return Gaps;
  }
  int Pipe[2];
  // Both ends close on exec, but the copy dup2 makes at descriptor 1 does not. The probe thus
  // holds just that one writing end, and the reader sees the end of file once it is closed.
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    Gaps.push_back("Не удалось проверить песочницу: " + SystemErrorText(errno) + ".");
    return Gaps;
  }
  const pid_t Pid = fork();
  // Returning nothing keeps SandboxGaps from storing an answer. Any other fork failure goes on
  // below: the read ends at once and the failure becomes a gap.
  if (Pid < 0 && errno == EAGAIN) {
    close(Pipe[0]);
    close(Pipe[1]);
    return std::nullopt;
  }
  if (Pid == 0) {
    dup2(Pipe[1], 1);
    char* Argv[] = {const_cast<char*>(Program.c_str()), const_cast<char*>("--probe"), nullptr};
    char* Environment[] = {nullptr};
    // The probe gets an empty environment. execve returns only on failure; _exit then ends the
    // child without running this process's exit handlers, and status 127 is reported below as a
    // failed probe.
    execve(Program.c_str(), Argv, Environment);
    _exit(127);
  }
  // Must come before the loop: while this process holds a writing end, read would never return 0.
  close(Pipe[1]);
  std::string Output;
  char Buffer[1024];
  ssize_t Got;
  while ((Got = read(Pipe[0], Buffer, sizeof(Buffer))) != 0) {
    if (Got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    Output.append(Buffer, static_cast<size_t>(Got));
  }
  close(Pipe[0]);
  int Status = 0;
  // Waits only after the output has been drained, since a child blocked on a full pipe would never
  // exit.
  if (Pid > 0) waitpid(Pid, &Status, 0);
  // Pid is tested first because Status is still 0 after a failed fork, which would pass for a
  // normal exit.
  if (Pid < 0 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    Gaps.push_back("Не удалось проверить песочницу: программа " +
                   std::string(host::kHostProgramName) + " не отработала.");
  }
  // Each non-empty line becomes one gap, and the last needs no newline: "a\n\nb" gives "a" and
  // "b", the empty piece at index 2 being skipped.
  size_t Begin = 0;
  while (Begin < Output.size()) {
    size_t End = Output.find('\n', Begin);
    if (End == std::string::npos) End = Output.size();
    if (End > Begin) Gaps.push_back(Output.substr(Begin, End - Begin));
    Begin = End + 1;
  }
  return Gaps;
}

}  // namespace

// Load changes this without a lock, so calls on one pool must not overlap. An entry whose host has
// gone stays in the map, its lock() gives null, and the next Load of that file fills it again.
struct THostPool::TState {
  TPlayerOptions Options;
  // Hosts by the library file's (device, inode); a host lives as long as a player of it.
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<THost> > Hosts;
  std::shared_ptr<TGameClockPage> Clock;  // the game's, shared by its hosts
};

THostPool::THostPool(const TPlayerOptions& Options) : State_(std::make_unique<TState>()) {
  State_->Options = Options;
}

THostPool::~THostPool() = default;

// The lock covers only the chosen name, not the file checks. A chosen name and the last fallback
// are returned unchecked, so callers test the result with IsExecutable.
std::string THostPool::HostProgram() {
  {
    std::lock_guard<std::mutex> Lock(ProgramMutex());
    if (!ChosenProgram().empty()) return ChosenProgram();
  }
  const std::string Beside = FolderOfExecutable() + "/" + host::kHostProgramName;
  if (IsExecutable(Beside)) return Beside;
  // <prefix>/lib/zuviran beside <prefix>/bin: a package installed, or unpacked anywhere.
  const std::string Installed =
      (SamplePlayersFolder(FolderOfExecutable()) / host::kHostProgramName).string();
  if (IsExecutable(Installed)) return Installed;
  return std::string(ZUVIRAN_HOST_INSTALL_DIR) + "/" + host::kHostProgramName;
}

// Follows a program named by SetHostProgram too: "/t/host" leads to the folder "/t", and a name
// without a slash to ".".
std::string THostPool::PythonHostProgram() {
  const std::string Native = HostProgram();
  const size_t Slash = Native.find_last_of('/');
  const std::string Folder =
      Slash == std::string::npos ? std::string(".") : Native.substr(0, Slash);
  return Folder + "/" + host::kPythonHostProgramName;
}

std::vector<std::string> THostPool::SandboxGaps() {
  static std::mutex Mutex;
  static std::optional<std::vector<std::string> > Gaps;
  // Held during the probe as well, so that simultaneous first callers wait for one answer instead
  // of each starting a process.
  const std::lock_guard<std::mutex> Lock(Mutex);
  // A probe the machine did not let start is tried again by the next call.
  if (!Gaps) Gaps = ProbeGaps();
  return Gaps ? *Gaps : std::vector<std::string>();
}

std::unique_ptr<TPlayer> THostPool::Load(const std::string& FileName, int32_t Hill) {
  const TPlayerOptions& Options = State_->Options;
  const bool Python = IsPythonPlayer(FileName);
  if (!Options.Isolated && !Python) return std::make_unique<TInProcessPlayer>(FileName);
  // As the in-process loader does, a bare name is a file in the current folder.
  char Resolved[PATH_MAX];
  struct stat Info {};
  if (FileName.empty() || realpath(FileName.c_str(), Resolved) == nullptr ||
      stat(Resolved, &Info) != 0) {
    throw EZuviranException(PlayerLoadFailure(FileName, SystemErrorText(errno)));
  }
  // Taken from the resolved file, so a symbolic or hard link to a library finds the same host.
  const auto Key = std::make_pair(Info.st_dev, Info.st_ino);
  // Returns before the output file is opened below, because O_TRUNC would cut what the running
  // host has already written.
  if (std::shared_ptr<THost> Shared = State_->Hosts[Key].lock()) {
    return std::make_unique<THostedPlayer>(FileName, std::move(Shared), Options.WholeTurns);
  }
  // Made with the pool's first host and kept for later ones; a failure is reported as a failure to
  // load this library.
  if (State_->Clock == nullptr) {
    try {
      State_->Clock = std::make_shared<TGameClockPage>();
    } catch (const EZuviranException& Error) {
      throw EZuviranException(
          Format("%s\r\n%s", Format(kLoadFailedMessage, FileName), Error.what()));
    }
  }
  const std::string OutputName = Options.OutputPrefix.empty()
                                     ? std::string("/dev/null")
                                     : PlayerOutputFile(Options.OutputPrefix, Hill);
  const int OutputFd = open(OutputName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (OutputFd < 0) {
    throw EZuviranException(
        Format("Не удалось открыть файл вывода игрока %s: %s", OutputName, SystemErrorText(errno)));
  }
  // Said before a start is tried: the system's own "No such file" would name neither
  // the program that is missing nor where it was looked for.
  const std::string Program = Python ? PythonHostProgram() : HostProgram();
  if (!IsExecutable(Program)) {
    // No host has taken the descriptor yet, so it is closed here before the throw.
    close(OutputFd);
    const size_t Slash = Program.find_last_of('/');
    throw EZuviranException(
        Format("%s\r\nНе найдена программа %s: её ищут рядом с программой и в %s.",
               Format(kLoadFailedMessage, FileName),
               Python ? host::kPythonHostProgramName : host::kHostProgramName,
               Slash == std::string::npos ? Program : Program.substr(0, Slash)));
  }
  auto Host =
      std::make_shared<THost>(Program, FileName, Resolved, Options, OutputFd, State_->Clock);
  // Recorded only once the host is constructed: if that throws, the entry stays empty and a later
  // Load tries again. The map holds it weakly, so the player returned below is what keeps it
  // alive.
  State_->Hosts[Key] = Host;
  return std::make_unique<THostedPlayer>(FileName, std::move(Host), Options.WholeTurns);
}

#endif

}  // namespace zv
