/*
 * Writes the steps to a job file, has a Python script carry them out in a child process, and reads
 * the outcome back from a results file and the captured stderr. The exit code sorts a run into
 * skipped (77), complete (0) or failed (anything else). The two helpers give callers a page's
 * address for their steps and the JSON embedded in its HTML.
 */
#include "web/BrowserSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace zv {

TBrowserRun RunBrowser(const nlohmann::json& Steps, const std::filesystem::path& Dir) {
  TBrowserRun Run;
  // Debian's own interpreter: python3-selenium is installed for it, not for others on PATH.
  const std::string Python = "/usr/bin/python3";
  if (!std::filesystem::exists(Python)) {
    Run.Skipped = true;
    Run.Message = "no browser test here: /usr/bin/python3 is missing";
    return Run;
  }
  const std::string Script = std::string(std::getenv("ZUVIRAN_SOURCE")) + "/tests/web/browser.py";
  const auto Job = Dir / "browser-job.json", Results = Dir / "browser-results.json",
             Log = Dir / "browser-stderr.txt";
  std::ofstream(Job) << nlohmann::json{{"steps", Steps}}.dump();
  // Results left in Dir by an earlier run would otherwise pass for this run's if the script ended
  // before writing any.
  std::filesystem::remove(Results);
  const std::string Command = Python + " '" + Script + "' '" + Job.string() + "' '" +
                              Results.string() + "' 2>'" + Log.string() + "'";
  const int Status = std::system(Command.c_str());
  // Without a normal exit Code is -1, which matches neither 77 nor 0 and so counts as a failure.
  const int Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  std::string Stderr;
  if (FILE* File = std::fopen(Log.c_str(), "rb")) {
    char Buffer[4096];
    for (size_t n; (n = std::fread(Buffer, 1, sizeof Buffer, File)) > 0;) Stderr.append(Buffer, n);
    std::fclose(File);
  }
  if (Code == 77) {
    Run.Skipped = true;
    Run.Message = "no browser test here: " + Stderr;
    return Run;
  }
  Run.Ok = Code == 0;
  Run.Message = "browser.py exit code " + std::to_string(Code) + ": " + Stderr;
  // Results of a failed run are still loaded when the file exists; exit code 0 without the file is
  // a failure.
  std::ifstream In(Results);
  if (In)
    Run.Results = nlohmann::json::parse(In)["results"];
  else
    Run.Ok = false;
  return Run;
}

std::string FileUrl(const std::string& Path) {
  return "file://" + std::filesystem::absolute(Path).string();
}

nlohmann::json PageMeta(const std::string& Html) {
  const std::string Open = "<script type=\"application/json\" id=\"zv-meta\">";
  const size_t From = Html.find(Open);
  if (From == std::string::npos) return {};
  const size_t Begin = From + Open.size();
  return nlohmann::json::parse(Html.substr(Begin, Html.find("</script>", Begin) - Begin));
}

}  // namespace zv
