// The header of a log's sidecar, "<log>.meta" (sim/MetaFormat.h): its first line, a JSON
// object with the game's options ({"format": 1, "players": [{"file", "name"}], "size",
// "ants", "turns", "map"}), read tolerantly for a rerun: fields that are missing or of
// another type are left unset, a later format is read as far as its fields are known,
// and unknown fields and the lines after the header (failures, notes, later kinds) are
// skipped, so a sidecar the full reader would refuse still gives its game's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/GameMeta.h"

namespace zv {

struct TMetaHeader {
  int32_t Format = 0;
  std::vector<TMetaPlayer> Players;
  std::optional<int32_t> Size, Ants, Turns;
  std::string Map;
};

// The sidecar's file name for the log LogPath: the one TGameMeta::FoundFor finds, else
// TGameMeta::PathFor.
std::string MetaPathFor(const std::string& LogPath);

// The header of the sidecar beside LogPath; none when there is no sidecar. A sidecar
// that cannot be read (Warning then holds the reason) or whose first line is not such an
// object gives none too, with Warning set to a Russian sentence saying so (empty
// otherwise).
std::optional<TMetaHeader> ReadMetaHeader(const std::string& LogPath, std::string& Warning);

// The header of a sidecar's text (its first line); raises Exception for a first line
// that is not a JSON object with a "format" number.
TMetaHeader ParseMetaHeader(const std::string& Text);

}  // namespace zv
