// UTF-8 in one place: how a text is cut into characters, checked, counted, cut short and
// shown. The log keeps the bytes a player gave as they were; whatever a user reads (a
// table, a sidecar, JSON, a page, the window) shows them through ShownText, so that every
// view shows the same characters and counts them alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

// U+FFFD, which stands for each byte that begins no valid sequence.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The character of Text that begins at byte Pos (Pos < Text.size()): the whole sequence
// when a valid one (its shortest form, no surrogate, at most U+10FFFF) starts there,
// otherwise the single byte.
std::string_view Utf8CharacterAt(std::string_view Text, size_t Pos) noexcept;

// Whether Text is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view Text) noexcept;

// The number of characters in Text, a byte that begins no valid sequence counting as one
// (as it is shown: one U+FFFD).
int Utf8Length(std::string_view Text) noexcept;

// Text cut to at most MaxBytes bytes, before the first character that would not fit
// whole (a byte that begins no valid sequence counts as one character).
std::string_view CutUtf8(std::string_view Text, size_t MaxBytes) noexcept;

// Text as it is shown: valid UTF-8 unchanged, each byte that begins no valid sequence
// replaced by U+FFFD. "\xFF\xFE\xC3(name" shows as "���(name".
std::string ShownText(std::string_view Text);
// The same, appended to Out.
void AppendShownText(std::string& Out, std::string_view Text);

}  // namespace zv
