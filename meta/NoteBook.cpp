#include "meta/NoteBook.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "meta/GameMetaReader.h"

namespace zv {

namespace {

using nlohmann::json;

// Raises json's own errors for a missing field or a wrong type, which the sidecar's
// reader turns into its message with the line's number.
TNote ReadNote(std::string_view Line) {
  namespace keys = note_keys;
  const json Doc = json::parse(Line);
  const auto Int = [&](const char* Key) {
    const auto Value = Doc.at(Key).get<int64_t>();
    if (!Doc.at(Key).is_number_integer() || Value < INT32_MIN || Value > INT32_MAX) {
      throw json::type_error::create(302, std::string("поле \"") + Key + "\" не целое", &Doc);
    }
    return static_cast<int32_t>(Value);
  };
  TNote Note;
  Note.Turn = Int(meta_keys::kTurn);
  Note.Hill = Int(meta_keys::kHill);
  Note.Ant = Int(meta_keys::kAnt);
  Note.X = Int(keys::kX);
  Note.Y = Int(keys::kY);
  Note.Dx = Int(keys::kDx);
  Note.Dy = Int(keys::kDy);
  Note.Mark = Doc.at(keys::kMark).get<bool>();
  Note.Colour = Int(keys::kColour);
  if (Note.Colour < 0 || Note.Colour >= ZV_NOTE_COLOUR_COUNT) Note.Colour = ZV_NOTE_COLONY;
  Note.SetText(Doc.at(keys::kText).get<std::string>());
  return Note;
}

}  // namespace

void TNoteBook::Add(TNote Note) {
  const auto At = std::upper_bound(Notes_.begin(), Notes_.end(), Note.Turn,
                                   [](int32_t Turn, const TNote& n) { return Turn < n.Turn; });
  Notes_.insert(At, std::move(Note));
}

std::vector<const TNote*> TNoteBook::NotesOf(int32_t Turn) const {
  const auto Less = [](const TNote& n, int32_t t) { return n.Turn < t; };
  std::vector<const TNote*> Result;
  for (auto It = std::lower_bound(Notes_.begin(), Notes_.end(), Turn, Less);
       It != Notes_.end() && It->Turn == Turn; ++It)
    Result.push_back(&*It);
  return Result;
}

const TNote* TNoteBook::NoteOf(int32_t Turn, int32_t Ant) const {
  for (const TNote* Note : NotesOf(Turn)) {
    if (Note->Ant == Ant) return Note;
  }
  return nullptr;
}

std::vector<const TNote*> TNoteBook::NotesOfAnt(int32_t Ant) const {
  std::vector<const TNote*> Result;
  for (const TNote& Note : Notes_) {
    if (Note.Ant == Ant) Result.push_back(&Note);
  }
  return Result;
}

TNoteBook ParseNotes(std::string_view MetaText) {
  TNoteBook Book;
  const TGameMetaFile File =
      ParseGameMeta(MetaText, [&](const std::string& Kind, std::string_view Line) {
        if (Kind == note_keys::kNote) Book.Add(ReadNote(Line));
      });
  Book.SetCutShort(File.CutShort);
  return Book;
}

TNoteBook ReadNotes(const std::string& FileName) {
  TNoteBook Book;
  const TGameMetaFile File =
      ReadGameMeta(FileName, [&](const std::string& Kind, std::string_view Line) {
        if (Kind == note_keys::kNote) Book.Add(ReadNote(Line));
      });
  Book.SetCutShort(File.CutShort);
  return Book;
}

}  // namespace zv
