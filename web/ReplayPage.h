// The replay page: one self-contained HTML file that shows a saved game in a browser, with
// no network and no file beside it. The page holds the game in the compact form of
// TReplayData and the layout of the world view's picture (margins, label boxes, cell size,
// colours), and draws the picture render draws, pixel for pixel but for the glyphs of the
// labels' text.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

class TLog;

// The page of Log at the given cell size (2 to 32). StoppedBy, when not empty, is the error
// that stopped the game (its sidecar's "stop"): the page says so, and marks its last turn
// stopped. Needs a QGuiApplication (the layout is the world view's, measured with its
// font). Raises Exception "В логе нет карты: рисовать нечего." for a log without a map.
std::string MakeReplayPage(const TLog& Log, int32_t CellSize = 8,
                           const std::string& StoppedBy = {});

}  // namespace zv
