// The host's side of the channel's protocol: it answers the engine's batches, one hill
// turn at a time, playing each ant on its model of the turn (TTurnModel). The player it
// calls (a library, or any other kind of player a host program runs) comes in through
// IPlayerCode, so that every host program shares this loop.
#pragma once

#include <cstdint>

#include "host/HostProtocol.h"
#include "host/PlayerCode.h"

namespace zv::host {

// Sets up what ServeTurns needs and the player's loading could take from it (the pages
// the calls are shown their views on): call it once, before the player is loaded. False
// when it cannot.
bool PrepareTurns();

// Answers the engine's batches on Channel, whose hello Code's Load has given (Clock: the
// game's, read only), until the engine asks for anything else (a batch of no ants: the
// process exits with code 0) or kills the host. A batch the host cannot serve (counts out
// of bounds, a slot it cannot hold) ends the process with code 4. Needs PrepareTurns.
[[noreturn]] void ServeTurns(TChannel& Channel, const TGameClock& Clock, IPlayerCode& Code);

}  // namespace zv::host
