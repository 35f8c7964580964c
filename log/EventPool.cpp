#include "log/EventPool.h"

#include <mutex>
#include <new>
#include <vector>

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
// A free block holds two links, so the smallest block has room for them.
constexpr std::size_t kMinBlockSize = 16;
constexpr std::size_t kClassCount = TEventPool::kMaxBlockSize / kGranule;
constexpr std::size_t kSlabSize = 256 * 1024;
constexpr std::size_t kBatch = 512;

struct TBlock {
  TBlock* Next;
  TBlock* NextBatch;  // used only by the first block of a batch
};
static_assert(sizeof(TBlock) <= kMinBlockSize);

std::size_t ClassOf(std::size_t Size) {
  return ((Size < kMinBlockSize ? kMinBlockSize : Size) + kGranule - 1) / kGranule - 1;
}

std::size_t BlockSizeOf(std::size_t Class) {
  return (Class + 1) * kGranule;
}

// The free blocks of one size shared by all threads: full batches of kBatch blocks, and
// loose blocks left by threads that ended or lost their cache.
struct TSharedClass {
  std::mutex Lock;
  TBlock* Batches = nullptr;
  TBlock* Loose = nullptr;
  std::size_t LooseCount = 0;

  void PushBatch(TBlock* Batch) {
    const std::lock_guard<std::mutex> Guard(Lock);
    Batch->NextBatch = Batches;
    Batches = Batch;
  }

  // Expects Lock held.
  void PushLoose(TBlock* Block) {
    if (LooseCount == kBatch) {
      Loose->NextBatch = Batches;
      Batches = Loose;
      Loose = nullptr;
      LooseCount = 0;
    }
    Block->Next = Loose;
    Loose = Block;
    ++LooseCount;
  }
};

struct TShared {
  TSharedClass Classes[kClassCount];
  std::mutex SlabLock;
  std::vector<void*> Slabs;  // keeps every slab reachable; slabs are never released
};

// Never destroyed: events may still be freed while static objects are torn down.
TShared& Shared() {
  static TShared* const Instance = new TShared;
  return *Instance;
}

// The calling thread's free lists. Head holds fewer than kBatch blocks; Spare is empty or
// one full batch. The two together keep a thread that frees and allocates around a batch
// boundary from going to the shared lists on every call.
struct TLocalClass {
  TBlock* Head = nullptr;
  std::size_t Count = 0;
  TBlock* Spare = nullptr;
  char* Bump = nullptr;
  char* BumpEnd = nullptr;
};

thread_local bool tCacheGone = false;

struct TLocalCache {
  TLocalClass Classes[kClassCount];

  TLocalCache() = default;
  TLocalCache(const TLocalCache&) = delete;
  TLocalCache& operator=(const TLocalCache&) = delete;

  // Hands every free block of the ending thread, and the unused rest of its slabs, to the
  // shared lists, so that short-lived threads leave nothing behind.
  ~TLocalCache() {
    tCacheGone = true;
    for (std::size_t c = 0; c < kClassCount; ++c) {
      TLocalClass& L = Classes[c];
      TSharedClass& S = Shared().Classes[c];
      if (L.Spare) S.PushBatch(L.Spare);
      const std::lock_guard<std::mutex> Guard(S.Lock);
      while (L.Head) {
        TBlock* Block = L.Head;
        L.Head = Block->Next;
        S.PushLoose(Block);
      }
      const std::size_t Size = BlockSizeOf(c);
      for (; L.Bump && static_cast<std::size_t>(L.BumpEnd - L.Bump) >= Size; L.Bump += Size)
        S.PushLoose(reinterpret_cast<TBlock*>(L.Bump));
    }
  }
};

TLocalCache& Local() {
  thread_local TLocalCache Cache;
  return Cache;
}

void Refill(TLocalClass& L, std::size_t Class) {
  if (L.Spare) {
    L.Head = L.Spare;
    L.Count = kBatch;
    L.Spare = nullptr;
    return;
  }
  TSharedClass& S = Shared().Classes[Class];
  const std::lock_guard<std::mutex> Guard(S.Lock);
  if (S.Batches) {
    L.Head = S.Batches;
    S.Batches = S.Batches->NextBatch;
    L.Count = kBatch;
  } else if (S.Loose) {
    L.Head = S.Loose;
    L.Count = S.LooseCount;
    S.Loose = nullptr;
    S.LooseCount = 0;
  }
}

void* Carve(TLocalClass& L, std::size_t Class) {
  const std::size_t Size = BlockSizeOf(Class);
  if (!L.Bump || static_cast<std::size_t>(L.BumpEnd - L.Bump) < Size) {
    char* Slab = static_cast<char*>(::operator new(kSlabSize));
    {
      TShared& Sh = Shared();
      const std::lock_guard<std::mutex> Guard(Sh.SlabLock);
      try {
        Sh.Slabs.push_back(Slab);
      } catch (...) {
        ::operator delete(Slab);
        throw;
      }
    }
    L.Bump = Slab;
    L.BumpEnd = Slab + kSlabSize;
  }
  void* Block = L.Bump;
  L.Bump += Size;
  return Block;
}

// The path of a thread whose cache is already gone (its thread-local objects are being
// destroyed): every call goes to the shared lists under their lock.
void* AllocateShared(std::size_t Class) {
  TSharedClass& S = Shared().Classes[Class];
  {
    const std::lock_guard<std::mutex> Guard(S.Lock);
    if (!S.Loose && S.Batches) {
      S.Loose = S.Batches;
      S.Batches = S.Batches->NextBatch;
      S.LooseCount = kBatch;
    }
    if (S.Loose) {
      TBlock* Block = S.Loose;
      S.Loose = Block->Next;
      --S.LooseCount;
      return Block;
    }
  }
  // Any suitably sized block can join the pool later, so the global allocator will do.
  return ::operator new(BlockSizeOf(Class));
}

}  // namespace

void* TEventPool::Allocate(std::size_t Size) {
  if (Size > kMaxBlockSize) return ::operator new(Size);
  const std::size_t Class = ClassOf(Size);
  if (tCacheGone) return AllocateShared(Class);
  TLocalClass& L = Local().Classes[Class];
  if (!L.Head) Refill(L, Class);
  if (TBlock* Block = L.Head) {
    L.Head = Block->Next;
    --L.Count;
    return Block;
  }
  return Carve(L, Class);
}

void TEventPool::Free(void* Block, std::size_t Size) noexcept {
  if (!Block) return;
  if (Size > kMaxBlockSize) {
    ::operator delete(Block);
    return;
  }
  const std::size_t Class = ClassOf(Size);
  TBlock* Freed = static_cast<TBlock*>(Block);
  if (tCacheGone) {
    TSharedClass& S = Shared().Classes[Class];
    const std::lock_guard<std::mutex> Guard(S.Lock);
    S.PushLoose(Freed);
    return;
  }
  TLocalClass& L = Local().Classes[Class];
  Freed->Next = L.Head;
  L.Head = Freed;
  if (++L.Count >= kBatch) {
    if (L.Spare) Shared().Classes[Class].PushBatch(L.Spare);
    L.Spare = L.Head;
    L.Head = nullptr;
    L.Count = 0;
  }
}

#endif

}  // namespace zv
