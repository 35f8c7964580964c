/*
 * Picks for each file between this process and a host pool that later loads share.
 */
#include "host/PlayerLoader.h"

#include "host/HostPool.h"

namespace zv {

TPlayerLoader::TPlayerLoader(const TPlayerOptions& Options) : Options_(Options) {}

// Defined here because destroying Pool_ needs the complete THostPool, which the header only
// declares.
TPlayerLoader::~TPlayerLoader() = default;

std::unique_ptr<TPlayer> TPlayerLoader::Load(const std::string& FileName, int32_t Hill) {
  if (!Options_.Isolated && !IsPythonPlayer(FileName))
    return std::make_unique<TInProcessPlayer>(FileName);
  if (!Pool_) Pool_ = std::make_unique<THostPool>(Options_);
  return Pool_->Load(FileName, Hill);
}

std::vector<std::string> TPlayerLoader::SandboxGaps(const TPlayerOptions& Options) {
  if (!Options.Isolated) return {};
  return THostPool::SandboxGaps();
}

}  // namespace zv
