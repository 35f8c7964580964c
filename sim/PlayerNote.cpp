#include "sim/PlayerNote.h"

#include <cstring>

#include "log/Tokenizer.h"

namespace zv {

namespace {

// The length of the valid UTF-8 character at Text[i] (a shortest form, no surrogate, at
// most U+10FFFF), or 0 when none starts there.
size_t ValidCharAt(std::string_view Text, size_t i) {
  const auto Byte = [&](size_t k) { return static_cast<unsigned char>(Text[k]); };
  const unsigned char c = Byte(i);
  if (c < 0x80) return 1;
  size_t Size = 0;
  uint32_t Code = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    Size = 2;
    Code = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    Size = 3;
    Code = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    Size = 4;
    Code = c & 0x07u;
  } else {
    return 0;
  }
  if (i + Size > Text.size()) return 0;
  for (size_t k = 1; k < Size; ++k) {
    if ((Byte(i + k) & 0xC0u) != 0x80u) return 0;
    Code = (Code << 6) | (Byte(i + k) & 0x3Fu);
  }
  if ((Size == 3 && (Code < 0x800 || (Code >= 0xD800 && Code <= 0xDFFF))) ||
      (Size == 4 && (Code < 0x10000 || Code > 0x10FFFF)))
    return 0;
  return Size;
}

bool IsValidUtf8(std::string_view Text) {
  for (size_t i = 0; i < Text.size();) {
    // Plain ASCII, the usual text, eight bytes at a time.
    if (i + 8 <= Text.size()) {
      uint64_t Word;
      std::memcpy(&Word, Text.data() + i, 8);
      if ((Word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const size_t Size = ValidCharAt(Text, i);
    if (Size == 0) return false;
    i += Size;
  }
  return true;
}

}  // namespace

std::string_view CutUtf8(std::string_view Text, size_t MaxBytes) {
  if (Text.size() <= MaxBytes) return Text;
  size_t End = 0;
  while (End < Text.size()) {
    const size_t Next = End + TTokenizer::CharacterAt(Text, End).size();
    if (Next > MaxBytes) break;
    End = Next;
  }
  return Text.substr(0, End);
}

void TNote::SetText(std::string_view Value) {
  const std::string_view Kept = CutUtf8(Value, ZV_NOTE_TEXT_MAX);
  std::memset(TextBytes, 0, sizeof TextBytes);
  std::memcpy(TextBytes, Kept.data(), Kept.size());
  TextSize = static_cast<uint8_t>(Kept.size());
}

bool CheckNote(const TAntNote& Record, int32_t X, int32_t Y, int32_t MapSize, TNote& Note,
               std::string& Error) {
  if (Record.Colour >= ZV_NOTE_COLOUR_COUNT) {
    Error = "неизвестный цвет заметки " + std::to_string(Record.Colour);
    return false;
  }
  const std::string_view Whole(Record.Text, strnlen(Record.Text, sizeof Record.Text));
  // The cut comes first: a character broken only by the end of the field is not the
  // player's fault once it is cut away.
  const std::string_view Text = CutUtf8(Whole, ZV_NOTE_TEXT_MAX);
  if (!IsValidUtf8(Text)) {
    Error = "текст заметки не в UTF-8";
    return false;
  }
  Note.X = X;
  Note.Y = Y;
  Note.Colour = Record.Colour;
  Note.Mark = false;
  Note.Dx = Note.Dy = 0;
  std::memcpy(Note.TextBytes, Text.data(), Text.size());
  if (Text.size() < sizeof Note.TextBytes)
    std::memset(Note.TextBytes + Text.size(), 0, sizeof Note.TextBytes - Text.size());
  Note.TextSize = static_cast<uint8_t>(Text.size());
  if (Record.Mark != 0) {
    const int64_t MarkX = int64_t{X} + Record.Dx, MarkY = int64_t{Y} + Record.Dy;
    if (MarkX >= 0 && MarkX < MapSize && MarkY >= 0 && MarkY < MapSize) {
      Note.Mark = true;
      Note.Dx = Record.Dx;
      Note.Dy = Record.Dy;
    }
  }
  return Note.Mark || Note.TextSize > 0;
}

}  // namespace zv
