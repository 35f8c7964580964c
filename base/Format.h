// Message templates: %d takes an integer, %s a string or a single character, filled
// in order; %% is a percent sign. A placeholder without an argument stays as written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace zv {

// One argument of Format: an integer or a text.
struct TFormatArg {
  bool IsInt;
  long long Int;
  std::string_view Text;
  char Char;  // holds a single character passed by value; Text then points at it

  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>)
      TFormatArg(T Value)
      : IsInt(true), Int(static_cast<long long>(Value)), Text(), Char(0) {}
  TFormatArg(char Value) : IsInt(false), Int(0), Text(), Char(Value) {}
  TFormatArg(const char* Value) : IsInt(false), Int(0), Text(Value), Char(0) {}
  TFormatArg(std::string_view Value) : IsInt(false), Int(0), Text(Value), Char(0) {}
  TFormatArg(const std::string& Value) : IsInt(false), Int(0), Text(Value), Char(0) {}

  TFormatArg(const TFormatArg&) = delete;
  TFormatArg& operator=(const TFormatArg&) = delete;
};

std::string FormatArgs(std::string_view Template, std::initializer_list<const TFormatArg*> Args);

// Fills Template with Args in order ("%s\r\n%s", "Неизвестное действие %d").
template <typename... Ts>
std::string Format(std::string_view Template, const Ts&... Args) {
  return [&](const auto&... Wrapped) {
    return FormatArgs(Template, {&Wrapped...});
  }(TFormatArg(Args)...);
}

// Count complete turns with the words agreeing with it, for the messages that say how
// many a log holds: "1 полный ход", "3 полных хода", "5 полных ходов".
std::string CompleteTurnsText(int64_t Count);
// The same after "после": "1 полного хода", "5 полных ходов".
std::string AfterCompleteTurnsText(int64_t Count);

}  // namespace zv
