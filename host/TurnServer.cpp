#include "host/TurnServer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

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

// Static: large, and set up before the sandbox may refuse an allocation.
TTurnModel Model;

// Waits for the batch after Last: spins while the engine goes on, then sleeps.
void WaitBatch(TChannel& Channel, const TGameClock& Clock, const TProgressWait& Spin,
               uint32_t Last) {
  const auto Ready = [&] { return Channel.Request.load(std::memory_order_acquire) != Last; };
  if (Spin.Spin(Ready, [&] {
        return Channel.EngineProgress.load(std::memory_order_relaxed) +
               Clock.Batches.load(std::memory_order_relaxed);
      }))
    return;
  while (!Ready()) SleepOn(Channel.Request, Channel.HostSleeping, Last, -1);
}

}  // namespace

void ServeTurns(TChannel& Channel, const TGameClock& Clock, IAntPlayer& Player) {
  const bool Notes = Player.HasNotes();
  const TProgressWait Spin(std::min(Channel.Setup.SpinNs, kSpinMaxNs));
  uint32_t Last = kHelloSequence;
  uint32_t Calls = 0;
  for (;;) {
    WaitBatch(Channel, Clock, Spin, Last);
    Last = Channel.Request.load(std::memory_order_acquire);
    const TBatch& Batch = Channel.Batch;
    const uint32_t Count = Batch.Count;
    if (Count == 0) _exit(0);
    if (Count > kBatchAnts || Batch.OtherCount > kBatchOthers) _exit(4);
    uint32_t Answered = Batch.Base;
    Model.Start(Batch);
    for (uint32_t i = 0; i < Count; ++i) {
      const TBatchAnt& Ant = Batch.Ants[i];
      TResult& Result = Channel.Results[i];
      Result.Slot = Ant.Slot;
      TAntView View;
      if (!Model.ViewOf(i, View)) {
        Result.Status = static_cast<uint32_t>(TCallStatus::Stopped);
        Result.Sequence.store(++Answered, std::memory_order_release);
        Publish(Channel.Answer, Channel.EngineSleeping, Answered);
        break;
      }
      TAntMemory* Memory = SlotMemory(Ant.Slot);
      if (Memory == nullptr) _exit(4);
      if (Ant.LoadMemory != 0) *Memory = Ant.Memory;
      const int32_t HasFood = Ant.HasFood != 0 ? 1 : 0;
      TAntAction Action{};
      Action.Action = ZV_PUT;
      Channel.HostProgress.store(++Calls, std::memory_order_relaxed);
      const TCallStatus Status = Player.Act(View, HasFood, Memory, Action, Channel.Detail);
      Result.Status = static_cast<uint32_t>(Status);
      Result.ViewDigest = ViewDigest(View);
      Result.Action = Action;
      Result.Memory = *Memory;
      // The move goes out first: a note that hangs or ends this process costs the ant
      // nothing.
      Result.Sequence.store(++Answered, std::memory_order_release);
      Publish(Channel.Answer, Channel.EngineSleeping, Answered);
      if (Status != TCallStatus::Done) break;
      if (Notes) {
        TNoteAnswer& Note = Channel.NoteReplies[i];
        Player.Note(View, HasFood, *Memory, Action, Note);
        Note.Sequence.store(Answered, std::memory_order_release);
        Publish(Channel.NoteAnswer, Channel.EngineSleeping, Answered);
      }
      // The engine ends the game on such a code.
      if (Action.Action > ZV_PUT) break;
      Model.Apply(i, View, Action);
    }
  }
}

}  // namespace zv::host
