// The format of a game's sidecar, <log>.meta: what the log cannot hold, as JSON Lines.
// The names of its fields and kinds and its format number are declared here once, for
// the writer (sim/GameMeta.cpp, sim/NoteLineWriter.h) and every reader (meta/, verify/),
// so that they cannot drift apart.
//
// The first line names the game ({"format": 1, "players": [{"file", "name"}...], "size",
// "ants", "turns", "map"}); every further line is one object with a "kind": "fault" for
// each failed player call ({"kind": "fault", "turn", "hill", "ant", "cause", "detail"}),
// "note" for each player's note on a move ({"kind": "note", "turn", "hill", "ant", "x",
// "y", "dx", "dy", "mark", "colour", "text"}, sim/PlayerNote.h), "stop" for the error that
// stopped the game ({"kind": "stop", "turn", "error"}: the turn being played, from 1), and
// whatever kinds later versions add. Readers skip the kinds they do not know.
#pragma once

namespace zv {

// The names of the sidecar's fields and kinds.
namespace meta_keys {
inline constexpr const char* kFormat = "format";
inline constexpr const char* kPlayers = "players";
inline constexpr const char* kFile = "file";
inline constexpr const char* kName = "name";
inline constexpr const char* kSize = "size";
inline constexpr const char* kAnts = "ants";
inline constexpr const char* kTurns = "turns";
inline constexpr const char* kMap = "map";
inline constexpr const char* kKind = "kind";
inline constexpr const char* kFault = "fault";
inline constexpr const char* kTurn = "turn";
inline constexpr const char* kHill = "hill";
inline constexpr const char* kAnt = "ant";
inline constexpr const char* kCause = "cause";
inline constexpr const char* kDetail = "detail";
inline constexpr const char* kStop = "stop";
inline constexpr const char* kError = "error";
}  // namespace meta_keys

// The kind and the fields of a note line beyond those above.
namespace note_keys {
inline constexpr const char* kNote = "note";
inline constexpr const char* kX = "x";
inline constexpr const char* kY = "y";
inline constexpr const char* kDx = "dx";
inline constexpr const char* kDy = "dy";
inline constexpr const char* kMark = "mark";
inline constexpr const char* kColour = "colour";
inline constexpr const char* kText = "text";
}  // namespace note_keys

// The format number of the first line.
inline constexpr int kGameMetaFormat = 1;
// The map of a game whose food the fractal initializer placed.
inline constexpr const char* kFractalMap = "fractal";

}  // namespace zv
