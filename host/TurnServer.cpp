#include "host/TurnServer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/TurnModel.h"

namespace zv::host {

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

TCallPages Pages;

// Asks for the note on the move just answered, on copies of what the call saw and
// answered (the call may have written over its own), and fills every field of Reply.
void TakeNote(IPlayerCode& Code, const TAntView& View, int32_t HasFood, const TAntMemory& Memory,
              const TAntAction& Action, TNoteAnswer& Reply) {
  *Pages.View = View;
  *Pages.NoteAction = Action;
  *Pages.NoteMemory = Memory;
  *Pages.Note = TAntNote{};
  Reply.Status = static_cast<uint8_t>(
      Code.Note(Pages.View, HasFood, Pages.NoteMemory, Pages.NoteAction, Pages.Note, Reply.Detail));
  const TAntNote& Note = *Pages.Note;
  Reply.Mark = Note.Mark;
  Reply.Colour = Note.Colour;
  Reply.Dx = Note.Dx;
  Reply.Dy = Note.Dy;
  const size_t Size = strnlen(Note.Text, sizeof Note.Text);
  Reply.TextSize = static_cast<uint8_t>(Size);
  std::memcpy(Reply.Text, Note.Text, Size);
}

// Static: large, and set up before the sandbox may refuse an allocation.
TTurnModel Model;

// Asks for the lines of the first Count results to be this processor's to write: done
// once the engine has read the last batch's results, it spares the next batch's first
// answers the wait for their lines.
void ClaimResults(TChannel& Channel, uint32_t Count) {
  ClaimLines(&Channel.Results[0], &Channel.Results[std::min(Count, kBatchAnts)]);
}

// Waits for the batch after Last (of Count ants): spins while the engine goes on, then
// sleeps.
void WaitBatch(TChannel& Channel, const TGameClock& Clock, const TProgressWait& Spin, uint32_t Last,
               uint32_t Count) {
  const auto Ready = [&] { return Channel.Request.load(std::memory_order_acquire) != Last; };
  bool Claimed = false;
  if (Spin.Spin(Ready, [&] {
        if (!Claimed && Channel.Taken.load(std::memory_order_relaxed) == Last) {
          Claimed = true;
          ClaimResults(Channel, Count);
        }
        return Channel.EngineProgress.load(std::memory_order_relaxed) +
               Clock.Batches.load(std::memory_order_relaxed);
      }))
    return;
  while (!Ready()) SleepOn(Channel.Request, Channel.HostSleeping, Last, -1);
}

}  // namespace

bool PrepareTurns() {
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

void ServeTurns(TChannel& Channel, const TGameClock& Clock, IPlayerCode& Code) {
  const bool Notes = Channel.Hello.HasNote != 0;
  // On one processor the engine runs only once this host waits: a wake for each result
  // would switch to it and back for every ant. The batch's end wakes it.
  const bool Alone = Channel.Setup.SpinNs == 0;
  const TProgressWait Spin(std::min(Channel.Setup.SpinNs, kSpinMaxNs));
  uint32_t Last = kHelloSequence;
  uint32_t Calls = 0;
  uint32_t Played = 0;
  for (;;) {
    WaitBatch(Channel, Clock, Spin, Last, Played);
    Last = Channel.Request.load(std::memory_order_acquire);
    const TBatch& Batch = Channel.Batch;
    const uint32_t Count = Batch.Count;
    if (Count == 0) _exit(0);
    if (Count > kBatchAnts || Batch.OtherCount > kBatchOthers) _exit(4);
    uint32_t Answered = Batch.Base;
    Played = Count;
    // Every entry's line is asked for at once: read one by one, each would wait for its
    // own transfer from the engine's processor.
    AskLines(&Batch.Ants[0], &Batch.Ants[Count]);
    Model.Start(Batch);
    for (uint32_t i = 0; i < Count; ++i) {
      const TBatchAnt& Ant = Batch.Ants[i];
      TResult& Result = Channel.Results[i];
      Result.Slot = Ant.Slot;
      TAntView View;
      if (!Model.ViewOf(i, View)) {
        Result.Status = static_cast<uint32_t>(TCallStatus::Stopped);
        Result.Sequence.store(++Answered, std::memory_order_release);
        break;
      }
      TAntMemory* Memory = SlotMemory(Ant.Slot);
      if (Memory == nullptr) _exit(4);
      if ((Ant.Flags & kAntLoadMemory) != 0) *Memory = Batch.Memories[i];
      const int32_t HasFood = (Ant.Flags & kAntHasFood) != 0 ? 1 : 0;
      *Pages.View = View;
      *Pages.Action = TAntAction{};
      Pages.Action->Action = ZV_PUT;
      Channel.HostProgress.store(++Calls, std::memory_order_relaxed);
      const TAntMemory Before = *Memory;
      const TCallStatus Status =
          Code.Action(Pages.View, HasFood, Memory, Pages.Action, Channel.Detail);
      const TAntAction Action = *Pages.Action;
      Result.Status = static_cast<uint32_t>(Status);
      Result.ViewDigest = ViewDigest(View);
      Result.Action = Action;
      // Most calls leave the memory as it was: then its line stays here.
      Result.MemoryChanged = std::memcmp(&Before, Memory, sizeof Before) != 0 ? 1 : 0;
      if (Result.MemoryChanged != 0) Channel.ResultMemories[i] = *Memory;
      // The move goes out first: a note that hangs or ends this process costs the ant
      // nothing.
      Result.Sequence.store(++Answered, std::memory_order_release);
      // Without a fence: a fence would make the host wait for every result's line to reach it.
      if (!Alone) PublishLight(Channel.Answer, Channel.EngineSleeping, Answered);
      if (Status != TCallStatus::Done) break;
      if (Notes) {
        TNoteAnswer& Note = Channel.NoteReplies[i];
        TakeNote(Code, View, HasFood, *Memory, Action, Note);
        Note.Sequence.store(Answered, std::memory_order_release);
        if (!Alone) PublishLight(Channel.NoteAnswer, Channel.EngineSleeping, Answered);
      }
      // The engine ends the game on such a code.
      if (Action.Action > ZV_PUT) break;
      Model.Apply(i, View, Action);
    }
    // The engine may sleep on the move or on the note (on one processor it is woken
    // here only).
    if (Publish(Channel.Answer, Channel.EngineSleeping, Answered)) FutexWake(Channel.NoteAnswer);
  }
}

}  // namespace zv::host
