/*
 * Builds the HTML report of a tournament folder from standings.json, the files in results and the
 * logs. Each result becomes a table row, and a log that can be read also becomes a replay page in
 * html. The player tables come from the standings alone, and index.html is written last, when the
 * links to the pages are known. A bad log costs only its own page and a line in Err, while an
 * unreadable standings or result file ends the run with an exception before index.html is written.
 * Optional JSON fields are read with defaults, and text from the files is escaped as the cells are
 * built.
 */
#include "web/TournamentReport.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <vector>

#include "base/AtomicFile.h"
#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "log/Log.h"
#include "meta/FailureJson.h"
#include "web/PageText.h"
#include "web/ReplayPage.h"
#include "web/WebTemplates.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

// The whole file must be one JSON value: an empty file or text after the value counts as damaged.
// Both failures are raised as Exception with the path in the message.
nlohmann::json ReadJson(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    throw Exception(
        Format("Не удалось открыть файл \"%s\": %s", Path.string(), SystemErrorText(errno)));
  try {
    return nlohmann::json::parse(In);
  } catch (const nlohmann::json::exception& e) {
    throw Exception(Format("Файл \"%s\" повреждён: %s", Path.string(), ErrorText(e)));
  }
}

// A value of a JSON object, or Default when it is missing or of another type.
template <typename TValue>
TValue Field(const nlohmann::json& Object, const char* Name, TValue Default) {
  // Lets callers pass an element of an array without checking its kind first.
  if (!Object.is_object()) return Default;
  const auto It = Object.find(Name);
  if (It == Object.end()) return Default;
  try {
    // Numbers convert between kinds, so 3.7 read as an int gives 3, while a string read as a
    // number throws and gives Default. When TValue is json itself nothing is converted, and a
    // value of any JSON type comes back as it is.
    return It->get<TValue>();
  } catch (const nlohmann::json::exception&) {
    return Default;
  }
}

// Fixed notation with Digits decimals. NaN and infinities give a dash, so callers pass NAN as the
// default of a missing average to show it as absent rather than as 0.
std::string Number(double Value, int Digits) {
  if (!std::isfinite(Value)) return "—";
  return fmt::format("{:.{}f}", Value, Digits);
}

// A table cell: escaped text, and the key it sorts by.
std::string Cell(const std::string& Text, const std::string& Key = {}, bool Numeric = false) {
  std::string Out = Numeric ? "<td class=\"zv-num\"" : "<td";
  // An empty Key leaves the attribute out. Key and Text are escaped here, so callers pass raw
  // text; markup such as a line break inside a cell has to be built without this function.
  if (!Key.empty()) Out += " data-key=\"" + HtmlEscape(Key) + "\"";
  return Out + ">" + HtmlEscape(Text) + "</td>";
}

// Ids name files in the folder and links in the page: letters, digits, '-' and '_' only.
bool IsPlainId(const std::string& Id) {
  // With no dot or slash allowed, a name made from Id stays directly inside its folder, and Id can
  // be put into a link without escaping. The ranges are spelled out so that the locale has no say.
  return !Id.empty() && std::all_of(Id.begin(), Id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '_';
  });
}

// The player's name, marked when a rerun of its game did not make the same moves.
std::string NameCell(const nlohmann::json& Player) {
  const std::string Name = Field(Player, "name", std::string("?"));
  const auto Same = Player.find("reproducible");
  // Only an explicit false earns the mark; a missing or non-boolean value means the game was not
  // found to differ. The sort key below is the bare name, so the mark does not move the row.
  if (Same == Player.end() || !Same->is_boolean() || Same->get<bool>()) return Cell(Name);
  return "<td data-key=\"" + HtmlEscape(Name) + "\">" + HtmlEscape(Name) +
         " <span class=\"zv-fail\" title=\"Повтор партии с теми же игроками разошёлся на ходе "
         "этого игрока\">не воспроизводится</span></td>";
}

