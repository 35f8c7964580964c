#include "log/PageRun.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace zv {

void* MapRun(std::size_t Bytes, bool Fill) {
  // Twice the size, so that an aligned run lies inside; the rest is given back at once.
  void* Mapped = ::mmap(nullptr, 2 * Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
  if (Mapped == MAP_FAILED) throw std::bad_alloc();
  const auto Start = reinterpret_cast<std::uintptr_t>(Mapped);
  const std::uintptr_t Aligned = (Start + Bytes - 1) & ~(Bytes - 1);
  if (Aligned > Start) ::munmap(Mapped, Aligned - Start);
  const std::uintptr_t Tail = Start + 2 * Bytes - (Aligned + Bytes);
  if (Tail > 0) ::munmap(reinterpret_cast<void*>(Aligned + Bytes), Tail);
  auto* Run = reinterpret_cast<void*>(Aligned);
  if (Fill) {
#ifdef MADV_HUGEPAGE
    if (Bytes % kHugePageSize == 0) ::madvise(Run, Bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    // Its pages are made present in one call instead of one fault each. Where the kernel
    // does not know this, the faults stay.
    ::madvise(Run, Bytes, MADV_POPULATE_WRITE);
#endif
  }
  return Run;
}

void ReleasePages(void* Begin, void* End) noexcept {
  const auto Page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t First = (reinterpret_cast<std::uintptr_t>(Begin) + Page - 1) & ~(Page - 1);
  const std::uintptr_t Last = reinterpret_cast<std::uintptr_t>(End) & ~(Page - 1);
  if (Last > First) ::madvise(reinterpret_cast<void*>(First), Last - First, MADV_DONTNEED);
}

void UnmapRun(void* Start, std::size_t Bytes) noexcept {
  ::munmap(Start, Bytes);
}

}  // namespace zv
