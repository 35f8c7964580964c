#include "log/EventPool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>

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

#ifdef ZV_EVENT_POOL_BYPASS

void* TEventPool::Allocate(std::size_t Size) {
  return ::operator new(Size);
}
void TEventPool::Free(void* Block, std::size_t) noexcept {
  ::operator delete(Block);
}

#else

namespace {

constexpr std::size_t kGranule = 8;
constexpr std::size_t kSlabSize = 256 * 1024;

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

// A mapping of Count slabs aligned to their size, so that a block finds its slab by its
// address; its start, and each slab is unmapped on its own when its last block is freed.
std::uintptr_t MapSlabs(std::size_t Count) {
  const std::size_t Length = (Count + 1) * kSlabSize;
  void* Mapped =
      ::mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Mapped == MAP_FAILED) throw std::bad_alloc();
  const auto Start = reinterpret_cast<std::uintptr_t>(Mapped);
  const std::uintptr_t Aligned = (Start + kSlabSize - 1) & ~(kSlabSize - 1);
  if (Aligned > Start) ::munmap(Mapped, Aligned - Start);
  const std::uintptr_t Tail = Start + Length - (Aligned + Count * kSlabSize);
  if (Tail > 0) ::munmap(reinterpret_cast<void*>(Aligned + Count * kSlabSize), Tail);
  return Aligned;
}

TSlab* StartSlab(std::uintptr_t Address) {
#ifdef MADV_POPULATE_WRITE
  // The slab is about to be filled from front to back: its pages are made present in one
  // call instead of one fault each. Where the kernel does not know this, the faults stay.
  ::madvise(reinterpret_cast<void*>(Address), kSlabSize, MADV_POPULATE_WRITE);
#endif
  return new (reinterpret_cast<void*>(Address)) TSlab;
}

// Slabs mapped ahead for one thread. Every change of the mappings takes the process's
// memory map lock for writing and so stalls the page faults of all its threads: threads
// that fill slabs at once (a log parsed on several) would queue on it, slab after slab.
struct TSlabReserve {
  static constexpr std::size_t kSlabsPerMapping = 16;
  std::uintptr_t Next = 0, End = 0;

  TSlabReserve() = default;
  TSlabReserve(const TSlabReserve&) = delete;
  TSlabReserve& operator=(const TSlabReserve&) = delete;
  ~TSlabReserve() {
    if (Next < End) ::munmap(reinterpret_cast<void*>(Next), End - Next);
  }

  TSlab* Take() {
    if (Next == End) {
      Next = MapSlabs(kSlabsPerMapping);
      End = Next + kSlabsPerMapping * kSlabSize;
    }
    const std::uintptr_t Address = Next;
    Next += kSlabSize;
    return StartSlab(Address);
  }
};

void ReleaseSlab(TSlab* Slab) noexcept {
  Slab->~TSlab();
  ::munmap(Slab, kSlabSize);
}

// Hands a slab with Carved blocks over to the frees: from now on its last free releases it.
void Retire(TSlab* Slab, int64_t Carved) noexcept {
  if (Slab->Live.fetch_add(Carved, std::memory_order_acq_rel) + Carved == 0) ReleaseSlab(Slab);
}

// The calling thread's slab, carved from front to back.
struct TLocalSlab {
  TSlabReserve Reserve;
  TSlab* Slab = nullptr;
  char* Bump = nullptr;
  char* End = nullptr;
  int64_t Carved = 0;

  TLocalSlab() = default;
  TLocalSlab(const TLocalSlab&) = delete;
  TLocalSlab& operator=(const TLocalSlab&) = delete;
  ~TLocalSlab();
};

thread_local bool tSlabGone = false;

TLocalSlab::~TLocalSlab() {
  tSlabGone = true;
  if (Slab) Retire(Slab, Carved);
}

TLocalSlab& Local() {
  thread_local TLocalSlab Current;
  return Current;
}

}  // namespace

void* TEventPool::Allocate(std::size_t Size) {
  if (Size > kMaxBlockSize) return ::operator new(Size);
  Size = (Size + kGranule - 1) & ~(kGranule - 1);
  if (tSlabGone) {
    // The thread's slab is already gone (its thread-local objects are being destroyed):
    // a slab for this one block, released with it.
    TSlab* Slab = StartSlab(MapSlabs(1));
    Retire(Slab, 1);
    return reinterpret_cast<char*>(Slab) + kFirstBlock;
  }
  TLocalSlab& L = Local();
  if (static_cast<std::size_t>(L.End - L.Bump) < Size) {
    TSlab* Fresh = L.Reserve.Take();
    if (L.Slab) Retire(L.Slab, L.Carved);
    L.Slab = Fresh;
    L.Bump = reinterpret_cast<char*>(Fresh) + kFirstBlock;
    L.End = reinterpret_cast<char*>(Fresh) + kSlabSize;
    L.Carved = 0;
  }
  void* Block = L.Bump;
  L.Bump += Size;
  ++L.Carved;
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
