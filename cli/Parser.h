// The option parser's Russian face: help laid out by the width a terminal shows (UTF-8
// characters, not bytes), every parse error told in Russian with the command's usage
// line, the validators the commands use, and the version text.
#pragma once

#include <CLI/CLI.hpp>

#include "base/ExitCode.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace zv {

// The number of characters a terminal shows for Text: UTF-8 continuation bytes do not
// count.
std::size_t DisplayWidth(std::string_view Text);

// CLI11's formatter with its columns padded by displayed width.
class THelpFormatter : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* Option, bool IsPositional) const override;
  std::string make_subcommand(const CLI::App* Sub) const override;
  // The usage line names the command in full ("zuviran-cli play"), whatever Name says.
  std::string make_usage(const CLI::App* App, std::string Name) const override;

 private:
  // Name padded to the column width, then Description; a name that fills the column
  // puts the description on the next line, as CLI11 does.
  std::string Row(std::string Name, const std::string& Description) const;
};

// The Russian text of a parse error raised while App (the program or one of its
// commands) was being parsed, without the usage line.
std::string ParseErrorText(const CLI::ParseError& Error, const CLI::App& App);

// The full name of App as typed: "zuviran-cli play".
std::string CommandName(const CLI::App& App);

// The usage line of App ("Использование: zuviran-cli play [ПАРАМЕТРЫ] [PLAYER...]").
std::string UsageLine(const CLI::App& App);

// An existing file that is not a folder: else "Не удалось загрузить <What> \"<path>\": ..."
// (What: "фоновый рисунок").
CLI::Validator ExistingFileRu(const std::string& What);

// The last lines of a command's help: "Коды выхода:", then one line per code of Codes,
// its number (kExitSignalBase as "128+N") and what it means for that command; a row
// with the code of the row before goes on with its meaning.
std::string ExitCodesHelp(std::initializer_list<std::pair<TExitCode, const char*>> Codes);

// "zuviran-cli <version>" and the log format it writes, one per line.
std::string VersionText();

}  // namespace zv
