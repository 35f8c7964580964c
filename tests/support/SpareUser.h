// A user id that owns no process, for tests that run a program under a limit on its
// user's processes and threads (RLIMIT_NPROC counts all of that user's, so the user must
// have none of its own). Switching to it needs root (TRunOptions::Uid).
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace zv::test {

// Whether a process whose real user id is Uid runs.
inline bool UserHasProcesses(uid_t Uid) {
  DIR* Proc = opendir("/proc");
  if (Proc == nullptr) return true;
  bool Found = false;
  while (dirent* Entry = readdir(Proc)) {
    if (Entry->d_name[0] < '0' || Entry->d_name[0] > '9') continue;
    std::ifstream Status(std::string("/proc/") + Entry->d_name + "/status");
    std::string Line;
    while (std::getline(Status, Line)) {
      if (Line.rfind("Uid:", 0) != 0) continue;
      if (std::stoul(Line.substr(4)) == Uid) Found = true;
      break;
    }
    if (Found) break;
  }
  closedir(Proc);
  return Found;
}

// A user id that owns no process, a new one at each call, from a range of this test
// process's own, so that tests running at the same time (other build trees) do not
// share one.
inline int SpareUid() {
  static uid_t Next = 54321 + static_cast<uid_t>(getpid() % 4096) * 64;
  while (UserHasProcesses(Next)) ++Next;
  return static_cast<int>(Next++);
}

}  // namespace zv::test
