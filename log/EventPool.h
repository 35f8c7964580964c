// TEventPool: storage for the small and numerous game events. Each thread carves its
// events one after the other from a slab of its own, so an event carries no allocator
// header and costs no lock; events made on the game thread can be freed on any thread.
// A slab goes back to the system as soon as every event carved from it has been freed:
// destroying a log returns its events' memory.
#pragma once

#include <cstddef>
#include <cstdint>

// Under AddressSanitizer every event goes to the global allocator, so that the sanitizer
// sees each block on its own and catches a use after free or an overrun.
#if defined(__SANITIZE_ADDRESS__)
#define ZV_EVENT_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_EVENT_POOL_BYPASS 1
#endif
#endif

namespace zv {

class TEventPool {
 public:
  // The largest block the pool serves; bigger requests go to the global allocator.
  static constexpr std::size_t kMaxBlockSize = 64;

  // A block of at least Size bytes, aligned for any event; owned by the caller until
  // it is handed to Free. Raises std::bad_alloc when memory runs out. Inline up to the
  // next free block of the thread's slab: the game thread makes one event a step.
  static void* Allocate(std::size_t Size) {
#ifndef ZV_EVENT_POOL_BYPASS
    if (Size <= kMaxBlockSize) {
      const std::size_t Rounded = (Size + kGranule - 1) & ~(kGranule - 1);
      TLocal& L = tLocal;
      if (static_cast<std::size_t>(L.End - L.Bump) >= Rounded) {
        void* Block = L.Bump;
        L.Bump += Rounded;
        ++L.Carved;
        return Block;
      }
    }
#endif
    return AllocateElsewhere(Size);
  }

  // Takes back Block, obtained from Allocate with the same Size, on any thread. A freed
  // block is not handed out again; its slab is returned to the system once all of its
  // blocks are free and its thread has moved on to another slab (or ended).
  static void Free(void* Block, std::size_t Size) noexcept;

 private:
  static constexpr std::size_t kGranule = 8;

  // The calling thread's slab, carved from front to back: Bump .. End is still free, and
  // Carved blocks were carved from it. Plain data, constant-initialized, so that reading it
  // needs no check that it was set up; EventPool.cpp retires the slab when the thread ends
  // and then leaves no room here, so that every later block takes the long way.
  struct TLocal {
    void* Slab = nullptr;
    char* Bump = nullptr;
    char* End = nullptr;
    int64_t Carved = 0;
  };
  static thread_local TLocal tLocal;

  // The rest of Allocate: a large block, or a new slab, or a thread that has ended.
  static void* AllocateElsewhere(std::size_t Size);
  // Hands the thread's slab over to the frees when the thread ends.
  struct TRetirer;
};

inline thread_local TEventPool::TLocal TEventPool::tLocal;

}  // namespace zv
