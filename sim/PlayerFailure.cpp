#include "sim/PlayerFailure.h"

#include "log/Format.h"

namespace zv {

std::string PlayerFailureText(int32_t Hill, const std::string& Name, int32_t Turn, int32_t Ant,
                              const std::string& Reason) {
  return Format("Игрок %d (%s), ход %d, муравей %d: %s", int64_t{Hill} + 1, Name, Turn, Ant,
                Reason);
}

EPlayerFailure::EPlayerFailure(int32_t Hill, const std::string& Name, int32_t Turn, int32_t Ant,
                               const std::string& Reason)
    : EZuviranException(PlayerFailureText(Hill, Name, Turn, Ant, Reason)),
      Hill_(Hill),
      Turn_(Turn),
      Ant_(Ant),
      Reason_(Reason) {}

}  // namespace zv
