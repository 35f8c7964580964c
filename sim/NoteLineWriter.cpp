/*
 * Builds the fixed pieces of a note line once, in the constructor, which also sizes Line_ for the
 * longest line; each Write then fills that buffer from its start.
 */
#include "sim/NoteLineWriter.h"

#include <cstring>

#include "sim/MetaFormat.h"
#include "sim/MetaJson.h"

namespace zv {

using namespace meta_json;

TNoteLineWriter::TNoteLineWriter()
    : Start_("{"),
      HillKey_(KeyText(meta_keys::kHill)),
      AntKey_(KeyText(meta_keys::kAnt)),
      XKey_(KeyText(note_keys::kX)),
      YKey_(KeyText(note_keys::kY)),
      DxKey_(KeyText(note_keys::kDx)),
      DyKey_(KeyText(note_keys::kDy)),
      MarkKey_(KeyText(note_keys::kMark)),
      ColourKey_(KeyText(note_keys::kColour)),
      TextKey_(KeyText(note_keys::kText)) {
  AppendField(Start_, meta_keys::kKind, note_keys::kNote);
  // Start_ ends right after this key, so that Write can put the turn's number next.
  AppendKey(Start_, meta_keys::kTurn);
  // The longest line: the keys, "false", the end, ten numbers of at most 11 characters
  // and the longest text.
  size_t Longest = std::strlen("false}\n") + 10 * 11 + kMaxTextJson;
  // Write relies on this size: every key it puts must be counted here.
  for (const std::string* Key : {&Start_, &HillKey_, &AntKey_, &XKey_, &YKey_, &DxKey_, &DyKey_,
                                 &MarkKey_, &ColourKey_, &TextKey_})
    Longest += Key->size();
  Line_.resize(Longest);
}

void TNoteLineWriter::Write(std::string& Out, const TNote& Note) {
  // This text bypasses the pooled cache; WideJson_ is refilled on each call.
  WideJson_.clear();
  AppendString(WideJson_, Note.Text());
  Write(Out, Note.Turn, Note.Hill, Note.Ant, Note.X, Note.Y, Note.Mark, Note.Dx, Note.Dy,
        Note.Colour, WideJson_);
}

}  // namespace zv
