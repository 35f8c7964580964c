#include "sim/MetaJson.h"

#include <charconv>
#include <cstdio>

#include "base/Utf8.h"

namespace zv::meta_json {

void AppendString(std::string& Out, std::string_view Text) {
  Out += '"';
  for (size_t i = 0; i < Text.size();) {
    // Characters that stand for themselves go in runs: a sidecar may hold millions of texts.
    size_t Plain = i;
    while (Plain < Text.size()) {
      const auto c = static_cast<unsigned char>(Text[Plain]);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
      ++Plain;
    }
    if (Plain > i) {
      Out.append(Text.data() + i, Plain - i);
      i = Plain;
      if (i == Text.size()) break;
    }
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c >= 0x80) {
      // A run of bytes from 0x80 up, shown as every view shows it: no character of UTF-8
      // beyond ASCII holds an ASCII byte, so the run is cut nowhere inside one.
      size_t End = i;
      while (End < Text.size() && static_cast<unsigned char>(Text[End]) >= 0x80) ++End;
      AppendShownText(Out, Text.substr(i, End - i));
      i = End;
      continue;
    }
    ++i;
    if (c == '"' || c == '\\') {
      Out += '\\';
      Out += static_cast<char>(c);
    } else if (c < 0x20) {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04x", c);
      Out += Escape;
    } else {
      Out += static_cast<char>(c);
    }
  }
  Out += '"';
}

void AppendInt(std::string& Out, int64_t Value) {
  char Digits[24];
  const auto Result = std::to_chars(Digits, Digits + sizeof Digits, Value);
  Out.append(Digits, Result.ptr);
}

void AppendKey(std::string& Out, const char* Key) {
  if (Out.back() != '{') Out += ", ";
  AppendString(Out, Key);
  Out += ": ";
}

void AppendField(std::string& Out, const char* Key, int64_t Value) {
  AppendKey(Out, Key);
  AppendInt(Out, Value);
}

std::string KeyText(const char* Key) {
  std::string Text = ", ";
  AppendString(Text, Key);
  Text += ": ";
  return Text;
}

void AppendField(std::string& Out, const char* Key, std::string_view Value) {
  AppendKey(Out, Key);
  AppendString(Out, Value);
}

}  // namespace zv::meta_json
