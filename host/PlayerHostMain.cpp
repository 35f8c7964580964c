// zuviran-player-host: runs one player library for the engine in a sandboxed process of
// its own. Started by THostedPlayer as
//   zuviran-player-host --library FILE PARENT_PID
// with the descriptors of HostProtocol.h. It sandboxes itself, loads the library, calls
// GetName once, reports in the channel's hello and then plays the batches of hill turns the
// engine hands over (TurnServer.h) until it is killed or asked for anything else. A fault or an
// exception inside a call is caught as in the engine's own process and the host goes on.
//   zuviran-player-host --probe
// applies the whole sandbox to itself without a library and prints on its standard
// output, one line each, what this machine could not apply.
#include <dlfcn.h>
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
#include "host/TurnServer.h"
#include "log/ZuviranException.h"
#include "sim/CallFailure.h"
#include "sim/FaultGuard.h"

namespace zv::host {

namespace {

// Copies Text into Out of Size bytes, cut and terminated.
void CopyText(char* Out, size_t Size, const char* Text) {
  const size_t Length = strnlen(Text, Size - 1);
  std::memcpy(Out, Text, Length);
  Out[Length] = '\0';
}

// The view a call sees lies at the very end of a page followed by an inaccessible one, so
// a write past it faults at once instead of hitting the host's own data; the answer has
// a page of its own.
struct TCallPages {
  TAntView* View = nullptr;
  TAntAction* Action = nullptr;
  // What a GetNote call gets: copies of the answer and of the memory, and the note.
  TAntAction* NoteAction = nullptr;
  TAntMemory* NoteMemory = nullptr;
  TAntNote* Note = nullptr;
};

// The exports a call may use.
struct TExports {
  TGetActionProc Action = nullptr;
  TGetNoteProc Note = nullptr;  // none: the library gives no notes
};

bool MapCallPages(TCallPages& Pages) {
  const size_t Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* Memory =
      mmap(nullptr, 3 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Memory == MAP_FAILED) return false;
  char* Base = static_cast<char*>(Memory);
  if (mprotect(Base + Page, Page, PROT_NONE) != 0) return false;
  Pages.View = reinterpret_cast<TAntView*>(Base + Page - sizeof(TAntView));
  Pages.Action = reinterpret_cast<TAntAction*>(Base + 2 * Page);
  Pages.NoteAction = Pages.Action + 1;
  Pages.NoteMemory = reinterpret_cast<TAntMemory*>(Base + 2 * Page + 64);
  Pages.Note = reinterpret_cast<TAntNote*>(Base + 2 * Page + 128);
  return true;
}

bool Answer(TChannel& Channel, uint32_t Sequence) {
  return Publish(Channel.Answer, Channel.EngineSleeping, Sequence);
}

// Loads the library and fills the hello; false when the host cannot serve calls.
bool LoadPlayer(TChannel& Channel, const char* Library, TExports& Exports) {
  THello& Hello = Channel.Hello;
  void* Handle = nullptr;
  try {
    // A constructor of the library is player code: its faults are caught like a call's.
    TFaultGuard::Call([&] { Handle = dlopen(Library, RTLD_NOW | RTLD_LOCAL); });
  } catch (const std::exception& Error) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::LoadFailed);
    CopyText(Hello.Text, kTextSize, Error.what());
    return false;
  }
  if (Handle == nullptr) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::LoadFailed);
    const char* Reason = dlerror();
    CopyText(Hello.Text, kTextSize, Reason != nullptr ? Reason : "");
    return false;
  }
  const auto NameProc = reinterpret_cast<TGetNameProc>(dlsym(Handle, "GetName"));
  if (NameProc == nullptr) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::NoFunction);
    CopyText(Hello.Text, kTextSize, "GetName");
    return false;
  }
  try {
    TFaultGuard::Call([&] {
      const char* Text = NameProc();
      CopyText(Hello.Name, kNameSize, Text != nullptr ? Text : "");
    });
  } catch (const ECallFailed& Error) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::NameFailed);
    Hello.Cause = static_cast<uint32_t>(
        Error.Cause() == TFailureCause::Fault ? TCallStatus::Fault : TCallStatus::Exception);
    CopyText(Hello.Text, kTextSize, Error.what());
    CopyText(Hello.Detail, kTextSize, Error.Detail().c_str());
    return false;
  } catch (const std::exception& Error) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::NameFailed);
    Hello.Cause = static_cast<uint32_t>(TCallStatus::Exception);
    CopyText(Hello.Text, kTextSize, Error.what());
    CopyText(Hello.Detail, kTextSize, Error.what());
    return false;
  }
  Exports.Action = reinterpret_cast<TGetActionProc>(dlsym(Handle, "GetAction"));
  Exports.Note = reinterpret_cast<TGetNoteProc>(dlsym(Handle, "GetNote"));
  Hello.HasNote = Exports.Note != nullptr ? 1 : 0;
  if (Exports.Action == nullptr) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::NoFunction);
    CopyText(Hello.Text, kTextSize, "GetAction");
    return false;
  }
  Hello.Status = static_cast<uint32_t>(TLoadStatus::Loaded);
  return true;
}

