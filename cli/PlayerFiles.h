// The player files named on zuviran-cli's command line, found alike by every command
// (play, verify, check and its --walker, tournament): a bare name such as "forager" (no
// folder, no suffix) names a sample player, installed or built beside the program;
// anything with a folder or a suffix ("./forager", "my.so", "x.py") is a path.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zv {

// The file to load for the player Name given on the command line. A name with a folder
// or a suffix is a path, returned absolute (so that a log's sidecar names a file any
// folder finds); a bare name is looked up as Name.so (Name.dll on Windows) among the
// sample players of SampleFolder. A bare name that is no sample is returned as it is, so
// that the loader's own message names what the user typed.
std::string ResolvePlayerFile(const std::string& Name, const std::filesystem::path& SampleFolder);

// What to say when InProcess asks to load Players (as named on the command line) into
// this process and one of them is a Python player, which runs in its host only; empty
// otherwise. The commands refuse such a call as bad input.
std::string InProcessPythonProblem(const std::vector<std::string>& Players, bool InProcess);

// The same, with the sample players of the running program (SamplePlayersFolder of
// the executable's folder).
std::string ResolvePlayerFile(const std::string& Name);

}  // namespace zv