// Works in two passes over the players: the first finds the number of seat columns and a common
// scale for the rating bars, the second writes the rows. Rows keep the order of the file, and the
// place is simply the position in it.
std::string StandingsTable(const nlohmann::json& Standings) {
  const nlohmann::json Players = Field(Standings, "players", nlohmann::json::array());
  size_t Seats = 0;
  // Reversed bounds, so that the first player replaces both.
  double Low = 1e300, High = -1e300;
  for (const auto& p : Players) {
    Seats = std::max(Seats, Field(p, "seats", nlohmann::json::array()).size());
    const double Mu = Field(p, "mu", 0.0), Sigma = Field(p, "sigma", 0.0);
    Low = std::min(Low, Mu - 3 * Sigma);
    High = std::max(High, Mu + 3 * Sigma);
  }
  // When all players share one μ with zero σ the scale has no width, and the divisions below would
  // be by zero. With μ = 25 it becomes 24 to 26 and the mark stands at 50 %.
  if (!(High > Low)) {
    Low -= 1;
    High += 1;
  }
  std::string Out =
      "<table class=\"zv-sort\" id=\"zv-standings\"><thead><tr><th>Место</th><th>Игрок</th>"
      "<th>Рейтинг (μ − 3σ)</th><th>μ</th><th>σ</th><th>Неопределённость (μ ± 3σ)</th>"
      "<th>Партий</th><th>Побед</th><th>Ничьих</th><th>Среднее место</th><th>Средняя "
      "еда</th><th>Сбоев</th>";
  for (size_t s = 0; s < Seats; ++s)
    Out += Format("<th>Место за столом %d: партий / побед</th>", static_cast<int32_t>(s + 1));
  Out += "</tr></thead><tbody>\n";
  int32_t Rank = 0;
  for (const auto& p : Players) {
    ++Rank;
    const double Mu = Field(p, "mu", 0.0), Sigma = Field(p, "sigma", 0.0);
    // A stored ordinal wins over the one computed from μ and σ.
    const double Ordinal = Field(p, "ordinal", Mu - 3 * Sigma);
    const TFailureTally Faults = TallyFromJson(Field(p, "faults", nlohmann::json::object()));
    // Positions on the common scale in percent. For players with μ 30, σ 2 and μ 20, σ 4 the scale
    // runs from 8 to 36, so the first has From 57.14, At 78.57 and To 100.
    const double From = (Mu - 3 * Sigma - Low) / (High - Low) * 100,
                 To = (Mu + 3 * Sigma - Low) / (High - Low) * 100,
                 At = (Mu - Low) / (High - Low) * 100;
    // Cells show rounded numbers but sort by six decimals, so ratings that look equal still sort
    // by their real difference. The bar's column sorts by σ, the width of the range.
    Out +=
        "<tr>" + Cell(std::to_string(Rank), {}, true) + NameCell(p) +
        Cell(Number(Ordinal, 2), Number(Ordinal, 6), true) +
        Cell(Number(Mu, 2), Number(Mu, 6), true) + Cell(Number(Sigma, 2), Number(Sigma, 6), true) +
        "<td data-key=\"" + Number(Sigma, 6) + "\" title=\"" +
        HtmlEscape(Number(Mu - 3 * Sigma, 2) + " … " + Number(Mu + 3 * Sigma, 2)) +
        "\"><div class=\"zv-bar\"><div class=\"zv-bar-range\" style=\"left: " + Number(From, 2) +
        "%; width: " + Number(std::max(0.0, To - From), 2) +
        "%\"></div><div class=\"zv-bar-mu\" style=\"left: " + Number(At, 2) +
        "%\"></div></div></td>" + Cell(std::to_string(Field(p, "games", 0)), {}, true) +
        Cell(std::to_string(Field(p, "wins", 0)), {}, true) +
        Cell(std::to_string(Field(p, "draws", 0)), {}, true) +
        Cell(Number(Field(p, "mean_place", NAN), 2), Number(Field(p, "mean_place", NAN), 6), true) +
        Cell(Number(Field(p, "mean_food", NAN), 1), Number(Field(p, "mean_food", NAN), 6), true) +
        Cell(Faults.Cell(), std::to_string(Faults.Total()), true);
    const auto SeatGames = Field(p, "seats", nlohmann::json::array());
    const auto SeatWins = Field(p, "seat_wins", nlohmann::json::array());
    for (size_t s = 0; s < Seats; ++s) {
      // A player with fewer seats than the widest row, or with a value that is not a number, gets
      // 0 here, which keeps the columns aligned and get from throwing.
      const int64_t g =
          s < SeatGames.size() && SeatGames[s].is_number() ? SeatGames[s].get<int64_t>() : 0;
      const int64_t w =
          s < SeatWins.size() && SeatWins[s].is_number() ? SeatWins[s].get<int64_t>() : 0;
      // The key orders by games first and wins second, as long as wins stay below 100000: 12 games
      // with 5 wins give 1200005.
      Out +=
          Cell(std::to_string(g) + " / " + std::to_string(w), std::to_string(g * 100000 + w), true);
    }
    Out += "</tr>\n";
  }
  return Out + "</tbody></table>\n";
}

