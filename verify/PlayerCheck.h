// Vetting a player file before a tournament: a shared library for this machine, both
// exports present (read from its symbol table, without loading it here), it loads in the
// sandbox, a short game against walker in every seat without a failed call, and the same
// game twice alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/PlayerOptions.h"

namespace zv {

enum class TCheck { Library, Exports, Loads, Games, Repeat };
inline constexpr int kCheckCount = 5;
// The column titles of the checks: "Библиотека", "Функции", "Загрузка", "Партии", "Повтор".
const char* CheckTitle(TCheck Check);

struct TCheckResult {
  bool Ran = false;  // false: skipped because an earlier check failed
  bool Passed = false;
  std::string Note;  // why it failed, a Russian sentence without its final point
};

struct TFileCheck {
  std::string File;
  std::array<TCheckResult, kCheckCount> Results;
  bool Passed() const;
  const TCheckResult& operator[](TCheck c) const { return Results[static_cast<size_t>(c)]; }
  TCheckResult& operator[](TCheck c) { return Results[static_cast<size_t>(c)]; }
};

struct TCheckSettings {
  std::string Walker;  // the opponent's library
  int32_t Size = 15;
  int32_t Ants = 10;
  int32_t Turns = 100;
  TPlayerOptions Options;
};

// Runs the checks on File in order; the library, export and load checks each need the one
// before, the games and the repeat need the load. Raises EStartFailed when the machine
// lets no host start (a process limit), which says nothing about the player.
TFileCheck CheckPlayer(const std::string& File, const TCheckSettings& Settings);

// The checks a player file must pass to play at all, the library, its exports and its
// load in the sandbox with Options (which calls its GetName): empty when they pass, else
// the first that failed and why ("Функции: не найдена функция GetAction").
std::string LoadingProblem(const std::string& File, const TPlayerOptions& Options);

// The first two checks alone, from the file's ELF header and dynamic symbol table: an
// empty Note when they pass. Exposed for the tests.
TCheckResult CheckLibraryFile(const std::string& File);
TCheckResult CheckExports(const std::string& File);

}  // namespace zv
