// The system's errors in the user's words: the standard library's error objects and the
// dynamic loader's texts become Russian reasons, and the system's own messages (a
// player's text among them) pass unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "base/SystemError.h"
#include "base/ZuviranException.h"

namespace zv {
namespace {

// Each case makes its error, throws it and compares the whole text. The rows cover errno values
// with Russian words, paths added after the reason, library texts whose technical prefix is
// dropped, and messages that must come through untouched. EDOM stands for codes without a
// translation: the number and the system's own text are given instead.
TEST(SystemErrorTest, ErrorObjectsAreToldInRussian) {
  const struct {
    const char* Name;
    // An exception_ptr lets errors of unrelated types stand in one table and keeps their real
    // type, which a std::exception held by value would slice off.
    std::function<std::exception_ptr()> Make;
    const char* Text;
  } Cases[] = {
      {"no space",
       [] { return std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())); },
       "на диске нет места"},
      {"thread not started",
       [] { return std::make_exception_ptr(std::system_error(EAGAIN, std::system_category())); },
       "ресурс временно недоступен"},
      {"filesystem, two paths",
       [] {
         // Both paths must appear, in the order given, while the library's own words "cannot copy"
         // are dropped.
         return std::make_exception_ptr(
             std::filesystem::filesystem_error("cannot copy", "a.log", "b/c.log",
                                               std::make_error_code(std::errc::permission_denied)));
       },
       "нет доступа: \"a.log\", \"b/c.log\""},
      {"stream", [] { return std::make_exception_ptr(std::ios_base::failure("basic_ios::clear")); },
       "ошибка ввода-вывода"},
      {"memory", [] { return std::make_exception_ptr(std::bad_alloc()); }, "не хватает памяти"},
      {"JSON",
       [] {
         return std::make_exception_ptr(std::runtime_error(
             "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error"));
       },
       "ошибка разбора JSON (parse error at line 1, column 1: syntax error)"},
      {"own message with a line break",
       [] { return std::make_exception_ptr(EZuviranException("Игрок 1:\r\nМуравей запутался")); },
       "Игрок 1:\r\nМуравей запутался"},
      {"an errno without its own words",
       [] { return std::make_exception_ptr(std::system_error(EDOM, std::generic_category())); },
       "системная ошибка 33 (Numerical argument out of domain)"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    try {
      // Rethrowing gives ErrorText a reference to the base class with the real type still behind
      // it, just as a catch block in the program would.
      std::rethrow_exception(c.Make());
    } catch (const std::exception& e) {
      EXPECT_EQ(ErrorText(e), c.Text);
    }
  }
}

// The name before the colon decides how a file that cannot be opened is told: ./p.so counts as the
// requested /x/p.so itself, while libextra.so.1 is another file and so a missing dependency. The
// loader's words follow in brackets without that name. A text in another form, like the SIGSEGV
// one, passes unchanged, and an empty one gets a sentence of its own.
TEST(SystemErrorTest, LoaderTextsNameTheCauseAndKeepTheLoadersWords) {
  const struct {
    const char* LoaderText;
    const char* Text;
  } Cases[] = {
      {"./p.so: cannot open shared object file: No such file or directory",
       "файл библиотеки не открывается: файл или папка не найдены (cannot open shared object "
       "file: No such file or directory)"},
      {"libextra.so.1: cannot open shared object file: No such file or directory",
       "не найдена библиотека libextra.so.1, от которой зависит модуль (cannot open shared "
       "object file: No such file or directory)"},
      {"/x/p.so: invalid ELF header", "файл не является библиотекой ELF (invalid ELF header)"},
      {"/x/p.so: wrong ELF class: ELFCLASS32",
       "библиотека другой разрядности, чем программа (wrong ELF class: ELFCLASS32)"},
      {"/x/p.so: undefined symbol: Helper",
       "не найден символ Helper, который нужен библиотеке (undefined symbol: Helper)"},
      {"/x/p.so: something new", "загрузчик библиотек отказал (something new)"},
      {"SIGSEGV в конструкторе библиотеки", "SIGSEGV в конструкторе библиотеки"},
      {"", "загрузчик библиотек не назвал причину"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.LoaderText);
    EXPECT_EQ(LoaderErrorText(c.LoaderText, "/x/p.so"), c.Text);
  }
  // Through a symbolic link the loader names the link's target, which is no dependency.
  const std::filesystem::path Dir =
      std::filesystem::temp_directory_path() / ("zuviran-loader-" + std::to_string(getpid()));
  // The process id in the name keeps test runs at the same time out of each other's folder.
  std::filesystem::create_directories(Dir);
  // One byte is enough: nothing is loaded here, the file only has to exist for the link to lead to
  // it.
  std::ofstream(Dir / "real.so") << "x";
  // The two names differ, so only following the link can show that real.so is the library that was
  // asked for as link.so.
  std::filesystem::create_symlink(Dir / "real.so", Dir / "link.so");
  EXPECT_EQ(LoaderErrorText((Dir / "real.so").string() + ": undefined symbol: Helper",
                            (Dir / "link.so").string()),
            "не найден символ Helper, который нужен библиотеке (undefined symbol: Helper)");
  std::filesystem::remove_all(Dir);
}

}  // namespace
}  // namespace zv
