// The SHA-256 of a file (Nettle's implementation), by which a tournament knows that a
// player file is still the one it began with.
#pragma once

#include <string>

namespace zv {

// The SHA-256 of the file's bytes as 64 lower-case hex digits. Raises EInOutError
// "Не удалось прочитать файл \"%s\": %s" when the file cannot be read.
std::string Sha256OfFile(const std::string& Path);

// The SHA-256 by which a tournament knows a player file: Sha256OfFile for a library; for
// a Python player (IsPythonPlayer) the SHA-256 of the names and hashes of every .py file
// of its folder, in the order of their names, since the player may import any of them.
// Raises EInOutError as Sha256OfFile does.
std::string Sha256OfPlayer(const std::string& Path);

// The SHA-256 of Bytes, as Sha256OfFile gives it.
std::string Sha256Of(const std::string& Bytes);

}  // namespace zv
