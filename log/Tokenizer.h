// TTokenizer reads one log line from left to right and hands out its pieces: words,
// integers and double-quoted strings with backslash escapes. Escape produces the inside
// of a quoted string so that ReadString gives the same string back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// The character classes of the log lines, looked up by byte: TAB, LF, CR and blank are
// whitespace; +, -, the digits and the ASCII letters make words. Every other byte (any
// byte of a non-ASCII character too) is neither.
inline constexpr unsigned char kWhitespaceClass = 1;
inline constexpr unsigned char kWordClass = 2;

struct TCharacterClasses {
  unsigned char Of[256] = {};
  constexpr TCharacterClasses() {
    for (const char C : {'\t', '\n', '\r', ' '})
      Of[static_cast<unsigned char>(C)] = kWhitespaceClass;
    for (int C = '0'; C <= '9'; ++C) Of[C] = kWordClass;
    for (int C = 'A'; C <= 'Z'; ++C) Of[C] = kWordClass;
    for (int C = 'a'; C <= 'z'; ++C) Of[C] = kWordClass;
    Of[static_cast<unsigned char>('+')] = kWordClass;
    Of[static_cast<unsigned char>('-')] = kWordClass;
  }
};

inline constexpr TCharacterClasses kCharacterClasses{};

class TTokenizer {
 public:
  // Reads Text from its first character. The tokenizer does not copy Text: the
  // characters it views must stay alive and unchanged while the tokenizer and every
  // word returned by ReadWord are in use.
  explicit TTokenizer(std::string_view Text) noexcept : Text_(Text), Cursor_(0) {}

  // The 0-based index in the text of the current character; 0 after construction.
  size_t Cursor() const noexcept { return Cursor_; }

  // True when the text is used up.
  bool AtEnd() const noexcept { return Cursor_ >= Text_.size(); }

  // The character at the cursor. Raises the end-of-text error (ERangeError: the
  // character index lies outside the text) when the text is used up.
  char Current() const {
    if (AtEnd()) RaiseEndOfText();
    return Text_[Cursor_];
  }

  // Moves the cursor one character on.
  void Next() noexcept { ++Cursor_; }

  // Moves past TAB, LF, CR and blank. Raises the end-of-text error when the text is
  // used up or only whitespace remains, so no read ever returns an empty result
  // for lack of text.
  void SkipWhitespace();

  // The next run of word characters (+, -, 0-9, A-Z, a-z), after whitespace. Empty,
  // with the cursor left on it, when the character after the whitespace is no word
  // character. The result views the tokenizer's text. Raises the end-of-text error.
  std::string_view ReadWord();

  // The next word as a signed 32-bit decimal integer with an optional leading + or -.
  // Raises EConvertError naming the word when it is not such a number (empty, with
  // other characters, out of range), and the end-of-text error.
  int32_t ReadInt();

  // The next double-quoted string with its escapes resolved: a backslash takes the
  // character after it literally. The cursor stays on the closing quote. Raises
  // EZuviranException "Непредвиденный символ <%s>. Ожидался символ <\">." when no quote
  // opens the string, and the end-of-text error when it is not closed.
  std::string ReadString();

  // The quoted-string form of S without the surrounding quotes: a backslash before
  // every double quote and backslash. Raises Exception "Недопустимый символ \"%s\"" when
  // S holds CR or LF.
  static std::string Escape(std::string_view S);

  // Appends the quoted-string form of S to Out; raises as Escape and then leaves Out
  // unchanged.
  static void AppendEscaped(std::string& Out, std::string_view S);

  static bool IsWhitespace(char C) noexcept { return ClassOf(C) & kWhitespaceClass; }
  static bool IsWordCharacter(char C) noexcept { return ClassOf(C) & kWordClass; }

  // Raises the end-of-text error: ERangeError "Неожиданный конец строки".
  [[noreturn]] static void RaiseEndOfText();

 private:
  static unsigned char ClassOf(char C) noexcept {
    return kCharacterClasses.Of[static_cast<unsigned char>(C)];
  }

  std::string_view Text_;
  size_t Cursor_;
};

inline void TTokenizer::SkipWhitespace() {
  while (IsWhitespace(Current())) Next();
}

inline std::string_view TTokenizer::ReadWord() {
  SkipWhitespace();
  const size_t Start = Cursor_;
  while (Cursor_ < Text_.size() && IsWordCharacter(Text_[Cursor_])) ++Cursor_;
  return Text_.substr(Start, Cursor_ - Start);
}

}  // namespace zv