// For every pair of players the likelihood that the one of the row outranks the one of
// the column, as the standings give it from their ratings; empty for standings without it.
std::string OutrankTable(const nlohmann::json& Standings) {
  // Column i of a row belongs to player i of the same list, so rows and columns must keep one
  // order; this table is not given the sortable class.
  const nlohmann::json Players = Field(Standings, "players", nlohmann::json::array());
  if (Players.size() < 2) return {};
  std::string Out =
      "<h2>Кто кого сильнее</h2>\n<p>Вероятность, что игрок строки сильнее игрока столбца, по "
      "их рейтингам: Φ((μ₁ − μ₂) / √(σ₁² + σ₂²)).</p>\n<table id=\"zv-outrank\"><thead><tr>"
      "<th></th>";
  for (const auto& q : Players)
    Out += "<th>" + HtmlEscape(Field(q, "name", std::string("?"))) + "</th>";
  Out += "</tr></thead><tbody>\n";
  for (const auto& p : Players) {
    const nlohmann::json Outranks = Field(p, "outranks", nlohmann::json::array());
    // One row of the wrong length drops the whole table, including the rows already built, since
    // its numbers could not be matched to the columns.
    if (Outranks.size() != Players.size()) return {};
    Out += "<tr>" + Cell(Field(p, "name", std::string("?")));
    // A likelihood of 0.734 is shown as "73.4 %"; an entry that is not a number becomes a dash.
    for (const auto& Likelihood : Outranks)
      Out += Likelihood.is_number()
                 ? Cell(Number(Likelihood.get<double>() * 100, 1) + " %", {}, true)
                 : Cell("—");
    Out += "</tr>\n";
  }
  return Out + "</tbody></table>\n";
}

}  // namespace

// Covers both element text and quoted attribute values. Each input character is looked at once, so
// the '&' of an entity just written is not escaped again, but calling this twice on the same text
// would turn "&amp;" into "&amp;amp;".
std::string HtmlEscape(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (const char c : Text) {
    switch (c) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '"':
        Out += "&quot;";
        break;
      case '\'':
        Out += "&#39;";
        break;
      default:
        Out += c;
    }
  }
  return Out;
}

