// Runs steps in headless Chromium through tests/web/browser.py and reads the pages' data.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace zv {

struct TBrowserRun {
  bool Skipped = false;  // no browser could start here; Message says why
  bool Ok = false;       // every step ran
  std::string Message;
  nlohmann::json Results;  // one entry per step
};

// Runs Steps (see browser.py) with Debian's python3 and its selenium; job and results files
// go to Dir.
TBrowserRun RunBrowser(const nlohmann::json& Steps, const std::filesystem::path& Dir);

// "file://" and the absolute path.
std::string FileUrl(const std::string& Path);

// The layout data a replay page holds.
nlohmann::json PageMeta(const std::string& Html);

}  // namespace zv
