// Memory taken from the system in one piece for storage that fills from front to back
// and goes back as a whole when its last user is done: the event pool's slabs and the
// log's blocks of event slots. A game appends tens of millions of bytes of these, and
// making memory present a 4 KiB page at a time (a fault and a cleared page each) costs
// more than the appends themselves; a run the size of a huge page is made present as one.
#pragma once

#include <cstddef>
#include <memory>

namespace zv {

// The size of the processor's huge pages where the system offers them (x86-64: 2 MiB).
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Bytes (a power of two, at least a page) of zeroed memory aligned to Bytes, mapped on its
// own so that UnmapRun gives it back at once. Fill: the caller is about to fill all of
// it, so it is made present now, in huge pages where the system has them and the run is
// one or more of them. Raises std::bad_alloc when the system refuses.
void* MapRun(std::size_t Bytes, bool Fill);

// Gives back a run from MapRun with its Bytes.
void UnmapRun(void* Start, std::size_t Bytes) noexcept;

// Gives the pages that lie wholly inside Begin .. End of a run back to the system, for a
// part of it that will not be used; they read as zeros if touched again.
void ReleasePages(void* Begin, void* End) noexcept;

// Owns a run of memory from MapRun.
struct TRunUnmap {
  std::size_t Bytes = 0;
  void operator()(void* Start) const noexcept { UnmapRun(Start, Bytes); }
};
using TPageRun = std::unique_ptr<void, TRunUnmap>;

}  // namespace zv
