// TEventPool: storage for the small and numerous game events. Blocks of a few sizes are
// carved from large slabs, so an event carries no allocator header. Each thread keeps
// its own free lists and trades them with shared lists a batch at a time, so events
// created on the game thread can be freed on the UI thread without a lock per event.
#pragma once

#include <cstddef>

namespace zv {

class TEventPool {
 public:
  // The largest block the pool serves; bigger requests go to the global allocator.
  static constexpr std::size_t kMaxBlockSize = 64;

  // A block of at least Size bytes, aligned for any event; owned by the caller until
  // it is handed to Free. Raises std::bad_alloc when memory runs out.
  static void* Allocate(std::size_t Size);

  // Takes back Block, obtained from Allocate with the same Size, on any thread. The
  // memory stays with the pool for later events; it is not returned to the system.
  static void Free(void* Block, std::size_t Size) noexcept;
};

}  // namespace zv
