// Loads the players of one game as its options say: each library in a sandboxed host
// process of its own (the default, through THostPool) or into this process
// (TInProcessPlayer); a Python player always in its host. The runner and the window
// both load their players here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/Player.h"
#include "sim/PlayerOptions.h"

namespace zv {

class THostPool;

class TPlayerLoader {
 public:
  explicit TPlayerLoader(const TPlayerOptions& Options);
  // The players loaded keep what they need (their hosts); the loader may go first.
  ~TPlayerLoader();
  TPlayerLoader(const TPlayerLoader&) = delete;
  TPlayerLoader& operator=(const TPlayerLoader&) = delete;

  const TPlayerOptions& Options() const { return Options_; }

  // The player of seat Hill (from 0) for FileName. Raises EZuviranException with the
  // messages of TInProcessPlayer's constructor when the library cannot be loaded.
  std::unique_ptr<TPlayer> Load(const std::string& FileName, int32_t Hill);

  // What the sandbox cannot apply on this machine (THostPool::SandboxGaps) when Options
  // isolate the players; nothing for in-process players, which have no sandbox.
  static std::vector<std::string> SandboxGaps(const TPlayerOptions& Options);

 private:
  TPlayerOptions Options_;
  std::unique_ptr<THostPool> Pool_;  // made on the first isolated load
};

}  // namespace zv
