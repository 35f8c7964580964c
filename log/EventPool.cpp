#include "log/EventPool.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "log/PageRun.h"

namespace zv {

#ifdef ZV_EVENT_POOL_BYPASS

void* TEventPool::AllocateElsewhere(std::size_t Size) {
  return ::operator new(Size);
}
void TEventPool::Free(void* Block, std::size_t) noexcept {
  ::operator delete(Block);
}

#else

namespace {

// A huge page (see PageRun.h): 4 KiB pages would cost a fault and a cleared page for every
// 256 small events.
constexpr std::size_t kSlabSize = kHugePageSize;

// The head of a slab, at its aligned start. Live counts the slab's blocks still in use
// once the slab is retired; before that it only goes down (frees on any thread), while
// its owner counts what it carves on its own and adds that when it retires the slab.
// Whoever brings Live to 0 after the retirement returns the slab to the system.
struct alignas(64) TSlab {
  std::atomic<int64_t> Live{0};
};
constexpr std::size_t kFirstBlock = sizeof(TSlab);

TSlab* SlabOf(void* Block) {
  return reinterpret_cast<TSlab*>(reinterpret_cast<std::uintptr_t>(Block) & ~(kSlabSize - 1));
}

// A fresh slab aligned to its size, so that a block finds its slab by its address; mapped
// on its own so that releasing it gives the memory back at once. Whole: the slab is about to
// be filled from front to back, rather than to hold a single block.
TSlab* NewSlab(bool Whole) {
  return new (MapRun(kSlabSize, Whole)) TSlab;
}

void ReleaseSlab(TSlab* Slab) noexcept {
  Slab->~TSlab();
  UnmapRun(Slab, kSlabSize);
}

// Hands a slab with Carved blocks over to the frees: from now on its last free releases it.
void Retire(TSlab* Slab, int64_t Carved) noexcept {
  if (Slab->Live.fetch_add(Carved, std::memory_order_acq_rel) + Carved == 0) ReleaseSlab(Slab);
}

thread_local bool tSlabGone = false;

}  // namespace

// Made with the thread's first slab, so that a thread that never makes an event never
// registers one.
struct TEventPool::TRetirer {
  TRetirer() = default;
  TRetirer(const TRetirer&) = delete;
  TRetirer& operator=(const TRetirer&) = delete;
  ~TRetirer() {
    tSlabGone = true;
    TLocal& L = tLocal;
    if (L.Slab) {
      // The rest of the slab will never be carved: its pages go back now, not with the
      // slab's last event, which may live long (a load's helper threads end so, each with
      // a slab of up to a huge page begun).
      ReleasePages(L.Bump, L.End);
      Retire(static_cast<TSlab*>(L.Slab), L.Carved);
    }
    // No room left: every later block takes the long way, to a slab of its own.
    L = TLocal{};
  }
};

void* TEventPool::AllocateElsewhere(std::size_t Size) {
  if (Size > kMaxBlockSize) return ::operator new(Size);
  Size = (Size + kGranule - 1) & ~(kGranule - 1);
  if (tSlabGone) {
    // The thread's slab is already gone (its thread-local objects are being destroyed):
    // a slab for this one block, released with it.
    TSlab* Slab = NewSlab(false);
    Retire(Slab, 1);
    return reinterpret_cast<char*>(Slab) + kFirstBlock;
  }
  static thread_local TRetirer Retirer;
  TLocal& L = tLocal;
  TSlab* Fresh = NewSlab(true);
  if (L.Slab) Retire(static_cast<TSlab*>(L.Slab), L.Carved);
  L.Slab = Fresh;
  L.Bump = reinterpret_cast<char*>(Fresh) + kFirstBlock;
  L.End = reinterpret_cast<char*>(Fresh) + kSlabSize;
  L.Carved = 1;
  void* Block = L.Bump;
  L.Bump += Size;
  return Block;
}

void TEventPool::Free(void* Block, std::size_t Size) noexcept {
  if (!Block) return;
  if (Size > kMaxBlockSize) {
    ::operator delete(Block);
    return;
  }
  TSlab* Slab = SlabOf(Block);
  if (Slab->Live.fetch_sub(1, std::memory_order_acq_rel) == 1) ReleaseSlab(Slab);
}

#endif

}  // namespace zv
