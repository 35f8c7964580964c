// zuviran-player-host: runs one player library for the engine in a sandboxed process of
// its own. Started by THostedPlayer as
//   zuviran-player-host --library FILE PARENT_PID
// with the descriptors of HostProtocol.h. It sandboxes itself, loads the library, calls
// GetName once, reports in the channel's hello and then answers GetAction requests until
// it is killed or asked for anything else. A fault or an exception inside a call is caught as in
// the engine's own process and the host goes on.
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

// The ants' memories: slots at stable addresses of their own, allocated by chunks off the
// heap, so a player may keep pointers to them and a scribble over the heap misses them.
constexpr uint32_t kChunkSlots = 1024;
constexpr uint32_t kMaxChunks = 4096;
TAntMemory* Chunks[kMaxChunks];

TAntMemory* SlotMemory(uint32_t Slot) {
  const uint32_t Chunk = Slot / kChunkSlots;
  if (Chunk >= kMaxChunks) return nullptr;
  if (Chunks[Chunk] == nullptr) {
    void* Memory = mmap(nullptr, kChunkSlots * sizeof(TAntMemory), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Memory == MAP_FAILED) return nullptr;
    Chunks[Chunk] = static_cast<TAntMemory*>(Memory);
  }
  return Chunks[Chunk] + Slot % kChunkSlots;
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

// Judged false when the answer before woke the engine (see TSpinWait::Spin).
uint32_t WaitRequest(TChannel& Channel, TSpinWait& Spin, uint32_t Last, bool Judged) {
  uint32_t Now = Last;
  if (Spin.Spin([&] { return (Now = Channel.Request.load(std::memory_order_acquire)) != Last; },
                Judged)) {
    return Now;
  }
  Channel.HostSleeping.store(1, std::memory_order_seq_cst);
  while ((Now = Channel.Request.load(std::memory_order_seq_cst)) == Last) {
    FutexWait(Channel.Request, Last, -1);
  }
  Channel.HostSleeping.store(0, std::memory_order_relaxed);
  return Now;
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

// Asks for the note on the move just answered; the view is copied afresh, since the
// call before may have written over its copy.
void TakeNote(TGetNoteProc NoteProc, const TRequest& Call, int32_t HasFood,
              const TAntMemory& Memory, TCallPages& Pages, TNoteAnswer& Reply) {
  *Pages.View = Call.View;
  *Pages.NoteAction = *Pages.Action;
  *Pages.NoteMemory = Memory;
  *Pages.Note = TAntNote{};
  Reply.Status = static_cast<uint32_t>(TNoteStatus::Done);
  try {
    TAntView* View = Pages.View;
    TFaultGuard::Call(
        [&] { NoteProc(View, HasFood, Pages.NoteMemory, Pages.NoteAction, Pages.Note); });
  } catch (const ECallFailed& Error) {
    Reply.Status = static_cast<uint32_t>(
        Error.Cause() == TFailureCause::Fault ? TNoteStatus::Fault : TNoteStatus::Exception);
    CopyText(Reply.Detail, kTextSize, Error.Detail().c_str());
  } catch (const std::exception& Error) {
    Reply.Status = static_cast<uint32_t>(TNoteStatus::Exception);
    CopyText(Reply.Detail, kTextSize, Error.what());
  }
  const TAntNote& Note = *Pages.Note;
  Reply.Mark = Note.Mark;
  Reply.Colour = Note.Colour;
  Reply.Dx = Note.Dx;
  Reply.Dy = Note.Dy;
  const size_t Size = strnlen(Note.Text, sizeof Note.Text);
  Reply.TextSize = static_cast<uint8_t>(Size);
  std::memcpy(Reply.Text, Note.Text, Size);
}

void Serve(TChannel& Channel, const TExports& Exports, TCallPages& Pages) {
  const TGetActionProc ActionProc = Exports.Action;
  uint32_t Last = kHelloSequence;
  TSpinWait Spin(std::min(Channel.Setup.SpinNs, kSpinMaxNs));
  bool Woke = false;
  for (;;) {
    // The next request, at once when the engine has handed it over already.
    if (Channel.Request.load(std::memory_order_acquire) == Last)
      WaitRequest(Channel, Spin, Last, !Woke);
    const uint32_t Sequence = ++Last;
    const TRequest& Call = Channel.CallOf(Sequence);
    if (Call.Kind != static_cast<uint32_t>(TRequestKind::GetAction)) _exit(0);
    const uint32_t Slot = Call.Slot;
    TAntMemory* Memory = SlotMemory(Slot);
    if (Memory == nullptr) _exit(4);
    if (Call.LoadMemory != 0) *Memory = Call.Memory;
    *Pages.View = Call.View;
    const int32_t HasFood = Call.HasFood != 0 ? 1 : 0;
    TAntAction* Action = Pages.Action;
    *Action = TAntAction{};
    Action->Action = ZV_PUT;
    TAnswer& Reply = Channel.ReplyOf(Sequence);
    Reply.Status = static_cast<uint32_t>(TCallStatus::Done);
    try {
      TAntView* View = Pages.View;
      TFaultGuard::Call([&] { ActionProc(View, HasFood, Memory, Action); });
    } catch (const ECallFailed& Error) {
      Reply.Status = static_cast<uint32_t>(
          Error.Cause() == TFailureCause::Fault ? TCallStatus::Fault : TCallStatus::Exception);
      CopyText(Reply.Detail, kTextSize, Error.Detail().c_str());
    } catch (const std::exception& Error) {
      Reply.Status = static_cast<uint32_t>(TCallStatus::Exception);
      CopyText(Reply.Detail, kTextSize, Error.what());
    }
    Reply.Slot = Slot;
    Reply.Action = *Action;
    Reply.Memory = *Memory;
    const bool Noting =
        Exports.Note != nullptr && Reply.Status == static_cast<uint32_t>(TCallStatus::Done);
    // The move goes out first: a note that hangs or ends this process costs the ant
    // nothing.
    Woke = Answer(Channel, Sequence);
    if (Noting) {
      TakeNote(Exports.Note, Call, HasFood, *Memory, Pages, Channel.NoteReplyOf(Sequence));
      Woke = Publish(Channel.NoteAnswer, Channel.EngineSleeping, Sequence) || Woke;
    }
  }
}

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
  close_range(kChannelFd + 1, ~0U, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != ParentPid) return 1;  // the engine is already gone
  void* Mapping =
      mmap(nullptr, sizeof(TChannel), PROT_READ | PROT_WRITE, MAP_SHARED, kChannelFd, 0);
  if (Mapping == MAP_FAILED) return 2;
  close(kChannelFd);
  TChannel& Channel = *static_cast<TChannel*>(Mapping);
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
  Serve(Channel, Exports, Pages);
  return 0;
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
