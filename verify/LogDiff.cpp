/*
 * Finds where two game logs part and words the place for a person. FirstDifference walks both logs
 * by index and compares the text of their events; a pair that agrees is fed to TCommonPart, which
 * builds up the turn count, the hill names and the ants' hills. At the first mismatch that record
 * places the differing event, and DifferencePlace and DescribeDifference turn the result into
 * Russian text.
 */
#include "verify/LogDiff.h"

#include <algorithm>
#include <vector>

#include "base/Format.h"
#include "base/Utf8.h"
#include "log/GameEvents.h"
#include "log/Log.h"
#include "sim/Player.h"
#include "sim/WorldMirror.h"

namespace zv {

namespace {

size_t Utf8Width(const std::string& Text) {
  return static_cast<size_t>(Utf8Length(Text));
}

// A null Event, from a log that has ended, counts as no set-up event, so the caller can ask about
// both sides without a check of its own.
bool IsSetUpKind(const TGameEvent* Event) {
  if (!Event) return false;
  const TEventKind K = Event->Kind();
  return K == TEventKind::InitMap || K == TEventKind::AddFood || K == TEventKind::AddHill;
}

// What the logs share before the difference: the turns, the hills and the ants' hills.
struct TCommonPart {
  // EndTurn and EndGame both close a turn. The two lists grow in the order of the AddHill and
  // AddAnt events, and a position in them is the hill's or ant's number.
  int32_t Ends = 0;
  std::vector<std::string> HillNames;
  std::vector<int32_t> AntHills;

  void Take(const TGameEvent& Event) {
    switch (Event.Kind()) {
      case TEventKind::EndTurn:
      case TEventKind::EndGame:
        ++Ends;
        break;
      case TEventKind::AddHill:
        HillNames.push_back(static_cast<const TAddHillEvent&>(Event).Name());
        break;
      case TEventKind::AddAnt:
        AntHills.push_back(static_cast<const TAddAntEvent&>(Event).HillIndex());
        break;
      default:
        break;
    }
  }

  // The hill and the ant Event concerns, as it would stand next in the common part.
  void Locate(const TGameEvent& Event, int32_t& Hill, int32_t& Ant) const {
    // Works before Take has seen the event: with two hills in the common part, a third AddHill
    // gets Hill 2.
    switch (Event.Kind()) {
      case TEventKind::AddHill:
        Hill = static_cast<int32_t>(HillNames.size());
        return;
      case TEventKind::AddAnt:
        Hill = static_cast<const TAddAntEvent&>(Event).HillIndex();
        Ant = static_cast<int32_t>(AntHills.size());
        return;
      case TEventKind::Move:
      case TEventKind::Bite:
      case TEventKind::Get:
      case TEventKind::Put:
      case TEventKind::Smell: {
        Ant = static_cast<const TAntEvent&>(Event).AntIndex();
        // An ant that the common part has not added leaves Hill as it was, while its index is
        // still reported.
        if (Ant >= 0 && Ant < static_cast<int32_t>(AntHills.size()))
          Hill = AntHills[static_cast<size_t>(Ant)];
        return;
      }
      default:
        return;
    }
  }
};

}  // namespace

std::optional<TLogDifference> FirstDifference(const TLog& A, const TLog& B, int32_t Limit) {
  int32_t CountA = A.EventCount(), CountB = B.EventCount();
  // A Limit of 0 compares nothing and so finds no difference.
  if (Limit >= 0) {
    CountA = std::min(CountA, Limit);
    CountB = std::min(CountB, Limit);
  }
  TCommonPart Common;
  std::string LineA, LineB;
  for (int32_t i = 0;; ++i) {
    const TGameEvent* EventA = i < CountA ? A.GetEvent(i) : nullptr;
    const TGameEvent* EventB = i < CountB ? B.GetEvent(i) : nullptr;
    if (!EventA && !EventB) return std::nullopt;
    if (EventA) {
      // AppendText adds to the string, so the previous event's line has to go first.
      LineA.clear();
      EventA->AppendText(LineA);
    }
    if (EventB) {
      LineB.clear();
      EventB->AppendText(LineB);
    }
    if (EventA && EventB && LineA == LineB) {
      Common.Take(*EventA);
      continue;
    }
    TLogDifference Difference;
    Difference.Index = i;
    // With 11 turn ends behind, the event belongs to turn 12. Before the first turn end, a set-up
    // event on either side is enough for turn 0; otherwise it is turn 1.
    const bool SetUp = Common.Ends == 0 && (IsSetUpKind(EventA) || IsSetUpKind(EventB));
    Difference.Turn = SetUp ? 0 : Common.Ends + 1;
    // The log read first decides whose event it is; the other where the first has ended.
    Common.Locate(EventA ? *EventA : *EventB, Difference.Hill, Difference.Ant);
    // A hill just being added is not yet among the common names, so its name is taken from A's
    // event.
    if (Difference.Hill >= 0 && Difference.Hill < static_cast<int32_t>(Common.HillNames.size()))
      Difference.HillName = ShownText(Common.HillNames[static_cast<size_t>(Difference.Hill)]);
    else if (EventA && EventA->Kind() == TEventKind::AddHill)
      Difference.HillName = ShownText(static_cast<const TAddHillEvent*>(EventA)->Name());
    // Guarded because the buffer of an ended log still holds its last line.
    if (EventA) Difference.LineA = LineA;
    if (EventB) Difference.LineB = LineB;
    return Difference;
  }
}

std::string DifferencePlace(const TLogDifference& Difference) {
  std::string Place;
  if (Difference.Hill >= 0) {
    Place = Format("Игрок %d", Difference.Hill + 1);
    if (!Difference.HillName.empty()) Place += Format(" (%s)", Difference.HillName);
    Place += ", ";
  }
  Place +=
      Difference.Turn == 0 ? std::string("при расстановке") : Format("ход %d", Difference.Turn);
  if (Difference.Ant >= 0) Place += Format(", муравей %d", Difference.Ant);
  return Place;
}

std::string DescribeDifference(const TLogDifference& Difference, const std::string& Title,
                               const std::string& LabelA, const std::string& LabelB) {
  // Labels "A" and "повтор" give a width of 6: the first has 6 spaces after its colon, the second
  // 1, so both lines start in the same column.
  const size_t Width = std::max(Utf8Width(LabelA), Utf8Width(LabelB));
  const auto Row = [Width](const std::string& Label, const std::optional<std::string>& Line) {
    std::string Text = "  " + Label + ":" + std::string(Width - Utf8Width(Label) + 1, ' ');
    Text += Line ? *Line : std::string("конец лога");
    return Text + "\n";
  };
  return Title + ": " + DifferencePlace(Difference) + ".\n" + Row(LabelA, Difference.LineA) +
         Row(LabelB, Difference.LineB);
}

}  // namespace zv
