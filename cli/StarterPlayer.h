// The starter player that "zuviran-cli new-player" writes: a source file that plays a
// sensible forager and a README with the commands to build and play it; in C or C++ with
// a CMakeLists.txt that builds it with the player kit, in Python as one NAME.py, in Rust
// as a Cargo crate without dependencies (Cargo.toml, src/lib.rs) that builds a cdylib.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/NewFolder.h"

namespace zv {

enum class TStarterLanguage { C, Cxx, Python, Rust };

// How a starter is built and played: the shell command that builds it in its folder
// (empty for Python, which needs none) and the player file it gives, from that folder.
struct TStarterUse {
  std::string Build;
  std::string PlayerFile;
};
TStarterUse StarterUse(const std::string& Name, TStarterLanguage Language);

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

// The files of the starter player Name (IsValidPlayerName must hold), names relative to
// the player's folder (src/lib.rs for Rust). The CMakeLists.txt
// looks for the kit in KitFolder first when one is given, else in the usual places;
// CliCommand is how the README starts zuviran-cli (a shell word, already quoted).
std::vector<TStarterFile> MakeStarterPlayer(const std::string& Name, TStarterLanguage Language,
                                            const std::filesystem::path& KitFolder,
                                            const std::string& CliCommand);

}  // namespace zv