TReportSummary WriteTournamentReport(const std::string& Dir, std::ostream& Err, int32_t CellSize) {
  const fs::path Root(Dir);
  nlohmann::json Standings;
  try {
    // The error is wrapped so that the message names the tournament folder as well as the cause.
    Standings = ReadJson(Root / "standings.json");
  } catch (const std::exception& e) {
    throw Exception(
        Format("В папке \"%s\" нет итогов турнира (standings.json): %s", Dir, ErrorText(e)));
  }
  // The order of the tests matters: operator[] on a non-const object would add a missing key, and
  // on most other kinds of value it would throw.
  if (!Standings.is_object() || !Standings.contains("players") || !Standings["players"].is_array())
    throw Exception(Format("В папке \"%s\" нет итогов турнира (standings.json): %s", Dir,
                           "в файле нет списка игроков"));

  std::vector<std::string> Ids;
  std::error_code Error;
  // With the error code a missing results folder gives an empty range instead of an exception, and
  // the report then has no game rows.
  for (const auto& Entry : fs::directory_iterator(Root / "results", Error)) {
    if (Entry.path().extension() != ".json") continue;
    const std::string Id = Entry.path().stem().string();
    if (!IsPlainId(Id)) {
      Err << Format("Файл \"%s\" пропущен: в номере партии только буквы, цифры, - и _.",
                    Entry.path().string())
          << "\n";
      continue;
    }
    Ids.push_back(Id);
  }
  // A directory is listed in no particular order; sorting makes the rows repeatable. The
  // comparison is by characters, so "10" comes before "9".
  std::sort(Ids.begin(), Ids.end());

  TReportSummary Summary;
  fs::create_directories(Root / "html", Error);
  std::string Games =
      "<table class=\"zv-sort\" id=\"zv-games\"><thead><tr><th>Партия</th><th>Карта</th>"
      "<th>Игроки: место, "
      "еда</th><th>Ходов</th><th>Итог</th><th>Просмотр</th></tr></thead><tbody>\n";
  for (const std::string& Id : Ids) {
    const nlohmann::json Result = ReadJson(Root / "results" / (Id + ".json"));
    ++Summary.Games;
    // Seat by seat: the player's name, place and food.
    std::map<int64_t, const nlohmann::json*> BySeat;
    const nlohmann::json Lines = Field(Result, "standings", nlohmann::json::array());
    // The map points into Lines, so Lines has to outlive it unchanged. A line without "hill" goes
    // under -1, which no seat looks up, and of two lines for one hill the later wins.
    for (const auto& Line : Lines) BySeat[Field(Line, "hill", int64_t{-1})] = &Line;
    std::string Seats;
    // The larger count is taken so that a player without a standings line still gets a row: with
    // four players and lines for hills 0 to 2, the last reads "4. ?".
    const size_t PlayerCount =
        std::max(Field(Result, "players", nlohmann::json::array()).size(), BySeat.size());
    for (size_t s = 0; s < PlayerCount; ++s) {
      const auto It = BySeat.find(static_cast<int64_t>(s));
      std::string Text = std::to_string(s + 1) + ". ";
      if (It != BySeat.end()) {
        Text += Field(*It->second, "name", std::string("?")) + " — " +
                std::to_string(Field(*It->second, "place", 0)) + " место, еда " +
                std::to_string(Field(*It->second, "food", 0));
      } else {
        Text += "?";
      }
      // The break is added after escaping, so it stays markup while the names do not.
      Seats += (s ? "<br>" : "") + HtmlEscape(Text);
    }
    const std::string Map = std::to_string(Field(Result, "size", 0)) + " × " +
                            std::to_string(Field(Result, "size", 0)) + ", " +
                            Field(Result, "map", std::string("fractal"));
    const std::string Failure = Field(Result, "error", std::string());
    std::string Outcome = Failure.empty()
                              ? (Field(Result, "finished", false) ? "сыграна" : "не закончена")
                              : "остановлена: " + Failure;

    // The cell starts as "no log" and is replaced once a log is found, by a link or by the failure
    // text.
    std::string Link = "<td class=\"zv-note\">нет лога</td>";
    fs::path LogPath = Root / "logs" / (Id + ".log.gz");
    // The compressed log is preferred; the plain one is tried only when there is no compressed
    // file.
    if (!fs::exists(LogPath)) LogPath = Root / "logs" / (Id + ".log");
    if (fs::exists(LogPath)) {
      // An exception from loading, encoding or writing stays within this game: it goes to Err and
      // the loop carries on.
      try {
        TLog Log;
        Log.LoadFromFile(LogPath.string());
        WriteFileAtomically((Root / "html" / (Id + ".html")).string(),
                            MakeReplayPage(Log, CellSize, Failure));
        // Counted only after the write has succeeded, so Pages can be lower than Games.
        ++Summary.Pages;
        Link = "<td><a href=\"html/" + Id + ".html\">партия " + Id + "</a></td>";
      } catch (const std::exception& e) {
        Err << Format("Партия %s: страница не записана. %s", Id, ErrorText(e)) << "\n";
        Link = "<td class=\"zv-fail\">лог не читается</td>";
      }
    }
    // A game that stopped early shows the turns it played of its length.
    const int32_t Length = Field(Result, "turns", 0);
    // A result without "turns_played" counts as played to its full length. With 300 of 1000 turns
    // the cell reads "300 из 1000" and sorts by 300.
    const int32_t Played = Field(Result, "turns_played", Length);
    const std::string Turns =
        Played == Length ? std::to_string(Length) : Format("%d из %d", Played, Length);
    // Seats is already escaped and holds line breaks, so it is placed in its cell by hand rather
    // than through Cell.
    Games += "<tr>" + Cell(Id) + Cell(Map) + "<td>" + Seats + "</td>" +
             Cell(Turns, std::to_string(Played), true) +
             (Failure.empty() ? Cell(Outcome)
                              : "<td class=\"zv-fail\">" + HtmlEscape(Outcome) + "</td>") +
             Link + "</tr>\n";
  }
  Games += "</tbody></table>\n";
  // The games that failed and were not played again have no result file: the standings
  // name them.
  const nlohmann::json FailedGames = Field(Standings, "failed_games", nlohmann::json::array());
  // The section is left out altogether when no game failed.
  if (!FailedGames.empty()) {
    Games +=
        "<h2>Несыгранные партии</h2>\n<table id=\"zv-failed\"><thead><tr><th>Партия</th>"
        "<th>Игроки</th><th>Причина</th></tr></thead><tbody>\n";
    for (const nlohmann::json& g : FailedGames) {
      std::string Players;
      for (const auto& Name : Field(g, "players", nlohmann::json::array()))
        Players +=
            (Players.empty() ? "" : ", ") + (Name.is_string() ? Name.get<std::string>() : "?");
      Games += "<tr>" + Cell(Field(g, "id", std::string("?"))) + Cell(Players) +
               "<td class=\"zv-fail\">" + HtmlEscape(Field(g, "reason", std::string())) +
               "</td></tr>\n";
    }
    Games += "</tbody></table>\n";
  }

  // The number of games comes from the standings and falls back to the number of result files
  // read. The tables are ready markup and are joined unescaped.
  const std::string Body =
      "<h1>Итоги турнира</h1>\n<p>" +
      HtmlEscape(Format("Партий: %d, не удалось сыграть: %d.",
                        Field(Standings, "games", Summary.Games), Field(Standings, "failed", 0))) +
      " Щелчок по заголовку столбца упорядочивает таблицу.</p>\n<h2>Игроки</h2>\n" +
      StandingsTable(Standings) + OutrankTable(Standings) + "<h2>Партии</h2>\n" + Games;
  WriteFileAtomically((Root / "index.html").string(),
                      FillTemplate(kReportTemplate, "@ZV_REPORT@", Body));
  return Summary;
}

}  // namespace zv
