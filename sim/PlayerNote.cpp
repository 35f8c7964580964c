#include "sim/PlayerNote.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "log/Tokenizer.h"

namespace zv {

namespace {

// UTF-8 as an automaton over byte classes: a valid text (shortest forms, no surrogates,
// at most U+10FFFF) leads from kAccept back to kAccept, and anything else ends in
// kReject, which it never leaves. One table step per byte, no branch on the bytes.
//
// Its states:
constexpr uint8_t kAccept = 0;
constexpr uint8_t kReject = 1;
constexpr uint8_t kTail1 = 2;    // one continuation byte to come
constexpr uint8_t kTail2 = 3;    // two
constexpr uint8_t kTail3 = 4;    // three
constexpr uint8_t kAfterE0 = 5;  // A0..BF, then one more: no overlong three-byte form
constexpr uint8_t kAfterED = 6;  // 80..9F, then one more: no surrogate
constexpr uint8_t kAfterF0 = 7;  // 90..BF, then two more: no overlong four-byte form
constexpr uint8_t kAfterF4 = 8;  // 80..8F, then two more: nothing past U+10FFFF
constexpr size_t kStateCount = 9;

// The classes of bytes:
constexpr uint8_t kAscii = 0;
constexpr uint8_t kCont80 = 1;  // 80..8F
constexpr uint8_t kCont90 = 2;  // 90..9F
constexpr uint8_t kContA0 = 3;  // A0..BF
constexpr uint8_t kLead2 = 4;   // C2..DF
constexpr uint8_t kLeadE0 = 5;
constexpr uint8_t kLead3 = 6;  // E1..EC, EE..EF
constexpr uint8_t kLeadED = 7;
constexpr uint8_t kLeadF0 = 8;
constexpr uint8_t kLead4 = 9;  // F1..F3
constexpr uint8_t kLeadF4 = 10;
constexpr uint8_t kInvalid = 11;  // C0, C1, F5..FF
constexpr size_t kClassCount = 12;

constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> Class{};
  for (int b = 0; b < 256; ++b) {
    uint8_t c = kInvalid;
    if (b < 0x80)
      c = kAscii;
    else if (b < 0x90)
      c = kCont80;
    else if (b < 0xA0)
      c = kCont90;
    else if (b < 0xC0)
      c = kContA0;
    else if (b >= 0xC2 && b <= 0xDF)
      c = kLead2;
    else if (b == 0xE0)
      c = kLeadE0;
    else if (b == 0xED)
      c = kLeadED;
    else if (b >= 0xE1 && b <= 0xEF)
      c = kLead3;
    else if (b == 0xF0)
      c = kLeadF0;
    else if (b >= 0xF1 && b <= 0xF3)
      c = kLead4;
    else if (b == 0xF4)
      c = kLeadF4;
    Class[static_cast<size_t>(b)] = c;
  }
  return Class;
}();

constexpr std::array<uint8_t, kStateCount* kClassCount> kNextState = [] {
  std::array<uint8_t, kStateCount * kClassCount> Next{};
  Next.fill(kReject);
  const auto Set = [&](uint8_t From, uint8_t Class, uint8_t To) {
    Next[From * kClassCount + Class] = To;
  };
  Set(kAccept, kAscii, kAccept);
  Set(kAccept, kLead2, kTail1);
  Set(kAccept, kLeadE0, kAfterE0);
  Set(kAccept, kLead3, kTail2);
  Set(kAccept, kLeadED, kAfterED);
  Set(kAccept, kLeadF0, kAfterF0);
  Set(kAccept, kLead4, kTail3);
  Set(kAccept, kLeadF4, kAfterF4);
  for (uint8_t Class : {kCont80, kCont90, kContA0}) {
    Set(kTail1, Class, kAccept);
    Set(kTail2, Class, kTail1);
    Set(kTail3, Class, kTail2);
  }
  Set(kAfterE0, kContA0, kTail1);
  Set(kAfterED, kCont80, kTail1);
  Set(kAfterED, kCont90, kTail1);
  Set(kAfterF0, kCont90, kTail2);
  Set(kAfterF0, kContA0, kTail2);
  Set(kAfterF4, kCont80, kTail2);
  return Next;
}();

bool IsValidUtf8(std::string_view Text) {
  uint8_t State = kAccept;
  for (const char c : Text)
    State = kNextState[State * kClassCount + kByteClass[static_cast<unsigned char>(c)]];
  return State == kAccept;
}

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
