#include "log/Tokenizer.h"

#include "log/Format.h"
#include "log/ZuviranException.h"

namespace zv {

namespace {

bool IsContinuation(unsigned char C) {
  return (C & 0xC0) == 0x80;
}

}  // namespace

void TTokenizer::RaiseEndOfText() {
  // Reading a character beyond the line is an index outside the text, the range error;
  // the line is no list.
  throw ERangeError("Неожиданный конец строки");
}

int32_t TTokenizer::ReadInt() {
  // Converts while the word is read, so the usual short number costs a single pass.
  SkipWhitespace();
  const size_t Start = Cursor_;
  bool Negative = false;
  if (Text_[Cursor_] == '+' || Text_[Cursor_] == '-') {
    Negative = Text_[Cursor_] == '-';
    ++Cursor_;
  }
  const size_t FirstDigit = Cursor_;
  // Stops growing past 2^31, so no run of digits can overflow, and the most negative
  // int32 still fits.
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  int64_t Magnitude = 0;
  while (Cursor_ < Text_.size()) {
    const unsigned Digit = static_cast<unsigned char>(Text_[Cursor_]) - unsigned{'0'};
    if (Digit > 9) break;
    if (Magnitude <= kLimit) Magnitude = Magnitude * 10 + Digit;
    ++Cursor_;
  }
  bool Valid = Cursor_ > FirstDigit && Magnitude <= (Negative ? kLimit : INT32_MAX);
  if (Cursor_ < Text_.size() && IsWordCharacter(Text_[Cursor_])) {
    Valid = false;
    // The rest of the word belongs to the message.
    while (Cursor_ < Text_.size() && IsWordCharacter(Text_[Cursor_])) ++Cursor_;
  }
  if (!Valid) {
    throw EConvertError(
        Format("\"%s\" не является целым числом", Text_.substr(Start, Cursor_ - Start)));
  }
  return static_cast<int32_t>(Negative ? -Magnitude : Magnitude);
}

std::string TTokenizer::ReadString() {
  SkipWhitespace();
  if (Text_[Cursor_] != '"') {
    throw EZuviranException(
        Format("Непредвиденный символ <%s>. Ожидался символ <\">.", CharacterAt(Text_, Cursor_)));
  }
  Next();
  std::string Result;
  for (;;) {
    // Copies the plain stretches in one piece; only quotes and backslashes need a look.
    size_t Stop = Cursor_;
    while (Stop < Text_.size() && Text_[Stop] != '"' && Text_[Stop] != '\\') ++Stop;
    Result.append(Text_.data() + Cursor_, Stop - Cursor_);
    Cursor_ = Stop;
    const char C = Current();
    if (C == '"') return Result;
    Next();
    Result += Current();
    Next();
  }
}

void TTokenizer::AppendEscaped(std::string& Out, std::string_view S) {
  // Checked before anything is appended so that a refused string leaves Out as it was.
  const size_t Bad = S.find_first_of("\r\n");
  if (Bad != std::string_view::npos) throw Exception(Format("Недопустимый символ \"%s\"", S[Bad]));
  size_t Start = 0;
  for (;;) {
    const size_t Special = S.find_first_of("\"\\", Start);
    if (Special == std::string_view::npos) {
      Out.append(S.data() + Start, S.size() - Start);
      return;
    }
    Out.append(S.data() + Start, Special - Start);
    Out += '\\';
    Out += S[Special];
    Start = Special + 1;
  }
}

std::string TTokenizer::Escape(std::string_view S) {
  std::string Result;
  Result.reserve(S.size() * 2);
  AppendEscaped(Result, S);
  Result.shrink_to_fit();
  return Result;
}

std::string_view TTokenizer::CharacterAt(std::string_view Text, size_t Pos) noexcept {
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

}  // namespace zv
