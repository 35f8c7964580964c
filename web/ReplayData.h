// TReplayData: a saved game in the compact form the replay page reads. The encoder runs the
// log through a world mirror, exactly as the world view does, and keeps, per complete turn,
// what the view's picture of that turn differs by from the one before: the ants' steps and
// smell marks, the shown contents of the cells that changed (each cell as one byte that the
// page draws as the view draws it) and, for the debug picture, the cells whose fresh drawing
// differs from the picture kept between redraws. The bytes are gzip-compressed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Point.h"

namespace zv {

class TLog;
class TGameState;
class TMapCell;

struct TReplayData {
  // The map's side and the number of complete turns (the page's last turn).
  int32_t Size = 0;
  int32_t Turns = 0;
  // True when the log ends its last turn with the end-of-game event.
  bool Finished = false;
  // The hills of the log, and those of them a game can have (the first kMaxHills) as the
  // view shows them: display names and positions.
  int32_t HillCount = 0;
  struct THill {
    std::string Name;
    TPoint Position;
  };
  std::vector<THill> Hills;
  // The standings of those hills at the last complete turn, best first; equal food shares
  // the place of the first (as zuviran-cli score orders them).
  struct TStanding {
    int32_t Place;
    int32_t Hill;
    std::string Name;
    int32_t Food;
  };
  std::vector<TStanding> Standings;
  // The strength of a fresh smell mark.
  int32_t SmellStrength = 0;
  // The per-turn form (see ReplayData.cpp for its layout), gzip-compressed.
  std::string Compressed;
  // Its size before compression.
  size_t RawSize = 0;
};

// A cell's picture as one byte: bits 0-2 the food grey (0 none, 1..4, 5 for five or more),
// or, when an ant is shown, bits 3-5 its hill index plus 1, bit 6 set when it carries food
// and bit 7 when it is stunned. Equal bytes give equal pixels in the content square.
uint8_t CellCode(const TMapCell& Cell);

// Encodes the complete turns of Log (up to its end-of-game event). Raises Exception
// "В логе нет карты: рисовать нечего." for a log without a map, the errors of zlib as
// Exception.
// AtEnd, when given, is called with the mirrored world at the last complete turn (the
// world the page's layout is computed from).
TReplayData EncodeReplay(const TLog& Log, const std::function<void(const TGameState&)>& AtEnd = {});

// Compresses Bytes as one gzip member at the given level (1..9).
std::string GzipCompress(const std::string& Bytes, int Level = 9);

}  // namespace zv
