#include "sim/PlayerNote.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Utf8.h"

namespace zv {

namespace {

#if !defined(__SSE2__)
// The usual note, ASCII and two-byte characters only (Latin, Cyrillic, Greek...), checked
// eight bytes at a time: 1 when the Size bytes at Field are valid UTF-8 of that kind, 0
// when they are not valid UTF-8 at all, -1 when they hold a longer form, which only
// IsValidUtf8 tells. Field must have Size bytes rounded up to eight readable.
int CheckShortForms(const char* Field, size_t Size) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  constexpr uint64_t kLow4 = 0x1E1E1E1E1E1E1E1Eull;
  constexpr uint64_t kUpTo7F = 0x7E7E7E7E7E7E7E7Eull;
  uint64_t Carry = 0;  // the word before ended in a lead byte: this one opens with its tail
  for (size_t i = 0; i < Size; i += 8) {
    uint64_t Word;
    std::memcpy(&Word, Field + i, 8);
    if (Size - i < 8) Word &= (uint64_t{1} << (8 * (Size - i))) - 1;
    // The top bit of each byte: 10xxxxxx, 11xxxxxx, 111xxxxx.
    const uint64_t Tail = Word & ~(Word << 1) & kHigh;
    const uint64_t Lead = Word & (Word << 1) & kHigh;
    if ((Lead & (Word << 2)) != 0) return -1;
    // C0 and C1 would be overlong: a lead with nothing in its bits 1 to 4.
    const uint64_t Payload = ((Word & kLow4) + kUpTo7F) & kHigh;
    if ((Lead & ~Payload) != 0) return 0;
    // Each lead byte is followed by one tail byte, and each tail byte follows a lead.
    if (Tail != ((Lead << 8) | Carry)) return 0;
    Carry = Lead >> 56;
  }
  return Carry == 0 ? 1 : 0;
#else
  (void)Field;
  (void)Size;
  return -1;
#endif
}

#endif

}  // namespace

void TNote::SetText(std::string_view Value) {
  const std::string_view Kept = CutUtf8(Value, ZV_NOTE_TEXT_MAX);
  std::memset(TextBytes, 0, sizeof TextBytes);
  std::memcpy(TextBytes, Kept.data(), Kept.size());
  TextSize = static_cast<uint8_t>(Kept.size());
}

namespace {

// The record's text at one look: Size receives its length (up to its first zero, or the
// whole field). 1 when the text is valid UTF-8 of ASCII and two-byte characters only
// (Latin, Cyrillic, Greek...: the usual note), 0 when it is no valid UTF-8, -1 when it
// holds a longer form, which only IsValidUtf8 tells, or is longer than ZV_NOTE_TEXT_MAX
// and is cut before it is checked.
int ScanText(const TAntNote& Record, size_t& Size) {
  static_assert(sizeof Record.Text == 64);
#if defined(__SSE2__)
  // Sixteen bytes at a time, up to the part with the first zero, one bit a byte and no
  // branch on the bytes. As signed bytes, 80..BF lie below -64, 80..C1 below -62, and
  // E0..FF above -33 (with ASCII).
  uint64_t High = 0, Tail = 0, Below = 0, Longer = 0;
  const auto Bits = [](__m128i Mask, int Part) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(Mask))) << (16 * Part);
  };
  Size = sizeof Record.Text;
  for (int Part = 0; Part < 4; ++Part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Record.Text) + Part);
    High |= Bits(v, Part);
    Tail |= Bits(_mm_cmplt_epi8(v, _mm_set1_epi8(-64)), Part);
    Below |= Bits(_mm_cmplt_epi8(v, _mm_set1_epi8(-62)), Part);
    Longer |= Bits(_mm_cmpgt_epi8(v, _mm_set1_epi8(-33)), Part);
    const auto Zero =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    if (Zero != 0) {
      Size = 16 * static_cast<size_t>(Part) + static_cast<size_t>(__builtin_ctz(Zero));
      break;
    }
  }
  if (Size > ZV_NOTE_TEXT_MAX) return -1;
  const uint64_t In = (uint64_t{1} << Size) - 1;
  Longer &= High;  // E0..FF
  if ((Longer & In) != 0) return -1;
  if ((Below & ~Tail & In) != 0) return 0;        // C0 and C1 would be overlong
  const uint64_t Lead = High & ~Below & ~Longer;  // C2..DF
  // Each lead byte is followed by one tail byte, and each tail byte follows a lead (a
  // lead at the end would want a tail past it, outside In).
  return (Tail & In) == ((Lead & In) << 1) ? 1 : 0;
#else
  Size = strnlen(Record.Text, sizeof Record.Text);
  if (Size > ZV_NOTE_TEXT_MAX) return -1;
  return CheckShortForms(Record.Text, Size);
#endif
}

}  // namespace

size_t NoteTextLength(const TAntNote& Record) {
#if defined(__SSE2__)
  for (int Part = 0; Part < 4; ++Part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Record.Text) + Part);
    const auto Zero =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    if (Zero != 0) return 16 * static_cast<size_t>(Part) + static_cast<size_t>(__builtin_ctz(Zero));
  }
  return sizeof Record.Text;
#else
  return strnlen(Record.Text, sizeof Record.Text);
#endif
}

bool CheckNoteRecord(const TAntNote& Record, int32_t X, int32_t Y, int32_t MapSize,
                     TCheckedNote& Checked, std::string& Error) {
  if (Record.Colour >= ZV_NOTE_COLOUR_COUNT) [[unlikely]] {
    Error = "неизвестный цвет заметки " + std::to_string(Record.Colour);
    return false;
  }
  size_t Size = 0;
  const int Short = ScanText(Record, Size);
  // The cut comes first: a character broken only by the end of the field is not the
  // player's fault once it is cut away.
  const std::string_view Whole(Record.Text, Size);
  const std::string_view Text = Size <= ZV_NOTE_TEXT_MAX ? Whole : CutUtf8(Whole, ZV_NOTE_TEXT_MAX);
  if (Short == 0 || (Short < 0 && !IsValidUtf8(Text))) [[unlikely]] {
    Error = "текст заметки не в UTF-8";
    return false;
  }
  Checked.Text = Text;
  Checked.Mark = NoteMarkStays(Record, X, Y, MapSize);
  return true;
}

bool CheckNote(const TAntNote& Record, int32_t X, int32_t Y, int32_t MapSize, TNote& Note,
               std::string& Error) {
  TCheckedNote Checked;
  if (!CheckNoteRecord(Record, X, Y, MapSize, Checked, Error)) return false;
  Note.X = X;
  Note.Y = Y;
  Note.Colour = Record.Colour;
  Note.Mark = Checked.Mark;
  Note.Dx = Checked.Mark ? Record.Dx : 0;
  Note.Dy = Checked.Mark ? Record.Dy : 0;
  // The text starts the record's field, which is longer than the note's: one copy of
  // fixed size, then the bytes past the text cleared.
  static_assert(sizeof Record.Text >= sizeof Note.TextBytes);
  std::memcpy(Note.TextBytes, Record.Text, sizeof Note.TextBytes);
  std::memset(Note.TextBytes + Checked.Text.size(), 0, sizeof Note.TextBytes - Checked.Text.size());
  Note.TextSize = static_cast<uint8_t>(Checked.Text.size());
  return Checked.Said();
}

}  // namespace zv
