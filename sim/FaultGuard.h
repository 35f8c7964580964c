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

#include <cstdint>
#include <memory>
#include <type_traits>

namespace zv {

// The addresses a loaded library's code and data occupy in this process.
struct TCodeRange {
  uintptr_t Begin = 0;
  uintptr_t End = 0;  // one past the last
  bool Contains(uintptr_t Address) const { return Address >= Begin && Address < End; }
  bool Empty() const { return Begin >= End; }
  // The range of the loaded library (every segment it mapped) holding Address; empty
  // when no loaded library holds it.
  static TCodeRange OfLibraryAt(const void* Address);
};

class TFaultGuard {
 public:
  // Installs the signal handlers once per process; later calls do nothing. Thread-safe.
  // Guarded calls install them on first use; installing early keeps that off the game.
  static void Install();

  // Runs Body() in a guarded call. A fault inside it raises ECallFailed (cause Fault,
  // detail the signal's name, e.g. SIGSEGV) with the message "Сбой в модуле игрока: %s";
  // an Exception of the system's own passes unchanged; any other std::exception leaving
  // it raises ECallFailed (cause Exception) with that exception's message (copied while
  // the call is still guarded, so a message that faults is a fault, and the error stays
  // valid after the library is unloaded); any other thrown value raises ECallFailed
  // (cause Exception) "Необработанное исключение в модуле игрока". A forced unwind
  // (pthread_exit inside the call) passes unchanged: nothing may stop it.
  //
  // With Own given, a fault whose instruction lies outside Own (inside a system library,
  // which may now hold its locks for ever) raises ECallFatal instead, naming the signal:
  // this process cannot safely go on calling. A jump to an address where nothing is
  // mapped counts as the player's own fault.
  //
  // The guarded state ends before the error leaves, so a caught error never leaves the
  // thread guarded. On the path where nothing fails there is no system call.
  template <typename F>
  static void Call(F&& Body, const TCodeRange* Own = nullptr) {
    using TBody = std::remove_reference_t<F>;
    Run([](void* Context) { (*static_cast<TBody*>(Context))(); },
        const_cast<void*>(static_cast<const void*>(std::addressof(Body))), Own);
  }

  // Whether a guarded call of this process ever faulted outside its player's library
  // (the ECallFatal case). A system library may then hold a lock that no thread will
  // release (the dynamic loader's, for a bad dlsym): from then on the process must not
  // load or unload a library, and it ends without running its exit handlers.
  static bool ProcessUnsound();

  // Call's engine: runs Body(Context) guarded. Same guarantees as Call.
  static void Run(void (*Body)(void*), void* Context, const TCodeRange* Own = nullptr);
};

}  // namespace zv
