/*
 * Checks how TTokenizer reads words, signed integers and quoted strings from a text, and how its
 * static escaping writes strings that it can read back. Each read starts where the previous one
 * left the cursor, so the order of calls within a test matters. The error type tells the failures
 * apart: ERangeError when the text runs out, EConvertError for a word that is no int32,
 * EZuviranException for a missing opening quote. Messages are compared along with the types, so
 * rewording one in the tokenizer breaks these tests.
 */
#include "log/Tokenizer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ZuviranException.h"
#include "support/ExpectThrow.h"

namespace zv {
namespace {

constexpr const char* kEndOfText = "Неожиданный конец строки";

TEST(TokenizerTest, ReadsWordsAndIntegersAcrossBlanksAndTabs) {
  TTokenizer t("AddFood  1\t2 3");
  EXPECT_EQ(t.ReadWord(), "AddFood");
  EXPECT_EQ(t.ReadInt(), 1);
  EXPECT_EQ(t.ReadInt(), 2);
  EXPECT_EQ(t.ReadInt(), 3);
  EXPECT_TRUE(t.AtEnd());
  EXPECT_THROW_MESSAGE(t.ReadInt(), ERangeError, kEndOfText);
}

// The comma is neither whitespace nor a word character, so the second read gives an empty word and
// stays at 1. A caller that loops on ReadWord must check for an empty result, or it would stand on
// the comma for ever.
TEST(TokenizerTest, EmptyWordDoesNotMove) {
  TTokenizer t("x,y");
  EXPECT_EQ(t.ReadWord(), "x");
  EXPECT_EQ(t.Cursor(), 1u);
  EXPECT_EQ(t.ReadWord(), "");
  EXPECT_EQ(t.Cursor(), 1u);
  EXPECT_EQ(t.Current(), ',');
}

TEST(TokenizerTest, WhitespaceAtTheEndRaisesInsteadOfGivingAnEmptyResult) {
  struct Case {
    const char* Text;
    const char* FirstWord;  // read before the text runs out, or null
  };
  const Case Cases[] = {{"", nullptr}, {"   ", nullptr}, {" \t\r\n ", nullptr}, {"abc  \t", "abc"}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Text);
    TTokenizer t(c.Text);
    if (c.FirstWord) {
      EXPECT_EQ(t.ReadWord(), c.FirstWord);
    }
    // The four calls share one tokenizer: after a failed read, the next must fail the same way.
    EXPECT_THROW_MESSAGE(t.ReadWord(), ERangeError, kEndOfText);
    EXPECT_THROW_MESSAGE(t.ReadInt(), ERangeError, kEndOfText);
    EXPECT_THROW_MESSAGE(t.ReadString(), ERangeError, kEndOfText);
    EXPECT_THROW_MESSAGE(t.SkipWhitespace(), ERangeError, kEndOfText);
  }
}

TEST(TokenizerTest, OnlyTabLineFeedCarriageReturnAndBlankAreWhitespace) {
  // A vertical tab, a form feed or a NUL is an ordinary character: it ends a word and
  // cannot start one.
  for (const char* Text : {"\v1", "\f1",
                           "\x01"
                           "1"}) {
    SCOPED_TRACE(static_cast<int>(Text[0]));
    TTokenizer t(Text);
    EXPECT_EQ(t.ReadWord(), "");
    EXPECT_EQ(t.Cursor(), 0u);
  }
  // The explicit length 5 keeps the NUL in the view; built from the bare literal, it would end
  // after "ab".
  TTokenizer Nul(std::string_view("ab\0cd", 5));
  EXPECT_EQ(Nul.ReadWord(), "ab");
  EXPECT_EQ(Nul.Cursor(), 2u);
}

TEST(TokenizerTest, WordCharactersAreSignsDigitsAndAsciiLetters) {
  struct Case {
    const char* Text;
    const char* Word;
  };
  // Signs count anywhere in a word, not just in front, which is why ReadInt gets "1-2" as one word
  // and refuses it instead of returning 1.
  const Case Cases[] = {
      {"Az09+-z_rest", "Az09+-z"},
      {"abc\"def", "abc"},
      {"abcЖ", "abc"},  // Cyrillic letters are not word characters
      {"a.b", "a"},
      {"  -+12x", "-+12x"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Text);
    TTokenizer t(c.Text);
    EXPECT_EQ(t.ReadWord(), c.Word);
  }
}

TEST(TokenizerTest, ReadsSignedDecimalIntegers) {
  struct Case {
    const char* Text;
    int32_t Value;
  };
  // INT32_MIN has no positive counterpart in 32 bits, so its digits cannot be gathered as a
  // positive int32 and negated afterwards. The long run of zeros shows that the value is limited,
  // not the number of digits.
  const Case Cases[] = {
      {"-7", -7},
      {"+7", 7},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"+2147483647", 2147483647},
      {"000000000000000000042", 42},
      {"12,3", 12},  // the comma ends the word
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Text);
    TTokenizer t(c.Text);
    EXPECT_EQ(t.ReadInt(), c.Value);
  }
}

