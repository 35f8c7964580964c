// The player's code as a host program runs it. The host's protocol loop (ServeTurns,
// TurnServer.h) plays the engine's batches and calls the player through IPlayerCode
// alone; each host program links one implementation: a native library
// (NativePlayerCode.cpp, zuviran-player-host) or a Python file (PythonPlayerCode.cpp,
// zuviran-python-host).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/HostProtocol.h"

namespace zv::host {

class IPlayerCode {
 public:
  virtual ~IPlayerCode() = default;

  // Folders besides the player's own and the system's library folders that loading the
  // player reads (the sandbox lets it read them).
  virtual std::vector<std::string> ReadFolders() const { return {}; }

  // Loads the player from File under the loading stage of the sandbox and fills Hello:
  // Status, and Name and HasNote when loaded, Text (and Detail, Cause) when not. True
  // when the player can take calls; the call stage of the sandbox follows.
  virtual bool Load(const char* File, THello& Hello) = 0;

  // One GetAction: View and Memory are the call's (the view a copy of its own, on a page
  // of its own; Memory the ant's slot, which the player may keep pointers to), Action
  // preset to ZV_PUT with no smell. Done when the call returned; Fault or Exception when
  // it failed, with Detail (kTextSize bytes) naming the signal or holding the message,
  // terminated. Either way Action and Memory hold what the call left.
  virtual TCallStatus Action(TAntView* View, int32_t HasFood, TAntMemory* Memory,
                             TAntAction* Action, char* Detail) = 0;

  // The note on the move just answered, asked only when Hello.HasNote was set: copies of
  // the call's view, memory and answer, Note preset to all zero. Done when the call
  // returned, with Note as it left it; Fault or Exception as for Action, Detail set.
  virtual TNoteStatus Note(TAntView* View, int32_t HasFood, TAntMemory* Memory, TAntAction* Action,
                           TAntNote* Note, char* Detail) = 0;
};

// The player code of this host program; each host program defines it once.
std::unique_ptr<IPlayerCode> MakePlayerCode();

// Copies Text into Out of Size bytes, cut and terminated.
void CopyText(char* Out, size_t Size, const char* Text);

}  // namespace zv::host
