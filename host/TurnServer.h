// The host's side of the channel's protocol: it answers the engine's batches, one hill
// turn at a time, playing each ant on its model of the turn (TTurnModel). What plays one
// ant (a library's GetAction and GetNote under the fault guard, or any other kind of
// player a host program runs) comes in through IAntPlayer, so that every host program
// shares this loop.
#pragma once

#include <cstdint>

#include "host/HostProtocol.h"

namespace zv::host {

class IAntPlayer {
 public:
  virtual ~IAntPlayer() = default;
  // The player's GetAction on View, HasFood (0 or 1) and the ant's Memory (its slot,
  // which the player may keep pointers to), Action preset to ZV_PUT with no smell. Done
  // when the call returned; Fault or Exception when it failed, with Detail (kTextSize
  // bytes) naming the signal or holding the message, terminated.
  virtual TCallStatus Act(const TAntView& View, int32_t HasFood, TAntMemory* Memory,
                          TAntAction& Action, char* Detail) = 0;
  // Whether the player gives notes; asked once, before the first batch.
  virtual bool HasNotes() const = 0;
  // The note on the move Act has just answered, on copies of what it saw and answered;
  // fills every field of Reply (a failure's Detail terminated).
  virtual void Note(const TAntView& View, int32_t HasFood, const TAntMemory& Memory,
                    const TAntAction& Action, TNoteAnswer& Reply) = 0;
};

// Answers the engine's batches on Channel, whose hello has been given (Clock: the game's,
// read only), until the engine
// asks for anything else (a batch of no ants: the process exits with code 0) or kills
// the host. A batch the host cannot serve (counts out of bounds, a slot it cannot hold)
// ends the process with code 4.
[[noreturn]] void ServeTurns(TChannel& Channel, const TGameClock& Clock, IAntPlayer& Player);

}  // namespace zv::host