// A library's exports called under the fault guard, the view on its guarded page.
class TLibraryPlayer : public IAntPlayer {
 public:
  TLibraryPlayer(const TExports& Exports, TCallPages& Pages) : Exports_(Exports), Pages_(Pages) {}

  TCallStatus Act(const TAntView& View, int32_t HasFood, TAntMemory* Memory, TAntAction& Action,
                  char* Detail) override {
    *Pages_.View = View;
    TAntAction* Answer = Pages_.Action;
    *Answer = Action;
    TCallStatus Status = TCallStatus::Done;
    try {
      TAntView* Shown = Pages_.View;
      const TGetActionProc Proc = Exports_.Action;
      TFaultGuard::Call([&] { Proc(Shown, HasFood, Memory, Answer); });
    } catch (const ECallFailed& Error) {
      Status = Error.Cause() == TFailureCause::Fault ? TCallStatus::Fault : TCallStatus::Exception;
      CopyText(Detail, kTextSize, Error.Detail().c_str());
    } catch (const std::exception& Error) {
      Status = TCallStatus::Exception;
      CopyText(Detail, kTextSize, Error.what());
    }
    Action = *Answer;
    return Status;
  }

  bool HasNotes() const override { return Exports_.Note != nullptr; }

  // The view is copied afresh, since the move may have written over its copy.
  void Note(const TAntView& View, int32_t HasFood, const TAntMemory& Memory,
            const TAntAction& Action, TNoteAnswer& Reply) override {
    *Pages_.View = View;
    *Pages_.NoteAction = Action;
    *Pages_.NoteMemory = Memory;
    *Pages_.Note = TAntNote{};
    Reply.Status = static_cast<uint8_t>(TNoteStatus::Done);
    try {
      TAntView* Shown = Pages_.View;
      const TGetNoteProc Proc = Exports_.Note;
      TFaultGuard::Call(
          [&] { Proc(Shown, HasFood, Pages_.NoteMemory, Pages_.NoteAction, Pages_.Note); });
    } catch (const ECallFailed& Error) {
      Reply.Status = static_cast<uint8_t>(
          Error.Cause() == TFailureCause::Fault ? TNoteStatus::Fault : TNoteStatus::Exception);
      CopyText(Reply.Detail, kTextSize, Error.Detail().c_str());
    } catch (const std::exception& Error) {
      Reply.Status = static_cast<uint8_t>(TNoteStatus::Exception);
      CopyText(Reply.Detail, kTextSize, Error.what());
    }
    const TAntNote& Note = *Pages_.Note;
    Reply.Mark = Note.Mark;
    Reply.Colour = Note.Colour;
    Reply.Dx = Note.Dx;
    Reply.Dy = Note.Dy;
    const size_t Size = strnlen(Note.Text, sizeof Note.Text);
    Reply.TextSize = static_cast<uint8_t>(Size);
    std::memcpy(Reply.Text, Note.Text, Size);
  }

 private:
  TExports Exports_;
  TCallPages& Pages_;
};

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
  TCallPages Pages;
  if (!MapCallPages(Pages)) return 3;

  std::vector<std::string> Gaps;
  TSandboxPlan Plan;
  Plan.LibraryFolder = FolderOf(Library);
  Plan.MemoryMb = Channel.Setup.MemoryMb;
  Plan.OutputLimit = Channel.Setup.OutputLimit;
  ApplyBeforeLoad(Plan, Gaps);

  TExports Exports;
  const bool Loaded = LoadPlayer(Channel, Library, Exports);
  if (Loaded) ApplyForCalls(Gaps);
  Answer(Channel, kHelloSequence);
  // The hello stays in the engine's shared memory after the host is gone.
  if (!Loaded) _exit(0);
  TLibraryPlayer Player(Exports, Pages);
  ServeTurns(Channel, Clock, Player);
}

}  // namespace

}  // namespace zv::host

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) return zv::host::Probe();
  if (argc == 4 && std::strcmp(argv[1], "--library") == 0) {
    return zv::host::Run(argv[2], std::strtol(argv[3], nullptr, 10));
  }
  std::fputs("zuviran-player-host: процесс игрока запускает только Zuviran.\n", stderr);
  return 64;
}
