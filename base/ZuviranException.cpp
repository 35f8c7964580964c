/*
 * Formats the messages of a list index error and a wrapped error; the wrapper keeps Inner's text,
 * not Inner.
 */
#include "base/ZuviranException.h"

#include "base/Format.h"

namespace zv {

EListError::EListError(long long Index, long long Count)
    : Exception(Format("Индекс списка вне границ (%d, всего %d)", Index, Count)) {}

EZuviranException::EZuviranException(const std::string& Message, const std::exception& Inner)
    : Exception(Format("%s\r\n%s", Message, Inner.what())) {}

}  // namespace zv
