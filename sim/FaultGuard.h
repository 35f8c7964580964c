// Calls into player libraries so that a fault or a C++ exception inside a player ends
// that one call as an error instead of ending the program. Everything outside a guarded
// call keeps the platform's default behaviour.
//
// On POSIX systems SIGSEGV, SIGBUS, SIGFPE and SIGILL raised on a thread while it is
// inside a guarded call (a stack overflow included: every thread that makes guarded
// calls gets an alternate signal stack) jump back to the call site, which then raises
// the error. The same signals arriving outside a guarded call, or on another thread, are
// passed on to whatever handled them before (by default: the program dies as usual).
// On Windows only C++ exceptions are caught; structured exceptions are not.
//
// After a fault the player library is left as the fault left it: its own data may be
// half-written, and a lock it held stays held. That is the player's problem; the host
// makes no further assumption about the library and the game goes on.
#pragma once

#include <memory>
#include <type_traits>

namespace zv {

class TFaultGuard {
 public:
  // Installs the signal handlers once per process; later calls do nothing. Thread-safe.
  // Guarded calls install them on first use; installing early keeps that off the game.
  static void Install();

  // Runs Body() in a guarded call. A fault inside it raises ECallFailed (cause Fault,
  // detail the signal's name, e.g. SIGSEGV) with the message "Сбой в модуле игрока: %s";
  // an Exception of the system's own passes unchanged; any other std::exception leaving
  // it raises ECallFailed (cause Exception) with that exception's message (copied, so the
  // error stays valid after the library is unloaded); any other thrown value raises
  // ECallFailed (cause Exception) "Необработанное исключение в модуле игрока". The guarded state ends
  // before the error leaves, so a caught error never leaves the thread guarded. On the
  // path where nothing fails there is no system call.
  template <typename F>
  static void Call(F&& Body) {
    using TBody = std::remove_reference_t<F>;
    Run([](void* Context) { (*static_cast<TBody*>(Context))(); },
        const_cast<void*>(static_cast<const void*>(std::addressof(Body))));
  }

  // Call's engine: runs Body(Context) guarded. Same guarantees as Call.
  static void Run(void (*Body)(void*), void* Context);
};

}  // namespace zv
