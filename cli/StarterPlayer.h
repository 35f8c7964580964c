// The starter player that "zuviran-cli new-player" writes: one source file (C or C++)
// that plays a sensible forager, a CMakeLists.txt that builds it with the player kit, and
// a README with the commands to build and play it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/NewFolder.h"

namespace zv {

enum class TStarterLanguage { C, Cxx };

using TStarterFile = TFolderFile;

// Whether Name may name a player: a Latin letter followed by up to 31 Latin letters,
// digits, hyphens or underscores. Such a name is safe as the library's file name, a
// CMake target, a C string and a word in a shell command, and is used as all four.
bool IsValidPlayerName(const std::string& Name);

// Text as one quoted CMake argument: backslashes, double quotes and dollar signs
// escaped, so no variable or generator is expanded.
std::string CMakeQuoted(const std::string& Text);

// Text with each @KEY@ marker replaced by its value from Values, in one pass, so that
// nothing a value brings in is taken for a marker; an unknown marker stays as it is.
std::string FillMarkers(const std::string& Text, const std::map<std::string, std::string>& Values);

// Text as one word for a POSIX shell: in single quotes, each single quote closed,
// escaped and reopened.
std::string ShellQuoted(const std::string& Text);

// The files of the starter player Name (IsValidPlayerName must hold). The CMakeLists.txt
// looks for the kit in KitFolder first when one is given, else in the usual places;
// CliCommand is how the README starts zuviran-cli (a shell word, already quoted).
std::vector<TStarterFile> MakeStarterPlayer(const std::string& Name, TStarterLanguage Language,
                                            const std::filesystem::path& KitFolder,
                                            const std::string& CliCommand);

}  // namespace zv
