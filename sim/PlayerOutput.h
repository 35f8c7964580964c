// What the players of a game printed, kept beside its log in PlayerOutputFile(prefix,
// hill): at most kPlayerOutputCap bytes a file, the rest cut and said to be cut; a player
// that printed nothing leaves no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/PlayerOptions.h"

namespace zv {

// The most a player's output file keeps.
inline constexpr std::size_t kPlayerOutputCap = std::size_t{1} << 20;
// The last line of an output file that reached kPlayerOutputCap.
inline constexpr std::string_view kOutputCutNote =
    "\n[вывод обрезан: сохранён только первый 1 МиБ, остальное отброшено]\n";

// After a game whose players' output went to PlayerOutputFile(Prefix, hill), hills 0 ..
// Hills - 1, once nothing writes them any more: removes every one of them that is empty
// and ends every one that reached kPlayerOutputCap with kOutputCutNote, unless it ends so
// already. Files that cannot be changed are left as they are.
void FinishPlayerOutputs(const std::string& Prefix, int32_t Hills);

}  // namespace zv
