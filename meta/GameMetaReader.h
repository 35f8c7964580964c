// Reads a game's sidecar, <log>.meta (sim/MetaFormat.h describes the file): its first
// line and the kinds of lines this version knows, the notes too when asked, in one pass;
// lines of other kinds are skipped, or handed to the caller as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meta/NoteBook.h"
#include "sim/GameMeta.h"

namespace zv {

// The error that stopped a game, and the turn (from 1) it stopped in.
struct TMetaStop {
  int32_t Turn = 0;
  std::string Error;
};

// What a reading does with the note lines.
enum class TMetaNotes {
  Skip,  // none are read: they are lines of a kind skipped, handed to the caller
  Read,  // read into Notes; a bad note line raises as a bad fault line does
  // Read into Notes, and a bad note line leaves Notes empty and NotesError set while the
  // rest of the file is read: the failures stay shown without the notes.
  Apart,
};

// What a sidecar holds, as far as this version knows its kinds.
struct TGameMetaFile {
  TMetaGame Game;
  std::vector<TFaultRecord> Faults;  // in the file's order
  std::optional<TMetaStop> Stop;     // none for a game that no error stopped
  int32_t SkippedLines = 0;          // lines of kinds this version does not know
  // The file ends inside a line (a disk that filled up while it was written): that last
  // line is left out, every complete line before it is read.
  bool CutShort = false;
  // The notes, when the reading was asked for them (CutShort set as above).
  TNoteBook Notes;
  // Why the notes were not read (TMetaNotes::Apart): the message a bad note line would
  // have raised; empty otherwise.
  std::string NotesError;
  // The failures of each seat counted from Faults (the seats of Game.Players at least);
  // the usage figures are not in the file and stay 0.
  std::vector<TSeatFailures> Seats() const;
};

// Called with the kind and the whole text of each line whose kind the reader skips.
using TOtherMetaLine = std::function<void(const std::string& Kind, std::string_view Line)>;

// Parses a sidecar's text (LF or CR LF line ends; empty lines are ignored). Raises
// EZuviranException "Ошибка в файле сведений об игре, строка %d: %s" for a line that is
// not a JSON object, a first line whose "format" is not 1, or a fault line with missing
// or wrong fields; the line number counts every line from 1. A last line without its line
// end that is no JSON object is where the file was cut short: it is left out and
// CutShort set (raising as above when it was the first line). CutShort is also set
// when the caller knows the text to be cut (WasCut). Notes says what becomes of the note
// lines; those read raise for missing or wrong fields as a fault line does.
TGameMetaFile ParseGameMeta(std::string_view Text, const TOtherMetaLine& Other = {},
                            bool WasCut = false, TMetaNotes Notes = TMetaNotes::Skip);

// Reads and parses the sidecar FileName, plain or compressed (gzip), a compressed one cut
// short up to its cut; raises EInOutError when it cannot be read, and as ParseGameMeta.
TGameMetaFile ReadGameMeta(const std::string& FileName, const TOtherMetaLine& Other = {},
                           TMetaNotes Notes = TMetaNotes::Skip);

// What every reader says, once, of a sidecar FileName that was cut short.
std::string MetaCutShortMessage(const std::string& FileName);

}  // namespace zv