TEST(TokenizerTest, RefusesWordsThatAreNoInt32) {
  struct Case {
    const char* Text;
    const char* Word;
  };
  // The error quotes the whole word, not just the part that failed. For ",5" the word is empty,
  // yet text remains, so this is a conversion error and not the end of the text.
  const Case Cases[] = {
      {"12ab", "12ab"},
      {"2147483648", "2147483648"},
      {"-2147483649", "-2147483649"},
      {"99999999999999999999999", "99999999999999999999999"},
      {"18446744073709551617", "18446744073709551617"},  // 2^64 + 1 must not wrap to 1
      {"-4294967297", "-4294967297"},                    // nor -(2^32 + 1) to -1
      {"+", "+"},
      {"-", "-"},
      {"+-1", "+-1"},
      {"--1", "--1"},
      {"1-2", "1-2"},
      {"0x1F", "0x1F"},
      {",5", ""},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Text);
    TTokenizer t(c.Text);
    EXPECT_THROW_MESSAGE(t.ReadInt(), EConvertError,
                         "\"" + std::string(c.Word) + "\" не является целым числом");
  }
}

TEST(TokenizerTest, ReadStringResolvesEscapesAndStopsOnTheClosingQuote) {
  TTokenizer t(R"("p\"q\\r")");
  EXPECT_EQ(t.ReadString(), "p\"q\\r");
  // Counting the quotes and backslashes of the source text, the closing quote is at index 8.
  // ReadString stops on it, so the caller has to step over it before reading on.
  EXPECT_EQ(t.Cursor(), 8u);
  EXPECT_EQ(t.Current(), '"');

  struct Case {
    const char* Text;
    const char* Value;
  };
  const Case Cases[] = {
      {R"("")", ""},
      {R"(  "a b")", "a b"},
      {R"("\n")", "n"},  // a backslash takes the next character literally
      {R"("Муравей \"Ж\"")", "Муравей \"Ж\""},
      {"\"tab\there\"", "tab\there"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Text);
    TTokenizer s(c.Text);
    EXPECT_EQ(s.ReadString(), c.Value);
  }
}

TEST(TokenizerTest, ReadStringWithoutClosingQuoteRaisesEndOfText) {
  // In the second text the last quote is escaped and so belongs to the content; in the third the
  // backslash has no character left to take.
  for (const char* Text : {R"("abc)", R"("abc\")", R"("ab\)", "\""}) {
    SCOPED_TRACE(Text);
    TTokenizer t(Text);
    EXPECT_THROW_MESSAGE(t.ReadString(), ERangeError, kEndOfText);
  }
}

TEST(TokenizerTest, ReadStringWithoutOpeningQuoteNamesTheWholeCharacterFound) {
  struct Case {
    std::string Text;
    std::string Found;
  };
  const Case Cases[] = {
      {"abc", "a"},
      {"  Жук", "Ж"},                                // a two-byte UTF-8 character, both bytes
      {"€uro", "€"},                                 // three bytes
      {"\xF0\x9F\x90\x9C ant", "\xF0\x9F\x90\x9C"},  // four bytes
      {"\xFF"
       "abc",
       "\xFF"},                  // no UTF-8 at all: the single byte
      {"\xD0", "\xD0"},          // a sequence cut off by the end of the text
      {"\xE2\x82x", "\xE2"},     // a sequence broken by an ASCII character
      {"\xC0\x80", "\xC0"},      // an overlong form is no character
      {"\xED\xA0\x80", "\xED"},  // nor is a surrogate
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Text);
    TTokenizer t(c.Text);
    EXPECT_THROW_MESSAGE(t.ReadString(), EZuviranException,
                         "Непредвиденный символ <" + c.Found + ">. Ожидался символ <\">.");
  }
}

TEST(TokenizerTest, EscapeRefusesLineBreaksWithAGeneralError) {
  for (const char* Bad : {"\r", "\n"}) {
    SCOPED_TRACE(static_cast<int>(Bad[0]));
    const std::string S = std::string("ab") + Bad + "cd";
    EXPECT_THROW_MESSAGE(TTokenizer::Escape(S), Exception,
                         std::string("Недопустимый символ \"") + Bad + "\"");
    // The handler for the narrower type comes first, because one for Exception would also take
    // types derived from it. A call that raises nothing passes here, but the check above catches
    // that.
    try {
      TTokenizer::Escape(S);
    } catch (const EZuviranException&) {
      ADD_FAILURE() << "the escaping error is not one of the system's own";
    } catch (const Exception&) {
    }
  }
  std::string Out = "kept";
  // The line break comes last, after characters that can be escaped, so output written before the
  // refusal would show up in Out.
  EXPECT_THROW(TTokenizer::AppendEscaped(Out, "\"x\"\n"), Exception);
  EXPECT_EQ(Out, "kept");
}

TEST(TokenizerTest, EscapeAndReadStringRoundTrip) {
  const std::string Strings[] = {
      "",
      "plain",
      "\"",
      "\\",
      "\\\"",
      "end\\",
      "ant2 The \"best\"",
      "Тест \"Ж\" \\ 終わり",
      std::string("nul\0inside", 10),
      "\ttab\x01\x7F\xFF",
  };
  EXPECT_EQ(TTokenizer::Escape(""), "");
  EXPECT_EQ(TTokenizer::Escape(R"(a"b\c)"), R"(a\"b\\c)");
  for (const std::string& S : Strings) {
    SCOPED_TRACE(S);
    const std::string Quoted = "\"" + TTokenizer::Escape(S) + "\" tail";
    TTokenizer t(Quoted);
    EXPECT_EQ(t.ReadString(), S);
    // The closing quote and " tail" make 6 characters, so the cursor must be on that quote: for
    // "plain" the size is 12 and the cursor 6.
    EXPECT_EQ(t.Cursor(), Quoted.size() - 6);
  }
}

}  // namespace
}  // namespace zv
