// The SHA-256 of a file (Nettle's implementation), by which a tournament knows that a
// player file is still the one it began with.
#pragma once

#include <functional>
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

// The SHA-256 of the bytes read from the open descriptor Fd (from its current offset to
// the end), as Sha256OfFile gives it; Path names the file in the message of the same
// EInOutError.
std::string Sha256OfDescriptor(int Fd, const std::string& Path);

// Calls Load (which loads the file at Path, as a player host does) while the file is held
// open, and returns the SHA-256 of what was loaded: the bytes read through that descriptor,
// checked after the load to be still the file at Path, unchanged (same device, inode, size
// and modification time). A file that cannot be opened is left to Load to refuse in its
// own words (EInOutError as Sha256OfFile if it does not). Raises Exception
// "Файл игрока \"%s\" изменился во время загрузки." when it was replaced or written
// meanwhile; Load's own errors pass through. For a Python player, Sha256OfPlayer after the
// load.
std::string Sha256OfLoaded(const std::string& Path, const std::function<void()>& Load);

// The SHA-256 of Bytes, as Sha256OfFile gives it.
std::string Sha256Of(const std::string& Bytes);

}  // namespace zv
