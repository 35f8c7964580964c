// A stand-in for zuviran-player-host that breaks the channel's rules on purpose, for the
// tests of what the engine believes. Started like the host; what it does is chosen by the
// library file's name:
//   silent  never says hello
//   long    a name of 4096 bytes without a terminating zero, then honest answers of 7
//   slot    answers every call for another slot
//   status  answers every call with a status that does not exist
//   stopped stops every batch before its first ant
//   digest  answers every call as if it had shown another view
//   ahead   counts two results for every call
//   fault   answers every call with a fault named by an endless text that is no signal
//   notes   has notes, and answers every move with a note of a status that does not exist
//   mute    has notes, but never gives the note on a move
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/HostProtocol.h"

using namespace zv::host;

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const std::string Library = argv[2];
  const auto Has = [&](const char* Mode) { return Library.find(Mode) != std::string::npos; };
  void* Mapping =
      mmap(nullptr, sizeof(TChannel), PROT_READ | PROT_WRITE, MAP_SHARED, kChannelFd, 0);
  if (Mapping == MAP_FAILED) return 2;
  TChannel& Channel = *static_cast<TChannel*>(Mapping);
  if (Has("silent")) {
    for (;;) pause();
  }
  Channel.Hello.Status = static_cast<uint32_t>(TLoadStatus::Loaded);
  Channel.Hello.HasNote = Has("notes") || Has("mute") ? 1 : 0;
  if (Has("long")) {
    std::memset(Channel.Hello.Name, 'n', kNameSize);
  } else {
    std::strcpy(Channel.Hello.Name, "fake");
  }
  Publish(Channel.Answer, Channel.EngineSleeping, kHelloSequence);
  uint32_t Last = kHelloSequence;
  for (;;) {
    while (Channel.Request.load() == Last) FutexWait(Channel.Request, Last, 1000000);
    ++Last;
    // Only the batch's first ant is answered: the tests hand over one ant at a time.
    const TBatchAnt& Ant = Channel.Batch.Ants[0];
    uint32_t Answered = Channel.Batch.Base;
    TResult& Reply = Channel.Results[0];
    Reply.Slot = Ant.Slot;
    Reply.Status = static_cast<uint32_t>(TCallStatus::Done);
    Reply.ViewDigest = ViewDigest(Channel.Batch.First);
    Reply.Action = TAntAction{};
    Reply.Action.Action = 7;
    if (Has("slot")) Reply.Slot = Ant.Slot + 1;
    if (Has("status")) Reply.Status = 99;
    if (Has("stopped")) Reply.Status = static_cast<uint32_t>(TCallStatus::Stopped);
    if (Has("digest")) Reply.ViewDigest ^= 1;
    if (Has("fault")) {
      Reply.Status = static_cast<uint32_t>(TCallStatus::Fault);
      std::memset(Channel.Detail, 'x', kTextSize);
    }
    Answered += Has("ahead") ? 2u : 1u;
    Reply.Sequence.store(Answered);
    Publish(Channel.Answer, Channel.EngineSleeping, Answered);
    if (Has("notes")) {
      Channel.NoteReplies[0].Status = 99;
      Channel.NoteReplies[0].Sequence.store(Answered);
      Publish(Channel.NoteAnswer, Channel.EngineSleeping, Answered);
    }
  }
}
