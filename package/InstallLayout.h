// Where an installed program and a program in its build folder keep their files: the
// sample players, the player kit, and whether the settings and game.log belong in the
// user's own folders. Qt-free, so the headless runner and the window decide alike.
#pragma once

#include <filesystem>

namespace zv {

// The folder of the running executable (symbolic links resolved); empty when the
// system cannot say.
std::filesystem::path ExecutableFolder();

// The folder the program is installed to: the binary folder under the install prefix
// that the build was configured with (for example /usr/bin).
std::filesystem::path InstalledProgramFolder();

// Whether Folder is the folder the program is installed to (the binary folder under the
// install prefix that the build was configured with). An installed program keeps its
// settings and game.log in the user's configuration and data folders, whether or not it
// could write its own folder (as root it can).
bool IsInstalledProgramFolder(const std::filesystem::path& Folder);

// The folder of the sample players (and the player host) for a program in ProgramFolder:
// <prefix>/lib/zuviran when ProgramFolder is <prefix>/bin and that folder exists (an
// installed program, or a package unpacked anywhere), else ProgramFolder itself (a build
// folder, where the samples land beside the programs).
std::filesystem::path SamplePlayersFolder(const std::filesystem::path& ProgramFolder);

// The folder holding ZuviranPlayerConfig.cmake that belongs to a program in
// ProgramFolder: <prefix>/share/cmake/ZuviranPlayer when the kit is installed beside the
// program, the build folder's kit when the program runs from a build folder; empty when
// neither exists (then find_package looks in the usual places).
std::filesystem::path PlayerKitFolder(const std::filesystem::path& ProgramFolder);

// The kit's pure-Python zuviran module (zuviran.py) that belongs to a program in
// ProgramFolder: <prefix>/lib/python3/dist-packages/zuviran.py when the kit is installed
// beside the program, the build folder's kit/zuviran.py when the program runs from
// a build folder; empty when neither exists (then python3 looks on its own path).
std::filesystem::path PythonKitModule(const std::filesystem::path& ProgramFolder);

}  // namespace zv
