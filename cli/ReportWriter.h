// The web report of a tournament's folder, written for the report command and for the
// tournament's --html and --report.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace zv {

// Writes Dir/index.html and a replay page per game in Dir/html/ (cell size CellSize, 2 to
// 32) and names them on Out; 0 when every game got its page, 1 when one did not or the
// report failed (the reason on Err), 2 for a bad cell size or a page that is one of the
// folder's own files under another name (OutputFilesProblem). In a build without the web
// pages it says so and returns 1.
int WriteReportOf(const std::string& Dir, int32_t CellSize, std::ostream& Out, std::ostream& Err);

}  // namespace zv
