#include "cli/Standings.h"

#include <nlohmann/json.hpp>

#include <ostream>

#include "sim/GameState.h"

namespace zv {

std::vector<TStanding> MakeStandings(const TScores& Scores) {
  std::vector<TStanding> Result;
  int32_t PreviousFood = -1, GroupStart = 0;
  for (int32_t i = 0; i < Scores.HillCount(); ++i) {
    if (Scores.GetFood(i) != PreviousFood) {
      GroupStart = i;
      PreviousFood = Scores.GetFood(i);
    }
    const TAntsHill* Hill = Scores.GetHill(i);
    Result.push_back({GroupStart + 1, Hill->Index(), Hill->Name(), Scores.GetFood(i)});
  }
  return Result;
}

void PrintStandings(std::ostream& Out, int32_t Turns, const std::vector<TStanding>& Standings,
                    bool Json, const std::string& Note) {
  if (Json) {
    nlohmann::json Doc;
    Doc["turns"] = Turns;
    Doc["standings"] = nlohmann::json::array();
    for (const TStanding& s : Standings)
      Doc["standings"].push_back(
          {{"place", s.Place}, {"hill", s.Hill}, {"name", s.Name}, {"food", s.Food}});
    if (!Note.empty()) Doc["note"] = Note;
    // Names from old logs may not be UTF-8; keep going rather than fail on them.
    Out << Doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return;
  }
  Out << "Сыграно ходов: " << Turns << "\n";
  Out << "Место  Еды в муравейнике  Игрок\n";
  for (const TStanding& s : Standings) {
    std::string Place = std::to_string(s.Place), Food = std::to_string(s.Food);
    Out << Place << std::string(Place.size() < 7 ? 7 - Place.size() : 1, ' ') << Food
        << std::string(Food.size() < 19 ? 19 - Food.size() : 1, ' ') << s.Name << "\n";
  }
  if (Standings.empty()) Out << "(муравейников нет)\n";
  if (!Note.empty()) Out << Note << "\n";
}

}  // namespace zv
