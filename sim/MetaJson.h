// How the sidecar's writer puts its lines together (sim/MetaFormat.h gives the names):
// fields written as `"key": value` after ", " (none before the first), texts as JSON
// strings that every reader can parse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::meta_json {

// Appends Text as a JSON string, shown as ShownText shows it (a byte that begins no valid
// UTF-8 sequence becomes U+FFFD), so every reader can parse the line.
void AppendString(std::string& Out, std::string_view Text);
// Appends Value in decimal, as std::to_string writes it.
void AppendInt(std::string& Out, int64_t Value);
// Appends the key of a field, after ", " unless Out ends with the object's '{'.
void AppendKey(std::string& Out, const char* Key);
void AppendField(std::string& Out, const char* Key, int64_t Value);
void AppendField(std::string& Out, const char* Key, std::string_view Value);
// The text between a field's value and the next one's: what AppendKey writes after the
// first field.
std::string KeyText(const char* Key);

}  // namespace zv::meta_json
