#include "sim/PlayerNote.h"

#include <cstring>

#include "log/Tokenizer.h"
#include "sim/GameMeta.h"

namespace zv {

namespace {

bool IsValidUtf8(const std::string& Text) {
  for (size_t i = 0; i < Text.size();) {
    const std::string_view Char = TTokenizer::CharacterAt(Text, i);
    if (Char.size() == 1 && static_cast<unsigned char>(Char[0]) >= 0x80) return false;
    i += Char.size();
  }
  return true;
}

}  // namespace

std::string CutUtf8(const std::string& Text, size_t MaxBytes) {
  if (Text.size() <= MaxBytes) return Text;
  size_t End = 0;
  while (End < Text.size()) {
    const size_t Next = End + TTokenizer::CharacterAt(Text, End).size();
    if (Next > MaxBytes) break;
    End = Next;
  }
  return Text.substr(0, End);
}

std::optional<TNote> CheckNote(const TAntNote& Record, int32_t X, int32_t Y, int32_t MapSize,
                               std::string& Error) {
  Error.clear();
  if (Record.Colour >= ZV_NOTE_COLOUR_COUNT) {
    Error = "неизвестный цвет заметки " + std::to_string(Record.Colour);
    return std::nullopt;
  }
  const std::string Whole(Record.Text, strnlen(Record.Text, sizeof Record.Text));
  // The cut comes first: a character broken only by the end of the field is not the
  // player's fault once it is cut away.
  std::string Text = CutUtf8(Whole, ZV_NOTE_TEXT_MAX);
  if (!IsValidUtf8(Text)) {
    Error = "текст заметки не в UTF-8";
    return std::nullopt;
  }
  TNote Note;
  Note.X = X;
  Note.Y = Y;
  Note.Colour = Record.Colour;
  Note.Text = std::move(Text);
  if (Record.Mark != 0) {
    const int64_t MarkX = int64_t{X} + Record.Dx, MarkY = int64_t{Y} + Record.Dy;
    if (MarkX >= 0 && MarkX < MapSize && MarkY >= 0 && MarkY < MapSize) {
      Note.Mark = true;
      Note.Dx = Record.Dx;
      Note.Dy = Record.Dy;
    }
  }
  if (!Note.Mark && Note.Text.empty()) return std::nullopt;
  return Note;
}

std::optional<TNote> NoteFromFields(const std::vector<TMetaField>& Fields) {
  namespace keys = note_keys;
  TNote Note;
  struct TInt {
    const char* Key;
    int32_t* Value;
  };
  const TInt Ints[] = {{meta_keys::kTurn, &Note.Turn},
                       {meta_keys::kHill, &Note.Hill},
                       {meta_keys::kAnt, &Note.Ant},
                       {keys::kX, &Note.X},
                       {keys::kY, &Note.Y},
                       {keys::kDx, &Note.Dx},
                       {keys::kDy, &Note.Dy},
                       {keys::kColour, &Note.Colour}};
  int Found = 0;
  for (const TMetaField& Field : Fields) {
    for (const TInt& Int : Ints) {
      if (Field.Key != Int.Key) continue;
      const auto* Number = std::get_if<int64_t>(&Field.Value);
      if (Number == nullptr) return std::nullopt;
      *Int.Value = static_cast<int32_t>(*Number);
      ++Found;
    }
    if (Field.Key == keys::kMark) {
      const auto* Flag = std::get_if<bool>(&Field.Value);
      if (Flag == nullptr) return std::nullopt;
      Note.Mark = *Flag;
      ++Found;
    } else if (Field.Key == keys::kText) {
      const auto* Text = std::get_if<std::string>(&Field.Value);
      if (Text == nullptr) return std::nullopt;
      Note.Text = *Text;
      ++Found;
    }
  }
  if (Found != 10) return std::nullopt;
  return Note;
}

void AddNote(TGameMeta& Meta, const TNote& Note) {
  namespace keys = note_keys;
  Meta.AddLine(keys::kNote,
               {{meta_keys::kTurn, int64_t{Note.Turn}},
                {meta_keys::kHill, int64_t{Note.Hill}},
                {meta_keys::kAnt, int64_t{Note.Ant}},
                {keys::kX, int64_t{Note.X}},
                {keys::kY, int64_t{Note.Y}},
                {keys::kDx, int64_t{Note.Dx}},
                {keys::kDy, int64_t{Note.Dy}},
                {keys::kMark, Note.Mark},
                {keys::kColour, int64_t{Note.Colour}},
                {keys::kText, Note.Text}},
               Note.Turn);
}

}  // namespace zv
