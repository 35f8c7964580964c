// Notes from players: what a player says about one ant's move (a short text, a marked
// cell, a colour), as the engine checks it and the sidecar keeps it. A note changes
// nothing in the game; it is read by the window, the renderer and the player's author.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ZuviranPlayer.h"
#include "base/Utf8.h"

namespace zv {

// One note as the sidecar holds it: a line of kind "note" (sim/MetaFormat.h).
struct TNote {
  int32_t Turn = 0;  // the turn being played, counted from 1
  int32_t Hill = 0;  // the ant's hill, from 0
  int32_t Ant = 0;   // the ant's index in the log
  int32_t X = 0;     // the ant's cell when it was asked
  int32_t Y = 0;
  bool Mark = false;  // a mark on the cell (X + Dx, Y + Dy), which lies within the map
  int32_t Dx = 0;
  int32_t Dy = 0;
  int32_t Colour = ZV_NOTE_COLONY;  // a ZV_NOTE_ colour
  // The text, valid UTF-8, held in place: a game may keep millions of notes.
  std::string_view Text() const { return {TextBytes, TextSize}; }
  // Sets the text, cut by CutUtf8 to ZV_NOTE_TEXT_MAX bytes.
  void SetText(std::string_view Value);
  uint8_t TextSize = 0;
  char TextBytes[ZV_NOTE_TEXT_MAX] = {};
  bool operator==(const TNote&) const = default;
};

// What a player's record comes to once checked: its text (a view into the record, cut
// to ZV_NOTE_TEXT_MAX bytes) and whether its mark stays.
struct TCheckedNote {
  std::string_view Text;
  bool Mark = false;
  // The record says something.
  bool Said() const { return Mark || !Text.empty(); }
};

// Checks a player's record for an ant standing at (X, Y) on a map of side MapSize as
// CheckNote does: Checked receives the text and the mark; false with Error set to the
// reason for a bad record.
bool CheckNoteRecord(const TAntNote& Record, int32_t X, int32_t Y, int32_t MapSize,
                     TCheckedNote& Checked, std::string& Error);

// The length of the record's text: up to its first zero, or the whole field. (A caller
// that knows a text of this length and these bytes to be valid, having checked it
// before, may skip CheckNoteRecord's look at the text; the rest is NoteMarkStays and
// the colour.)
size_t NoteTextLength(const TAntNote& Record);

// Whether the record's mark stays: it has one, and it lies within the map.
inline bool NoteMarkStays(const TAntNote& Record, int32_t X, int32_t Y, int32_t MapSize) {
  if (Record.Mark == 0) return false;
  const int64_t MarkX = int64_t{X} + Record.Dx, MarkY = int64_t{Y} + Record.Dy;
  return MarkX >= 0 && MarkX < MapSize && MarkY >= 0 && MarkY < MapSize;
}

// Fills Note's place, text and mark from a player's record for an ant standing at (X, Y)
// on a map of side MapSize: the text up to its first zero (or the whole field) cut to
// ZV_NOTE_TEXT_MAX bytes, a mark off the map dropped. True when the record says
// something (a text or a mark that stays). A bad record (a colour that is not a ZV_NOTE_
// colour, a text that is not UTF-8) sets Error to the reason, in Russian, and returns
// false. Turn, Hill and Ant are left to the caller.
bool CheckNote(const TAntNote& Record, int32_t X, int32_t Y, int32_t MapSize, TNote& Note,
               std::string& Error);

}  // namespace zv
