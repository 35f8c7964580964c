/*
 * Turns the text of a game's sidecar into a TGameMetaFile, one JSON line at a time. ReadGameMeta
 * loads the file and hands its text and cut flag to ParseGameMeta, which takes the first line that
 * is not blank as the game and sorts the later ones by their kind. The field readers raise errors
 * that know only the field; ParseGameMeta adds the line number and raises them again as
 * EZuviranException. In one notes mode a bad note line is recorded in the result instead.
 */
#include "meta/GameMetaReader.h"

#include <nlohmann/json.hpp>

#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "log/GzipFile.h"
#include "sim/MetaFormat.h"

namespace zv {

namespace {

namespace keys = meta_keys;
using nlohmann::json;

const char* const kBadLine = "Ошибка в файле сведений об игре, строка %d: %s";

// Raised by the field readers, which do not know the line they work on; ParseGameMeta catches it
// and puts the line number in front.
class EBadField : public Exception {
 public:
  using Exception::Exception;
};

int32_t IntField(const json& Line, const char* Key) {
  const auto It = Line.find(Key);
  if (It == Line.end() || !It->is_number_integer())
    throw EBadField(Format("нет целого поля \"%s\"", Key));
  // Read as 64 bits first, so that 3000000000 is refused by the range check instead of being
  // wrapped into an int32_t.
  const auto Value = It->get<int64_t>();
  if (Value < INT32_MIN || Value > INT32_MAX)
    throw EBadField(Format("поле \"%s\" вне допустимого диапазона", Key));
  return static_cast<int32_t>(Value);
}

std::string TextField(const json& Line, const char* Key) {
  const auto It = Line.find(Key);
  if (It == Line.end() || !It->is_string())
    throw EBadField(Format("нет текстового поля \"%s\"", Key));
  return It->get<std::string>();
}

TMetaGame ReadGame(const json& Line) {
  const auto Format_ = Line.find(keys::kFormat);
  // The order of the tests matters: the iterator must be valid before it is followed, and get
  // would raise json's own error on a text value. A value written as 1.0 is a float to json and is
  // refused too.
  if (Format_ == Line.end() || !Format_->is_number_integer() ||
      Format_->get<int64_t>() != kGameMetaFormat)
    throw EBadField(Format("ожидался формат %d", kGameMetaFormat));
  TMetaGame Game;
  const auto Players = Line.find(keys::kPlayers);
  if (Players == Line.end() || !Players->is_array()) throw EBadField("нет списка игроков");
  for (const json& Player : *Players) {
    if (!Player.is_object()) throw EBadField("игрок записан не объектом");
    Game.Players.push_back({TextField(Player, keys::kFile), TextField(Player, keys::kName)});
  }
  Game.Size = IntField(Line, keys::kSize);
  Game.Ants = IntField(Line, keys::kAnts);
  Game.Turns = IntField(Line, keys::kTurns);
  Game.Map = TextField(Line, keys::kMap);
  return Game;
}

TFaultRecord ReadFault(const json& Line) {
  TFaultRecord Fault;
  Fault.Turn = IntField(Line, keys::kTurn);
  Fault.Hill = IntField(Line, keys::kHill);
  Fault.Ant = IntField(Line, keys::kAnt);
  const std::string Cause = TextField(Line, keys::kCause);
  const auto Known = FailureCauseFromKey(Cause);
  // An unknown cause is an error, not a skipped line, so a new cause needs its key known to
  // FailureCauseFromKey before such files can be read.
  if (!Known) throw EBadField(Format("неизвестная причина сбоя \"%s\"", Cause));
  Fault.Cause = *Known;
  Fault.Detail = TextField(Line, keys::kDetail);
  return Fault;
}

// Raises json's own errors for a missing field or a wrong type, which the reading turns
// into its message with the line's number.
TNote ReadNote(const json& Doc) {
  namespace notes = note_keys;
  const auto Int = [&](const char* Key) {
    const auto Value = Doc.at(Key).get<int64_t>();
    // get converts a float without complaint, 2.5 becoming 2, so the type is tested as well as the
    // range.
    if (!Doc.at(Key).is_number_integer() || Value < INT32_MIN || Value > INT32_MAX) {
      throw json::type_error::create(302, std::string("поле \"") + Key + "\" не целое", &Doc);
    }
    return static_cast<int32_t>(Value);
  };
  TNote Note;
  Note.Turn = Int(keys::kTurn);
  Note.Hill = Int(keys::kHill);
  Note.Ant = Int(keys::kAnt);
  Note.X = Int(notes::kX);
  Note.Y = Int(notes::kY);
  Note.Dx = Int(notes::kDx);
  Note.Dy = Int(notes::kDy);
  Note.Mark = Doc.at(notes::kMark).get<bool>();
  Note.Colour = Int(notes::kColour);
  // An integer colour outside the known ones does not spoil the note: it falls back to
  // ZV_NOTE_COLONY, while a colour that is missing or no integer still raises.
  if (Note.Colour < 0 || Note.Colour >= ZV_NOTE_COLOUR_COUNT) Note.Colour = ZV_NOTE_COLONY;
  Note.SetText(Doc.at(notes::kText).get<std::string>());
  return Note;
}

}  // namespace

std::vector<TSeatFailures> TGameMetaFile::Seats() const {
  TGameMeta Counter;
  // The game goes in before the faults, and a fresh TGameMeta does the counting, so each call
  // recounts from Faults and nothing is cached.
  Counter.SetGame(Game);
  for (const TFaultRecord& Fault : Faults) Counter.AddFault(Fault);
  return Counter.Seats();
}

TGameMetaFile ParseGameMeta(std::string_view Text, const TOtherMetaLine& Other, bool WasCut,
                            TMetaNotes Notes) {
  TGameMetaFile Result;
  Result.CutShort = WasCut;
  int32_t LineNumber = 0;
  bool HaveGame = false;
  size_t Pos = 0;
  while (Pos < Text.size()) {
    size_t End = Text.find('\n', Pos);
    if (End == std::string_view::npos) End = Text.size();
    std::string_view Line = Text.substr(Pos, End - Pos);
    // False only for a last line with no line end, the one line that may have been cut in the
    // middle.
    const bool Ended = End < Text.size();
    // Without a line end this is one past the size, which ends the loop.
    Pos = End + 1;
    ++LineNumber;
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    // Blank lines are skipped after being counted, so the numbers in messages match those of an
    // editor.
    if (Line.find_first_not_of(" \t") == std::string_view::npos) continue;
    // An unended line that is still valid JSON is read like the others, so a file lacking just its
    // final line end loses nothing. Broken JSON in a line that has its end is an error, raised by
    // the parse below.
    if (!Ended && !json::accept(Line)) {
      Result.CutShort = true;
      if (!HaveGame) throw EZuviranException(Format(kBadLine, LineNumber, "файл обрывается"));
      break;
    }
    try {
      const json Doc = json::parse(Line);
      if (!Doc.is_object()) throw EBadField("строка не объект JSON");
      if (!HaveGame) {
        Result.Game = ReadGame(Doc);
        HaveGame = true;
        continue;
      }
      const std::string Kind = TextField(Doc, keys::kKind);
      if (Kind == keys::kFault) {
        Result.Faults.push_back(ReadFault(Doc));
      } else if (Kind == keys::kStop) {
        // A later stop line replaces an earlier one.
        Result.Stop = TMetaStop{IntField(Doc, keys::kTurn), TextField(Doc, keys::kError)};
      } else if (Kind == note_keys::kNote && Notes == TMetaNotes::Read) {
        Result.Notes.Add(ReadNote(Doc));
      } else if (Kind == note_keys::kNote && Notes == TMetaNotes::Apart) {
        // After one bad note the remaining ones are passed over; reading them would refill the
        // emptied book with only part of the notes.
        if (!Result.NotesError.empty()) continue;
        // The inner try keeps a bad note from reaching the outer handlers, which would end the
        // whole reading.
        try {
          Result.Notes.Add(ReadNote(Doc));
        } catch (const json::exception& Error) {
          Result.NotesError = Format(kBadLine, LineNumber, ErrorText(Error));
          // Drops the good notes read before the bad one too, so the book is either whole or
          // empty.
          Result.Notes = TNoteBook();
        }
      } else {
        ++Result.SkippedLines;
        // Line points into Text, and ReadGameMeta's Text is gone once it returns, so a callback
        // that keeps the line must copy it. A json exception leaving the callback is reported as
        // an error in this line.
        if (Other) Other(Kind, Line);
      }
    } catch (const json::exception& Error) {
      throw EZuviranException(Format(kBadLine, LineNumber, ErrorText(Error)));
    } catch (const EBadField& Error) {
      throw EZuviranException(Format(kBadLine, LineNumber, ErrorText(Error)));
    }
  }
  if (!HaveGame) throw EZuviranException(Format(kBadLine, 1, "файл пуст"));
  // Done after the loop, because the loop may still set CutShort and may replace Notes with a new
  // book.
  if (Notes != TMetaNotes::Skip) Result.Notes.SetCutShort(Result.CutShort);
  return Result;
}

TGameMetaFile ReadGameMeta(const std::string& FileName, const TOtherMetaLine& Other,
                           TMetaNotes Notes) {
  bool CutShort = false;
  const std::string Text = ReadTextFile(FileName, false, &CutShort);
  return ParseGameMeta(Text, Other, CutShort, Notes);
}

std::string MetaCutShortMessage(const std::string& FileName) {
  return Format(
      "Файл сведений об игре \"%s\" обрывается (записан не до конца): прочитаны все его "
      "полные строки, оборванная последняя пропущена.",
      FileName);
}

}  // namespace zv
