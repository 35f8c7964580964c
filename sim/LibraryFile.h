// What a player library file is, read from its ELF header without loading it: whether
// this program can load it at all (its class, byte order, processor, kind), and why a
// load failed, told once for every place a player is loaded and for the player check.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// Why a file starting with Bytes (its first bytes, the whole ELF header or more) cannot
// be a library for this program: "не библиотека ELF", "библиотека 32-битная, а программа
// 64-битная", "другой порядок байтов", "заголовок ELF обрезан", "библиотека для
// процессора AArch64, а эта машина x86-64", "не разделяемая библиотека (ELF не ET_DYN)";
// empty when the header fits. A phrase without a final point. Always empty where
// libraries are not ELF files (Windows).
std::string LibraryHeaderProblem(std::string_view Bytes);

// The message of a player library File that did not load, LoaderText being the system
// loader's reason (TLibraryLoader::ErrorText, a host's report of it):
// "Не удалось загрузить модуль игрока File.", CR LF, File, ": " and the reason in
// Russian. The reason is the file's own where it has one (missing, unreadable, a folder,
// LibraryHeaderProblem), else the loader's (LoaderErrorText), so that a library for
// another processor is said to be one however the loader put it. For a Python player
// (IsPythonPlayer) the reason is LoaderText, its host's own words.
std::string PlayerLoadFailure(const std::string& File, const std::string& LoaderText);

}  // namespace zv
