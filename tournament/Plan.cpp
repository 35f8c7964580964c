/*
 * Builds the texts of a plan as strings and writes no file itself. JobLine quotes each word and
 * joins them with spaces, so that one game is one line; the script picks its line by number and
 * evals it. The quoting and the refusal of line breaks are what let that eval see the original
 * words again.
 */
#include "tournament/Plan.h"

#include "base/Format.h"
#include "base/ZuviranException.h"

namespace zv {

namespace {

bool IsPlain(const std::string& Word) {
  // An empty word has to be quoted: left bare it would vanish from the command line and shift the
  // arguments after it.
  if (Word.empty()) return false;
  for (const char c : Word) {
    const bool Ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.' || c == '/' || c == ':' || c == '=' ||
                    c == '+' || c == ',' || c == '@';
    if (!Ok) return false;
  }
  return true;
}

}  // namespace

std::string ShellQuote(const std::string& Word) {
  if (IsPlain(Word)) return Word;
  std::string Quoted = "'";
  for (const char c : Word) {
    // Nothing can be escaped inside single quotes, so they are closed, an escaped quote is added
    // and they are opened again: it's becomes 'it'\''s'.
    if (c == '\'')
      Quoted += "'\\''";
    else
      Quoted += c;
  }
  return Quoted + "'";
}

std::string JobLine(const std::vector<std::string>& Argv) {
  std::string Line;
  for (const std::string& Word : Argv) {
    // The explicit length 3 keeps the NUL in the set; built from the literal alone, the string
    // would end before it.
    if (Word.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
      throw Exception(
          Format("Путь или параметр \"%s\" содержит перевод строки: такую партию не записать одной "
                 "строкой плана.",
                 Word));
    }
    if (!Line.empty()) Line += ' ';
    Line += ShellQuote(Word);
  }
  return Line;
}

std::string SbatchScript(const std::string& JobsFile, size_t Lines, int Parallel,
                         const std::string& LogFolder) {
  std::string Script =
      "#!/bin/bash\n"
      "# The games of a Zuviran tournament as a Slurm array job: task i plays line i of\n"
      "# jobs.txt. Submit with: sbatch tournament.sbatch; then: zuviran-cli tournament "
      "--collect DIR\n"
      "#SBATCH --job-name=zuviran-tournament\n";
  Script += "#SBATCH --array=1-" + std::to_string(Lines) + "%" + std::to_string(Parallel) + "\n";
  Script += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
  if (IsPlain(LogFolder)) Script += "#SBATCH --output=" + LogFolder + "/slurm-%A_%a.out\n";
  Script += "set -euo pipefail\n";
  Script += "jobs=" + ShellQuote(JobsFile) + "\n";
  Script +=
      "task=\"${SLURM_ARRAY_TASK_ID:?run this script with sbatch, as an array job}\"\n"
      "case \"$task\" in ''|*[!0-9]*) echo \"bad SLURM_ARRAY_TASK_ID: $task\" >&2; exit 2;; "
      "esac\n"
      "line=$(sed -n \"${task}p\" \"$jobs\")\n"
      "if [ -z \"$line\" ]; then echo \"no line $task in $jobs\" >&2; exit 2; fi\n"
      "# The line was written by zuviran-cli with every word quoted for the shell.\n"
      "eval \"exec $line\"\n";
  return Script;
}

}  // namespace zv
