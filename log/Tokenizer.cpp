#include "log/Tokenizer.h"

#include "base/Format.h"
#include "base/Utf8.h"
#include "base/ZuviranException.h"

namespace zv {

namespace {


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
    throw EZuviranException(Format("Непредвиденный символ <%s>. Ожидался символ <\">.",
                                   Utf8CharacterAt(Text_, Cursor_)));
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

}  // namespace zv
