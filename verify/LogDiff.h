// The first place where two logs part: compared event by event as their lines read, with
// the turn, the hill and the ant the differing event concerns, for verify and diff.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zv {

class TLog;

struct TLogDifference {
  int32_t Index = 0;     // the event's index (0-based) in both logs
  int32_t Turn = 0;      // the turn being played, from 1; 0 for the set-up
  int32_t Hill = -1;     // the hill the event concerns, -1 for none
  int32_t Ant = -1;      // the ant the event concerns, -1 for none
  std::string HillName;  // the hill's name as shown (from the common part), may be empty
  std::optional<std::string> LineA, LineB;  // the lines; none where that log has ended
};

// The first event whose line differs between A and B, or where one of them has ended.
// Limit, when not negative, compares only the first Limit events (of a log that was cut
// off: what the other holds beyond it is not a difference). None when they agree.
std::optional<TLogDifference> FirstDifference(const TLog& A, const TLog& B, int32_t Limit = -1);

// "Игрок 2 (имя), ход 12, муравей 5", the parts that apply: "при расстановке" for the
// set-up; seats counted from 1, ants by their index in the log.
std::string DifferencePlace(const TLogDifference& Difference);

// The whole report: Title, a colon, the place, and below it each log's line under its
// label ("конец лога" where that log has ended).
std::string DescribeDifference(const TLogDifference& Difference, const std::string& Title,
                               const std::string& LabelA, const std::string& LabelB);

}  // namespace zv
