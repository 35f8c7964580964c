// How the players of one game are loaded and limited: in this process or each library
// in a sandboxed host process of its own, and the limits a host enforces.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

struct TPlayerOptions {
  // Each library in a host process of its own (the default); false loads the libraries
  // into this process, for trusted players and for speed.
  bool Isolated = true;
  // An isolated library plays each hill turn of its seats in batches, its host working out
  // the later views of the turn itself; false asks it ant by ant (the same game, slower).
  bool WholeTurns = true;
  // CPU time a single call may take; a wall-clock ceiling of ten times this catches a
  // player that sleeps.
  int32_t CallTimeoutMs = 1000;
  // CPU seconds a library may spend over the whole game; 0 means no limit.
  int32_t PlayerTimeS = 0;
  // Address space of a host process, in MiB.
  int32_t MemoryMb = 1024;
  // A library's standard output and error go to PlayerOutputFile(OutputPrefix, the hill
  // of its first seat), capped at 1 MiB; empty discards them.
  std::string OutputPrefix;
};

// Whether FileName names a Python player (NAME.py) rather than a library. A Python
// player always runs in a host process of its own, whatever Isolated says.
inline bool IsPythonPlayer(const std::string& FileName) {
  return FileName.size() > 3 && FileName.compare(FileName.size() - 3, 3, ".py") == 0;
}

// Where the output of the player of Hill goes: Prefix + "." + Hill + ".out", so
// "<log>.0.out" for a game's log.
inline std::string PlayerOutputFile(const std::string& Prefix, int32_t Hill) {
  return Prefix + "." + std::to_string(Hill) + ".out";
}

}  // namespace zv
