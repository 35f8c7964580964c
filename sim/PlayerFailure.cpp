#include "sim/PlayerFailure.h"

#include "base/Format.h"
#include "base/Utf8.h"

namespace zv {

std::string PlayerFailureText(int32_t Hill, const std::string& Name, int32_t Turn, int32_t Ant,
                              const std::string& Reason) {
  // The name and the reason are the player's own bytes (its GetName, its exception's text).
  return ShownText(
      Format("Игрок %d (%s), ход %d, муравей %d: %s", int64_t{Hill} + 1, Name, Turn, Ant, Reason));
}

std::string FailureReason(TFailureCause Cause, const std::string& Detail) {
  // A lost note is told apart from a failed move, whose detail may read the same.
  if (Cause == TFailureCause::Note) return Detail.empty() ? "сбой заметки" : "заметка: " + Detail;
  // A given detail replaces the general wording of the cause.
  if (!Detail.empty()) return Detail;
  switch (Cause) {
    case TFailureCause::Fault:
      return "сбой в модуле игрока";
    case TFailureCause::Exception:
      return "исключение в модуле игрока";
    case TFailureCause::Timeout:
      return "превышено время хода";
    case TFailureCause::Ended:
      return "процесс игрока завершился";
    case TFailureCause::Disqualified:
      return "игрок дисквалифицирован";
    case TFailureCause::Note:
      break;
  }
  // A cause that no case names reads like Fault.
  return "сбой в модуле игрока";
}

EPlayerFailure::EPlayerFailure(int32_t Hill, const std::string& Name, int32_t Turn, int32_t Ant,
                               const std::string& Reason)
    : EZuviranException(PlayerFailureText(Hill, Name, Turn, Ant, Reason)),
      Hill_(Hill),
      Turn_(Turn),
      Ant_(Ant),
      Reason_(Reason) {}

}  // namespace zv
