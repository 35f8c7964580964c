// A player host program: runs one player for the engine in a sandboxed process of its
// own, through the player code it is linked with (PlayerCode.h): zuviran-player-host for
// a library, zuviran-python-host for a Python file. Started by THostedPlayer as
//   zuviran-player-host --library FILE PARENT_PID
// with the descriptors of HostProtocol.h. It sandboxes itself, loads the player, asks
// its name once, reports in the channel's hello and then answers GetAction requests until
// it is killed or asked for anything else. A fault or an exception inside a call fails
// that call and the host goes on.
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
#include "sim/FaultGuard.h"

namespace zv::host {

void CopyText(char* Out, size_t Size, const char* Text) {
  const size_t Length = strnlen(Text, Size - 1);
  std::memcpy(Out, Text, Length);
  Out[Length] = '\0';
}

namespace {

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

// Asks for the note on the move just answered; the view is copied afresh, since the
// call before may have written over its copy.
void TakeNote(IPlayerCode& Code, const TRequest& Call, int32_t HasFood, const TAntMemory& Memory,
              TCallPages& Pages, TNoteAnswer& Reply) {
  *Pages.View = Call.View;
  *Pages.NoteAction = *Pages.Action;
  *Pages.NoteMemory = Memory;
  *Pages.Note = TAntNote{};
  Code.Note(Pages.View, HasFood, Pages.NoteMemory, Pages.NoteAction, Pages.Note, Reply);
  const TAntNote& Note = *Pages.Note;
  Reply.Mark = Note.Mark;
  Reply.Colour = Note.Colour;
  Reply.Dx = Note.Dx;
  Reply.Dy = Note.Dy;
  const size_t Size = strnlen(Note.Text, sizeof Note.Text);
  Reply.TextSize = static_cast<uint8_t>(Size);
  std::memcpy(Reply.Text, Note.Text, Size);
}

void Serve(TChannel& Channel, IPlayerCode& Code, TCallPages& Pages) {
  const bool HasNote = Channel.Hello.HasNote != 0;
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
    Code.Action(Pages.View, HasFood, Memory, Action, Reply);
    Reply.Slot = Slot;
    Reply.Action = *Action;
    Reply.Memory = *Memory;
    const bool Noting = HasNote && Reply.Status == static_cast<uint32_t>(TCallStatus::Done);
    // The move goes out first: a note that hangs or ends this process costs the ant
    // nothing.
    Woke = Answer(Channel, Sequence);
    if (Noting) {
      TakeNote(Code, Call, HasFood, *Memory, Pages, Channel.NoteReplyOf(Sequence));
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
  const std::unique_ptr<IPlayerCode> Code = MakePlayerCode();
  Plan.LibraryFolder = FolderOf(Library);
  Plan.ReadFolders = Code->ReadFolders();
  Plan.MemoryMb = Channel.Setup.MemoryMb;
  Plan.OutputLimit = Channel.Setup.OutputLimit;
  ApplyBeforeLoad(Plan, Gaps);

  const bool Loaded = Code->Load(Library, Channel.Hello);
  if (Loaded) ApplyForCalls(Gaps);
  Answer(Channel, kHelloSequence);
  // The hello stays in the engine's shared memory after the host is gone.
  if (!Loaded) _exit(0);
  Serve(Channel, *Code, Pages);
  return 0;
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
