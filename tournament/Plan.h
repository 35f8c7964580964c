// A tournament planned for engines that others run: DIR/jobs.txt holds one complete
// command a line (for GNU parallel or any runner that reads lines), and
// DIR/tournament.sbatch a Slurm array job that runs line i as task i.
#pragma once

#include <string>
#include <vector>

namespace zv {

// Word as one word of a POSIX shell command line: left as it is when it holds only
// characters no shell treats specially, otherwise in single quotes (a single quote inside
// as '\''). Words holding a line break or a NUL byte cannot stand on one line of
// jobs.txt and are refused by JobLine instead.
std::string ShellQuote(const std::string& Word);

// The command line of Argv, each word quoted as ShellQuote does. Raises Exception
// "Путь или параметр \"%s\" содержит перевод строки: ..." for a word with a CR, LF or NUL.
std::string JobLine(const std::vector<std::string>& Argv);

// The Slurm array script for Lines lines of JobsFile (an absolute path), at most
// Parallel tasks at once; its tasks' output goes to LogFolder when that path needs no
// quoting in an #SBATCH line, else to Slurm's default file.
std::string SbatchScript(const std::string& JobsFile, size_t Lines, int Parallel,
                         const std::string& LogFolder);

}  // namespace zv
