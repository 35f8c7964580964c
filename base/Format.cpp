/*
 * Fills message templates in one left-to-right pass; the turn-count texts first pick a Russian
 * noun form, then format the number into its template.
 */
#include "base/Format.h"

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
    // With an unknown letter or no argument left, only the percent sign is copied; the letter
    // follows as plain text.
    if ((Kind != 'd' && Kind != 's') || Next == Args.end()) {
      Result += c;
      continue;
    }
    // The argument's own type decides the output, so %d and %s act alike.
    const TFormatArg& Arg = **Next++;
    ++i;
    if (Arg.IsInt) {
      char Digits[24];
      auto [End, Error] = std::to_chars(Digits, Digits + sizeof Digits, Arg.Int);
      (void)Error;
      Result.append(Digits, End);
    } else if (Arg.Text.data() == nullptr) {
      // A null Text marks an argument built from a single character.
      Result += Arg.Char;
    } else {
      Result += Arg.Text;
    }
  }
  return Result;
}

namespace {

// Which of the three forms a Russian noun takes after the number Count.
enum class TCountForm { One, Few, Many };
TCountForm CountForm(int64_t Count) {
  const int64_t Tens = (Count < 0 ? -Count : Count) % 100, Units = Tens % 10;
  // Tested before the units: 12 gives Many despite ending in 2, while 22 gives Few.
  if (Tens >= 11 && Tens <= 14) return TCountForm::Many;
  if (Units == 1) return TCountForm::One;
  if (Units >= 2 && Units <= 4) return TCountForm::Few;
  return TCountForm::Many;
}

}  // namespace

std::string CompleteTurnsText(int64_t Count) {
  switch (CountForm(Count)) {
    case TCountForm::One:
      return Format("%d полный ход", Count);
    case TCountForm::Few:
      return Format("%d полных хода", Count);
    case TCountForm::Many:
      break;
  }
  return Format("%d полных ходов", Count);
}

std::string AfterCompleteTurnsText(int64_t Count) {
  // Few and Many share the genitive plural here: 21 takes the first template, 3 and 5 the second.
  return Format(CountForm(Count) == TCountForm::One ? "%d полного хода" : "%d полных ходов", Count);
}

}  // namespace zv
