/*
 * Expands %d, %s and %% in one left-to-right pass, taking arguments in order; the argument's own
 * type, not the letter, decides how it prints.
 */
#include "log/Format.h"

#include <charconv>

namespace zv {

std::string FormatArgs(std::string_view Template, std::initializer_list<const TFormatArg*> Args) {
  std::string Result;
  Result.reserve(Template.size() + 16 * Args.size());
  auto Next = Args.begin();
  for (size_t i = 0; i < Template.size(); ++i) {
    const char c = Template[i];
    if (c != '%' || i + 1 >= Template.size()) {
      Result += c;
      continue;
    }
    const char Kind = Template[i + 1];
    if (Kind == '%') {
      Result += '%';
      ++i;
      continue;
    }
    // With an unknown letter or no argument left the % stays as text: "%d" without arguments gives
    // "%d".
    if ((Kind != 'd' && Kind != 's') || Next == Args.end()) {
      Result += c;
      continue;
    }
    const TFormatArg& Arg = **Next++;
    ++i;
    if (Arg.IsInt) {
      // A 64-bit integer takes at most 20 characters, sign included.
      char Digits[24];
      auto [End, Error] = std::to_chars(Digits, Digits + sizeof Digits, Arg.Int);
      (void)Error;
      Result.append(Digits, End);
    } else if (Arg.Text.data() == nullptr) {
      Result += Arg.Char;
    } else {
      Result += Arg.Text;
    }
  }
  return Result;
}

}  // namespace zv
