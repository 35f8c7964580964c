// The system's error classes. Every failure a user can meet is an Exception carrying
// one UTF-8 message; the platform error kinds are small classes derived from it, and
// EZuviranException marks the failures the system expects (bad players, bad log lines).
#pragma once

#include <exception>
#include <string>

namespace zv {

// The general error class: one UTF-8 message, nothing else.
class Exception : public std::exception {
 public:
  explicit Exception(std::string Message) : Message_(std::move(Message)) {}
  const char* what() const noexcept override { return Message_.c_str(); }
  const std::string& Message() const noexcept { return Message_; }

 private:
  std::string Message_;
};

// An int32 result left the int32 range.
class EIntOverflow : public Exception {
 public:
  using Exception::Exception;
  EIntOverflow() : Exception("Целочисленное переполнение") {}
};

// An index outside a fixed array's bounds, or a value outside its allowed range.
class ERangeError : public Exception {
 public:
  using Exception::Exception;
  ERangeError() : Exception("Ошибка проверки диапазона") {}
};

// A list read outside 0 .. Count - 1.
class EListError : public Exception {
 public:
  using Exception::Exception;
  EListError(long long Index, long long Count);
};

// A text that is not a number of the wanted kind.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be opened, read or written.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// A broken internal invariant; the message names the module and the line.
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

// The system's own failures: a player that cannot be loaded, a log line that does not
// parse, too many players, an unknown action.
class EZuviranException : public Exception {
 public:
  explicit EZuviranException(std::string Message) : Exception(std::move(Message)) {}
  // Wraps Inner: the message is Message, CR LF, then the inner error's message.
  EZuviranException(const std::string& Message, const std::exception& Inner);
};

}  // namespace zv
