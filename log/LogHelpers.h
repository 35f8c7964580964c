// What the log's loader (log/LogLoad.cpp) and its saver (log/LogSave.cpp) share beside
// the container (log/Log.cpp): the file they hold and the helper threads they may start.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace zv::log_helpers {

struct TFileCloser {
  void operator()(std::FILE* File) const noexcept { std::fclose(File); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

// Raises what a thread that cannot be started raises, while the test seam
// (TLog::FailHelperThreadsForTest) asks for it.
void CheckHelpersMayStart();

// The helper threads a load or a save uses at most.
size_t MaxHelpers();

}  // namespace zv::log_helpers
