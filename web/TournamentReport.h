// The tournament report: DIR/index.html, one page over a tournament's folder (its
// standings.json, results/<id>.json and logs/<id>.log.gz) with the standings table sortable
// by each column, each player's seats and wins per seat, the ratings' uncertainty drawn as
// bars, and every game with its players, places and a link to its replay page, written
// beside it as DIR/html/<id>.html.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace zv {

struct TReportSummary {
  int32_t Games = 0;  // games listed (a result file each)
  int32_t Pages = 0;  // replay pages written
};

// Writes the report of the tournament in Dir. A game whose log is missing or does not
// load is listed without a link, and its reason goes to Err. Needs a QGuiApplication (the
// replay pages' layout). Raises Exception when Dir holds no readable standings.json
// ("В папке \"%s\" нет итогов турнира (standings.json): %s") or a result file is not
// valid JSON ("Файл \"%s\" повреждён: %s"), or a file cannot be written.
TReportSummary WriteTournamentReport(const std::string& Dir, std::ostream& Err,
                                     int32_t CellSize = 8);

// Text for HTML content or a quoted attribute: & < > " ' as character references.
std::string HtmlEscape(const std::string& Text);

}  // namespace zv
