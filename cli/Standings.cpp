/*
 * Turns the scores of a game into ranked lines and prints them as a table or as one JSON object.
 * MakeStandings takes the hills in the order TScores gives them, assigns places and attaches the
 * failures of the hill's player. PrintStandings keeps that order and decides from the lines
 * themselves whether failures are shown. Neither function sorts, so the order by food must already
 * be there.
 */
#include "cli/Standings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>

#include "base/Utf8.h"
#include "meta/FailureJson.h"
#include "sim/GameState.h"
#include "sim/Player.h"

namespace zv {

std::vector<TStanding> MakeStandings(const TScores& Scores,
                                     const std::vector<TSeatFailures>* Seats) {
  std::vector<TStanding> Result;
  int32_t PreviousFood = -1, GroupStart = 0;
  for (int32_t i = 0; i < Scores.HillCount(); ++i) {
    const TAntsHill* Hill = Scores.GetHill(i);
    // Only the colonies a game can have take places; MoreHillsNote says the rest exist.
    if (Hill->Index() >= kMaxHills) continue;
    const auto Ranked = static_cast<int32_t>(Result.size());
    // The place is the number of lines kept so far plus one, held back while the food stays equal:
    // food of 9, 7, 7, 4 gives places 1, 2, 2, 4. Ranked counts kept lines, so a skipped hill
    // leaves no gap.
    if (Ranked == 0 || Scores.GetFood(i) != PreviousFood) {
      GroupStart = Ranked;
      PreviousFood = Scores.GetFood(i);
    }
    TStanding Standing{
        GroupStart + 1, Hill->Index(), ShownText(Hill->Name()), Scores.GetFood(i), {}};
    if (Seats) {
      const auto Index = static_cast<size_t>(Hill->Index());
      // A list shorter than the hill's index gives empty failures rather than none, so the line
      // still counts as having them.
      Standing.Failures = Index < Seats->size() ? (*Seats)[Index] : TSeatFailures{};
    }
    Result.push_back(std::move(Standing));
  }
  return Result;
}

void PrintStandings(std::ostream& Out, int32_t Turns, const std::vector<TStanding>& Standings,
                    bool Json, const std::string& Note) {
  if (Json) {
    nlohmann::json Doc;
    Doc["turns"] = Turns;
    Doc["standings"] = nlohmann::json::array();
    for (const TStanding& s : Standings) {
      nlohmann::json Entry = {
          {"place", s.Place}, {"hill", s.Hill}, {"name", s.Name}, {"food", s.Food}};
      if (s.Failures) {
        Entry["faults"] = FailuresToJson<nlohmann::json>(*s.Failures);
        if (s.WithUsage) {
          Entry["cpu_ms"] = s.Failures->CpuMs;
          Entry["peak_kb"] = s.Failures->PeakKb;
        }
      }
      Doc["standings"].push_back(std::move(Entry));
    }
    if (!Note.empty()) Doc["note"] = Note;
    // Names from old logs may not be UTF-8; keep going rather than fail on them.
    Out << Doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return;
  }
  Out << "Сыграно ходов: " << Turns << "\n";
  const bool WithFailures = std::any_of(Standings.begin(), Standings.end(),
                                        [](const TStanding& s) { return s.Failures.has_value(); });
  // Widths are counted in characters, as a Cyrillic letter takes two bytes in UTF-8. Text that
  // fills its column still gets one space after it.
  const auto Pad = [](const std::string& Text, size_t Width) {
    const auto Shown = static_cast<size_t>(Utf8Length(Text));
    return Text + std::string(Shown < Width ? Width - Shown : 1, ' ');
  };
  // The failures' column as wide as its widest cell ("12, дискв. в ходе 36").
  size_t FailuresWidth = 8;
  for (const TStanding& s : Standings)
    if (s.Failures)
      FailuresWidth =
          std::max(FailuresWidth, static_cast<size_t>(Utf8Length(s.Failures->Cell())) + 2);
  Out << "Место  Еды в муравейнике  ";
  if (WithFailures) Out << Pad("Сбои", FailuresWidth);
  Out << "Игрок\n";
  for (const TStanding& s : Standings) {
    // 7 and 19 are the widths of the first two headings with their two trailing spaces; change
    // them together.
    Out << Pad(std::to_string(s.Place), 7) << Pad(std::to_string(s.Food), 19);
    if (WithFailures) {
      const std::string Failed = s.Failures ? s.Failures->Cell() : "0";
      Out << Pad(Failed, FailuresWidth);
    }
    Out << s.Name << "\n";
  }
  if (Standings.empty()) Out << "(муравейников нет)\n";
  if (!Note.empty()) Out << Note << "\n";
}

}  // namespace zv
