/*
 * Keeps a game's notes in one vector ordered by turn, so that a turn's notes are found by binary
 * search. The lookups return pointers into that vector: a later Add may move the notes and leave
 * such pointers dangling, so fill the book before asking.
 */
#include "meta/NoteBook.h"

#include <algorithm>

#include "meta/GameMetaReader.h"

namespace zv {

void TNoteBook::Add(TNote Note) {
  // upper_bound lands after the notes of the same turn, which keeps their order: with turns 3, 5,
  // 5 a new 5 goes last and a 4 goes second.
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
  return std::move(ParseGameMeta(MetaText, {}, false, TMetaNotes::Read).Notes);
}

TNoteBook ReadNotes(const std::string& FileName) {
  return std::move(ReadGameMeta(FileName, {}, TMetaNotes::Read).Notes);
}

}  // namespace zv
