// The notes of a game as its sidecar keeps them (the "note" lines of <log>.meta,
// sim/MetaFormat.h), by turn and ant, for the window, the inspector and the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/PlayerNote.h"

namespace zv {

class TNoteBook {
 public:
  // Keeps Note; notes may come in any order of turns.
  void Add(TNote Note);
  bool Empty() const { return Notes_.empty(); }
  // The sidecar the notes came from was cut short (TGameMetaFile::CutShort): its notes up
  // to the cut are here.
  bool CutShort() const { return CutShort_; }
  void SetCutShort(bool CutShort) { CutShort_ = CutShort; }
  size_t Size() const { return Notes_.size(); }

  // The notes given in turn Turn (the turn being played, from 1: the ones of the moves
  // that led to the world at turn Turn), in the order they were given.
  std::vector<const TNote*> NotesOf(int32_t Turn) const;
  // The note of ant Ant in turn Turn; null when it gave none.
  const TNote* NoteOf(int32_t Turn, int32_t Ant) const;
  // Every note of ant Ant, by turn.
  std::vector<const TNote*> NotesOfAnt(int32_t Ant) const;

 private:
  std::vector<TNote> Notes_;  // sorted by turn, then by the order given
  bool CutShort_ = false;
};

// The notes of a sidecar's text, ParseGameMeta's with TMetaNotes::Read
// (meta/GameMetaReader.h). Raises EZuviranException "Ошибка в файле сведений об игре,
// строка %d: %s" as ParseGameMeta does, also for a note line with missing or wrong fields.
TNoteBook ParseNotes(std::string_view MetaText);
// The notes of the sidecar FileName; raises EInOutError when it cannot be read, and as
// ParseNotes.
TNoteBook ReadNotes(const std::string& FileName);

}  // namespace zv
