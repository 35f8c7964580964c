/*
 * Words EAGAIN as a limit of the machine, not a player's error; other codes keep strerror's own
 * text.
 */
#include "base/StartFailure.h"

#include <cerrno>
#include <cstring>

namespace zv {

std::string StartFailureReason(int Error) {
  if (Error == EAGAIN) {
    return "исчерпан предел числа процессов и потоков пользователя (ulimit -u, предел "
           "процессов контейнера или задания); это ограничение машины, а не ошибка игрока";
  }
  return std::strerror(Error);
}

}  // namespace zv
