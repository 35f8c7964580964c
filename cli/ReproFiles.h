// The files of a repro: everything one player call got and answered, as a small data
// file (call.json) and a standalone program that loads the player, makes exactly that
// call again and prints what it answers beside what the game got, for a debugger or a
// regression test: for a library repro.c with its CMakeLists.txt, for a Python player
// repro.py for the system's python3 with the kit's zuviran module in pure Python; and a
// README.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/NewFolder.h"
#include "sim/Game.h"

namespace zv {

// Which call, of which game, and by whom.
struct TReproCall {
  std::string LogPath;     // the log, as the user named it
  std::string PlayerFile;  // the player's file, absolute
  std::string PlayerName;  // its hill's name in the log
  int32_t Hill = 0;        // the seat, from 0
  int32_t Turn = 0;        // from 1
  int32_t Ant = 0;         // the ant's index in the log
  TWatchedCall Call;       // what the call got and answered (Call.Made)
};

// The files for Repro. KitFolder (the player kit's CMake package, empty for an installed
// one) is where a library's CMakeLists.txt looks for the header; PythonModule (the kit's
// zuviran.py, empty for the one on python3's path) is what repro.py imports as zuviran.
std::vector<TFolderFile> MakeReproFiles(const TReproCall& Repro,
                                        const std::filesystem::path& KitFolder,
                                        const std::filesystem::path& PythonModule);

// What to type to run the repro Files (made by MakeReproFiles) written to Folder, and to
// run it under the debugger: lines for the terminal, each ending in a line break.
std::string ReproRunHelp(const std::vector<TFolderFile>& Files, const std::string& Folder);

}  // namespace zv
