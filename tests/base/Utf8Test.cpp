// UTF-8 in one place: every view shows a text that is not UTF-8 alike, one U+FFFD for each
// byte that begins no valid sequence, and counts its characters as it shows them.
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

TEST(Utf8Test, EachByteThatBeginsNoCharacterShowsAsOneReplacementCharacter) {
  const struct {
    const char* Bytes;
    const char* Shown;
  } Cases[] = {
      {"", ""},
      {"forager Фуражир 🐜", "forager Фуражир 🐜"},
      {"\xFF\xFE\xC3(name", "\uFFFD\uFFFD\uFFFD(name"},  // a player's GetName gave these
      {"\xC1\xEE\xE1", "\uFFFD\uFFFD\uFFFD"},            // Windows-1251
      {"a\xD0", "a\uFFFD"},                              // a lead byte at the end
      {"\xE2\x82(", "\uFFFD\uFFFD("},                    // a sequence cut short
      {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},            // an overlong form
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xEF\xBF\xBD", "\uFFFD"},                        // the replacement itself is valid
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Shown);
    const std::string Shown = ShownText(c.Bytes);
    EXPECT_EQ(Shown, c.Shown);
    EXPECT_TRUE(IsValidUtf8(Shown));
    EXPECT_EQ(IsValidUtf8(c.Bytes), Shown == c.Bytes);
    // Counted as shown, so a table pads the raw name and its shown form alike.
    EXPECT_EQ(Utf8Length(c.Bytes), Utf8Length(Shown));
    std::string Appended = "x";
    AppendShownText(Appended, c.Bytes);
    EXPECT_EQ(Appended, "x" + Shown);
  }
}

}  // namespace
}  // namespace zv
