// The sandbox of a player host process, applied by the host to itself: the first stage
// before the player library loads (its constructors are player code), the second, tighter
// one before the first GetAction. Linux only. What a machine cannot apply is not skipped
// silently: each step that fails adds one Russian sentence to Gaps, and the host goes on
// with the rest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::host {

struct TSandboxPlan {
  // The folder of the player library: the one place besides the system's library folders
  // that may be read.
  std::string LibraryFolder;
  // Further folders that may be read (an interpreter's library folders).
  std::vector<std::string> ReadFolders;
  // Address space limit in MiB; 0 applies none.
  int32_t MemoryMb = 0;
  // The most bytes a file written through the inherited output descriptors may hold.
  uint32_t OutputLimit = 0;
};

// Everything before loading: no new privileges, an empty environment, rlimits (address
// space, no core dumps, output size), no network (a user and network namespace of its
// own), Landlock (reads of LibraryFolder, ReadFolders and the system's library folders only, no
// writes anywhere, no TCP, no signals out) and the loading stage of the seccomp allow-list (read-
// only opens, mappings, threads; whatever else fails with EPERM). The process must still
// be single-threaded.
void ApplyBeforeLoad(const TSandboxPlan& Plan, std::vector<std::string>& Gaps);

// The call stage of the seccomp allow-list, for every thread of the process: memory,
// futex, clocks, sleeping, threads, writes to the output, exit. No file is opened after it.
void ApplyForCalls(std::vector<std::string>& Gaps);

}  // namespace zv::host
