// TEventPool: storage for the small and numerous game events. Each thread carves its
// events one after the other from a slab of its own, so an event carries no allocator
// header and costs no lock; events made on the game thread can be freed on any thread.
// A slab goes back to the system as soon as every event carved from it has been freed:
// destroying a log returns its events' memory.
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

  // Takes back Block, obtained from Allocate with the same Size, on any thread. A freed
  // block is not handed out again; its slab is returned to the system once all of its
  // blocks are free and its thread has moved on to another slab (or ended).
  static void Free(void* Block, std::size_t Size) noexcept;
};

}  // namespace zv
