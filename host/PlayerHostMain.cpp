// A player host program: runs one player for the engine in a sandboxed process of its
// own, through the player code it is linked with (PlayerCode.h): zuviran-player-host for
// a library, zuviran-python-host for a Python file. Started by THostedPlayer as
//   zuviran-player-host --library FILE PARENT_PID
// with the descriptors of HostProtocol.h. It sandboxes itself, loads the player, asks
// its name once, reports in the channel's hello and then plays the batches of hill turns
// the engine hands over (TurnServer.h) until it is killed or asked for anything else. A
// fault or an exception inside a call fails that call and the host goes on.
//   zuviran-player-host --probe
// applies the whole sandbox to itself without a library and prints on its standard
// output, one line each, what this machine could not apply.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/HostProtocol.h"
#include "host/HostSandbox.h"
#include "host/PlayerCode.h"
#include "host/TurnServer.h"
#include "sim/FaultGuard.h"

namespace zv::host {

void CopyText(char* Out, size_t Size, const char* Text) {
  const size_t Length = strnlen(Text, Size - 1);
  std::memcpy(Out, Text, Length);
  Out[Length] = '\0';
}

namespace {

std::string FolderOf(const char* Path) {
  const char* Slash = std::strrchr(Path, '/');
  if (Slash == nullptr) return ".";
  if (Slash == Path) return "/";
  return std::string(Path, static_cast<size_t>(Slash - Path));
}

int Probe() {
  std::vector<std::string> Gaps;
  TSandboxPlan Plan;
  Plan.MemoryMb = 1024;
  Plan.OutputLimit = 1 << 20;
  ApplyBeforeLoad(Plan, Gaps);
  ApplyForCalls(Gaps);
  for (const std::string& Gap : Gaps) {
    const std::string Line = Gap + "\n";
    if (write(1, Line.data(), Line.size()) < 0) return 1;
  }
  return 0;
}

int Run(const char* Library, long ParentPid) {
  // Descriptors the engine let slip through are not the player's.
  close_range(kClockFd + 1, ~0U, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != ParentPid) return 1;  // the engine is already gone
  void* Mapping =
      mmap(nullptr, sizeof(TChannel), PROT_READ | PROT_WRITE, MAP_SHARED, kChannelFd, 0);
  if (Mapping == MAP_FAILED) return 2;
  close(kChannelFd);
  TChannel& Channel = *static_cast<TChannel*>(Mapping);
  // Without the game's clock the host only spins for its own channel's moves.
  static TGameClock Unshared{};
  void* ClockMapping = mmap(nullptr, sizeof(TGameClock), PROT_READ, MAP_SHARED, kClockFd, 0);
  const TGameClock& Clock =
      ClockMapping == MAP_FAILED ? Unshared : *static_cast<const TGameClock*>(ClockMapping);
  close(kClockFd);
  if (Channel.Setup.Magic != kChannelMagic || Channel.Setup.Version != kChannelVersion) return 2;

  // The guard's handlers and this thread's signal stack, set up while that is allowed.
  TFaultGuard::Install();
  TFaultGuard::Call([] {});
  if (!PrepareTurns()) return 3;

  std::vector<std::string> Gaps;
  TSandboxPlan Plan;
  const std::unique_ptr<IPlayerCode> Code = MakePlayerCode();
  Plan.LibraryFolder = FolderOf(Library);
  Plan.ReadFolders = Code->ReadFolders();
  Plan.MemoryMb = Channel.Setup.MemoryMb;
  Plan.OutputLimit = Channel.Setup.OutputLimit;
  ApplyBeforeLoad(Plan, Gaps);

  const bool Loaded = Code->Load(Library, Channel.Hello);
  if (Loaded) ApplyForCalls(Gaps);
  Publish(Channel.Answer, Channel.EngineSleeping, kHelloSequence);
  // The hello stays in the engine's shared memory after the host is gone.
  if (!Loaded) _exit(0);
  ServeTurns(Channel, Clock, *Code);
}

}  // namespace

}  // namespace zv::host

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) return zv::host::Probe();
  if (argc == 4 && std::strcmp(argv[1], "--library") == 0) {
    return zv::host::Run(argv[2], std::strtol(argv[3], nullptr, 10));
  }
  const char* Program = argc > 0 && argv[0] != nullptr ? argv[0] : zv::host::kHostProgramName;
  const char* Slash = std::strrchr(Program, '/');
  std::fprintf(stderr, "%s: процесс игрока запускает только Zuviran.\n",
               Slash != nullptr ? Slash + 1 : Program);
  return 64;
}
