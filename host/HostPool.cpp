#include "host/HostPool.h"

#include "log/ZuviranException.h"

namespace zv {

// Stand-in until the host process exists: every library loads in this process.
struct THostPool::TState {};

THostPool::THostPool(const TPlayerOptions&) : State_(std::make_unique<TState>()) {}

THostPool::~THostPool() = default;

std::unique_ptr<TPlayer> THostPool::Load(const std::string& FileName, int32_t) {
  return std::make_unique<TInProcessPlayer>(FileName);
}

std::vector<std::string> THostPool::SandboxGaps() {
  return {"Изоляция игроков ещё не собрана: игроки работают в процессе программы."};
}

}  // namespace zv
