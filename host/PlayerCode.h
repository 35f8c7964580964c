// The player's code as a host program runs it. The protocol loop of PlayerHostMain.cpp
// loads the player and calls it through IPlayerCode alone; each host program links one
// implementation: a native library (NativePlayerCode.cpp, zuviran-player-host) or a
// Python file (PythonPlayerCode.cpp, zuviran-python-host).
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

  // One GetAction: View and Memory are the call's (the view a copy of its own, Memory
  // the ant's slot), Action preset to ZV_PUT with no smell. Sets Reply.Status, and
  // Reply.Detail when the call failed; Action and Memory hold what the call left.
  virtual void Action(TAntView* View, int32_t HasFood, TAntMemory* Memory, TAntAction* Action,
                      TAnswer& Reply) = 0;

  // The note on the move just answered, asked only when Hello.HasNote was set: copies of
  // the call's view, memory and answer, Note preset to all zero. Sets Reply.Status, and
  // Reply.Detail when the note failed; the loop copies Note into the reply.
  virtual void Note(TAntView* View, int32_t HasFood, TAntMemory* Memory, TAntAction* Action,
                    TAntNote* Note, TNoteAnswer& Reply) = 0;
};

// The player code of this host program; each host program defines it once.
std::unique_ptr<IPlayerCode> MakePlayerCode();

// Copies Text into Out of Size bytes, cut and terminated.
void CopyText(char* Out, size_t Size, const char* Text);

}  // namespace zv::host
