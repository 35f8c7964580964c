// The player hosts of one game: each player library runs in a sandboxed host process of
// its own, which the engine reaches through TPlayer like an in-process player. The same
// file (same device and inode) in several seats shares one host, so its seats share the
// library's globals, its output file, its limits and its disqualification, as they
// share one loaded copy in this process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/Player.h"
#include "sim/PlayerOptions.h"

namespace zv {

class THostPool {
 public:
  explicit THostPool(const TPlayerOptions& Options);
  // The players returned by Load keep their hosts alive; the pool may go first.
  ~THostPool();
  THostPool(const THostPool&) = delete;
  THostPool& operator=(const THostPool&) = delete;

  // The player of seat Hill for FileName: starts the file's host, or shares the one
  // already started for it (the same device and inode), whose output file is then the
  // one of its first seat. Raises EZuviranException with the messages of
  // TInProcessPlayer's constructor when the library cannot be loaded in its host, or
  // "Не удалось открыть файл вывода игрока %s: %s" for its output file, EStartFailed when
  // the machine lets no host process start (a process limit). Options that are not
  // Isolated (and Windows builds) load the library into this process; a Python player
  // (IsPythonPlayer) runs in the Python host program all the same. A host ends
  // with the thread that started it (the first Load of its file, or the call that started
  // it afresh after its death), so load and play on threads that outlive the game.
  std::unique_ptr<TPlayer> Load(const std::string& FileName, int32_t Hill);

  // What the sandbox cannot apply on this machine, one Russian sentence each (for
  // example no Landlock in this kernel); empty when everything applies. The first call
  // starts the host program once to find out; later calls repeat its answer. Where the
  // machine lets no process start (a process limit), nothing is known and nothing said:
  // the next call tries again.
  static std::vector<std::string> SandboxGaps();

  // The host program: the one SetHostProgram named, else zuviran-player-host beside the
  // running executable, else in lib/zuviran beside the executable's bin folder (an
  // installed or unpacked package), else the one in the configured library folder.
  static std::string HostProgram();
  // The host program of Python players: zuviran-python-host in HostProgram's folder.
  static std::string PythonHostProgram();
  // Names the host program for every later Load (tests); an empty name restores the
  // search. Call before the first Load or SandboxGaps.
  static void SetHostProgram(const std::string& Path);

 private:
  struct TState;
  std::unique_ptr<TState> State_;
};

}  // namespace zv
