/*
 * Puts CLI11's help and parse errors into Russian. Help rows go through THelpFormatter::Row, which
 * pads by DisplayWidth, while usage lines get their full command name from CommandName.
 * ParseErrorText recognises an error by matching CLI11's English wording against patterns in a
 * fixed order and hands validator messages on to ValidatorText. Both depend on that exact wording:
 * a message that matches nothing is still shown, but with its original text inside.
 */
#include "cli/Parser.h"

#include <filesystem>
#include <regex>
#include <sstream>

#include "base/Format.h"
#include "base/Version.h"

namespace zv {

namespace {

std::string CommandList(const CLI::App& App) {
  std::string List;
  // The empty filter selects every subcommand; the overload without an argument would give only
  // those already parsed.
  for (const CLI::App* Sub : App.get_subcommands({})) {
    if (!List.empty()) List += ", ";
    List += Sub->get_name();
  }
  return List;
}

// The texts inside a validator's message, which CLI11 puts after the option's name.
std::string ValidatorText(const std::string& Text) {
  // Holds views into Text, so Text must outlive the use of its groups.
  std::smatch m;
  static const std::regex kRange("Value (.*) not in range (.*) to (.*)");
  if (std::regex_match(Text, m, kRange))
    return Format("значение %s вне пределов от %s до %s", m[1].str(), m[2].str(), m[3].str());
  // Ours are in Russian already.
  static const std::regex kFile("File does not exist: (.*)");
  if (std::regex_match(Text, m, kFile)) return Format("файл не найден: %s", m[1].str());
  return Text;
}

}  // namespace

std::string CommandName(const CLI::App& App) {
  std::string Name = App.get_name();
  for (const CLI::App* Parent = App.get_parent(); Parent; Parent = Parent->get_parent())
    Name = Parent->get_name() + " " + Name;
  return Name;
}

std::size_t DisplayWidth(std::string_view Text) {
  std::size_t Width = 0;
  // Continuation bytes have the form 10xxxxxx; counting the others counts code points, so "Ход" is
  // 6 bytes but 3 wide. A combining mark still counts as one.
  for (const char c : Text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++Width;
  return Width;
}

std::string THelpFormatter::Row(std::string Name, const std::string& Description) const {
  Name = "  " + Name;
  const std::size_t Column = get_column_width();
  std::string Out = Name;
  std::size_t Width = DisplayWidth(Name);
  if (!Description.empty()) {
    // Also taken when the name fills the column exactly, as no gap would be left. Setting Width to
    // 0 keeps the unsigned Column - Width below from wrapping round. With a column of 30, a name
    // 12 wide gets 18 spaces and one 30 wide gets a new line and 30 spaces.
    if (Width >= Column) {
      Out += "\n";
      Width = 0;
    }
    Out.append(Column - Width, ' ');
    for (const char c : Description) {
      Out += c;
      // Later lines of a description start under its first one.
      if (c == '\n') Out.append(Column, ' ');
    }
  }
  return Out + "\n";
}

std::string THelpFormatter::make_option(const CLI::Option* Option, bool IsPositional) const {
  return Row(make_option_name(Option, IsPositional) + make_option_opts(Option),
             make_option_desc(Option));
}

std::string THelpFormatter::make_usage(const CLI::App* App, std::string) const {
  // The qualified call reaches CLI11's own layout; an unqualified one would come back to this
  // override without end.
  return CLI::Formatter::make_usage(App, CommandName(*App));
}

std::string THelpFormatter::make_subcommand(const CLI::App* Sub) const {
  // With true, the name includes the command's aliases.
  return Row(Sub->get_display_name(true), Sub->get_description());
}

std::string UsageLine(const CLI::App& App) {
  // The app holds its formatter by a base type without make_usage, hence the cast; a formatter of
  // another kind falls back to Plain. The call below is virtual, so a THelpFormatter set on the
  // app uses its own override and ignores the empty name.
  const auto* Own = dynamic_cast<const CLI::Formatter*>(App.get_formatter().get());
  const THelpFormatter Plain;
  std::string Line = (Own ? *Own : Plain).make_usage(&App, "");
  while (!Line.empty() && Line.back() == '\n') Line.pop_back();
  return Line;
}

std::string ParseErrorText(const CLI::ParseError& Error, const CLI::App& App) {
  const std::string Text = Error.what();
  std::smatch m;
  // Has to be tried before kRequired, which matches this sentence too and would report "A
  // subcommand" as a missing parameter.
  static const std::regex kSubcommand("A subcommand is required");
  static const std::regex kRequired("(.+) is required");
  static const std::regex kExtras("The following arguments? (?:was|were) not expected: (.*)");
  // "Could not convert: --size = abc" gives --size as group 1 and abc as group 2, so the message
  // below takes them in reverse.
  static const std::regex kConvert("Could not convert: (.+) = (.*)");
  static const std::regex kNotAllowed("The value (.+) is not an allowed value for (.+)");
  // Group 1 is the expected number; the option's name is group 2.
  static const std::regex kCount(
      "Expected (?:exactly|at least) (\\d+) arguments? to (.+), got (\\d+)");
  static const std::regex kTyped("(.+): \\d+ required .+ missing");
  static const std::regex kFlagValue("(.+) was given a disallowed flag override");
  static const std::regex kRequires("(.+) requires (.+)");
  static const std::regex kExcludes("(.+) excludes (.+)");
  // The lazy first group stops at the first ": ", so a validator's message that has a colon of its
  // own, as those of ExistingFileRu do, stays whole in group 2.
  static const std::regex kValidator("(.+?): (.+)");
  if (std::regex_match(Text, kSubcommand)) {
    // What the parser left unread tells a mistyped command from a stray option and from nothing
    // typed at all.
    const std::vector<std::string> Rest = App.remaining();
    if (!Rest.empty() && !Rest.front().starts_with("-"))
      return Format("неизвестная команда %s; команды: %s.", Rest.front(), CommandList(App));
    if (!Rest.empty())
      return Format("неизвестный параметр %s; команды: %s.", Rest.front(), CommandList(App));
    return Format("не указана команда; команды: %s.", CommandList(App));
  }
  if (std::regex_match(Text, m, kRequired))
    return Format("не указан обязательный параметр %s.", m[1].str());
  if (std::regex_match(Text, m, kExtras))
    return Format("неизвестный параметр или лишний аргумент: %s.", m[1].str());
  if (std::regex_match(Text, m, kConvert)) {
    return Format(
        "значение \"%s\" параметра %s не подходит: нужно целое число в допустимых пределах.",
        m[2].str(), m[1].str());
  }
  if (std::regex_match(Text, m, kNotAllowed))
    return Format("значение %s недопустимо для параметра %s.", m[1].str(), m[2].str());
  if (std::regex_match(Text, m, kCount)) return Format("параметру %s нужно значение.", m[2].str());
  if (std::regex_match(Text, m, kTyped)) return Format("параметру %s нужно значение.", m[1].str());
  if (std::regex_match(Text, m, kFlagValue))
    return Format("флаг %s не принимает значения.", m[1].str());
  if (std::regex_match(Text, m, kRequires))
    return Format("параметр %s требует параметра %s.", m[1].str(), m[2].str());
  if (std::regex_match(Text, m, kExcludes))
    return Format("параметр %s нельзя указывать вместе с %s.", m[1].str(), m[2].str());
  // The type is checked as well, since kValidator would fit almost any text with a colon in it.
  if (dynamic_cast<const CLI::ValidationError*>(&Error) && std::regex_match(Text, m, kValidator))
    return Format("%s (параметр %s).", ValidatorText(m[2].str()), m[1].str());
  return Format("неверная командная строка (%s).", Text);
}

CLI::Validator ExistingFileRu(const std::string& What) {
  // An empty string means the value passed. What is captured by value because the validator is
  // used after this call returns.
  return CLI::Validator(
      [What](std::string& Path) -> std::string {
        // With an error code these checks don't throw; where the path can't be examined, exists
        // gives false and the file is reported as not found.
        std::error_code Ignored;
        const std::filesystem::path File(Path);
        if (!std::filesystem::exists(File, Ignored))
          return Format("Не удалось загрузить %s \"%s\": файл не найден", What, Path);
        if (std::filesystem::is_directory(File, Ignored))
          return Format("Не удалось загрузить %s \"%s\": это папка, а не файл", What, Path);
        return {};
      },
      "");
}

std::string ExitCodesHelp(std::initializer_list<std::pair<TExitCode, const char*>> Codes) {
  std::string Text = "Коды выхода:";
  const std::pair<TExitCode, const char*>* Previous = nullptr;
  for (const auto& Row : Codes) {
    // A meaning that goes on from the row before leaves its code out.
    const std::string Number = Row.first == kExitSignalBase ? "128+N" : std::to_string(Row.first);
    // Only neighbouring rows are compared, so rows that share a code must stand together. The six
    // spaces match the two spaces, digit and " - " before the meaning of a one-digit code.
    Text += Previous && Previous->first == Row.first ? "\n      " : "\n  " + Number + " - ";
    Text += Row.second;
    Previous = &Row;
  }
  return Text;
}

std::string VersionText() {
  // Ends with its own newline, unlike UsageLine and ExitCodesHelp.
  return Format("zuviran-cli %s\nформат лога %s\n", ZUVIRAN_VERSION, ZUVIRAN_LOG_FORMAT);
}

}  // namespace zv
