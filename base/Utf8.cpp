#include "base/Utf8.h"

#include <array>
#include <cstdint>

namespace zv {

namespace {

bool IsContinuation(unsigned char C) {
  return (C & 0xC0) == 0x80;
}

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

}  // namespace

bool IsValidUtf8(std::string_view Text) noexcept {
  uint8_t State = kAccept;
  for (const char c : Text)
    State = kNextState[State * kClassCount + kByteClass[static_cast<unsigned char>(c)]];
  return State == kAccept;
}

std::string_view Utf8CharacterAt(std::string_view Text, size_t Pos) noexcept {
  const auto Byte = [&](size_t i) { return static_cast<unsigned char>(Text[i]); };
  const unsigned char Lead = Byte(Pos);
  size_t Length = 1;
  unsigned char Low = 0x80, High = 0xBF;  // allowed range of the second byte
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    if (Lead == 0xE0) Low = 0xA0;   // no overlong forms
    if (Lead == 0xED) High = 0x9F;  // no surrogates
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    if (Lead == 0xF0) Low = 0x90;
    if (Lead == 0xF4) High = 0x8F;  // nothing above U+10FFFF
  }
  if (Length == 1 || Pos + Length > Text.size()) return Text.substr(Pos, 1);
  if (Byte(Pos + 1) < Low || Byte(Pos + 1) > High) return Text.substr(Pos, 1);
  for (size_t i = 2; i < Length; ++i)
    if (!IsContinuation(Byte(Pos + i))) return Text.substr(Pos, 1);
  return Text.substr(Pos, Length);
}

int Utf8Length(std::string_view Text) noexcept {
  int Count = 0;
  for (size_t i = 0; i < Text.size(); i += Utf8CharacterAt(Text, i).size()) ++Count;
  return Count;
}

std::string_view CutUtf8(std::string_view Text, size_t MaxBytes) noexcept {
  if (Text.size() <= MaxBytes) return Text;
  size_t End = 0;
  while (End < Text.size()) {
    const size_t Next = End + Utf8CharacterAt(Text, End).size();
    if (Next > MaxBytes) break;
    End = Next;
  }
  return Text.substr(0, End);
}

void AppendShownText(std::string& Out, std::string_view Text) {
  size_t i = 0;
  while (i < Text.size()) {
    // ASCII goes in runs: most texts are nothing else.
    size_t Plain = i;
    while (Plain < Text.size() && static_cast<unsigned char>(Text[Plain]) < 0x80) ++Plain;
    Out.append(Text.data() + i, Plain - i);
    i = Plain;
    if (i == Text.size()) break;
    const std::string_view Character = Utf8CharacterAt(Text, i);
    if (Character.size() == 1)
      Out += kReplacementCharacter;
    else
      Out += Character;
    i += Character.size();
  }
}

std::string ShownText(std::string_view Text) {
  if (IsValidUtf8(Text)) return std::string(Text);
  std::string Out;
  Out.reserve(Text.size() * 3);
  AppendShownText(Out, Text);
  return Out;
}

}  // namespace zv
