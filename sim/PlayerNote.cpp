#include "sim/PlayerNote.h"

#include <cstring>

#include "log/Tokenizer.h"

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

}  // namespace zv
