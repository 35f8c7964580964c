#include "sim/FaultGuard.h"

#include <exception>
#include <mutex>
#include <string>

#include "log/Format.h"
#include "log/ZuviranException.h"
#include "sim/CallFailure.h"

#ifndef _WIN32
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace zv {

namespace {

const char* const kFaultMessage = "Сбой в модуле игрока: %s";
const char* const kUnknownThrowMessage = "Необработанное исключение в модуле игрока";

}  // namespace

#ifdef _WIN32

// Structured exceptions (access violations) would need __try/__except around the call,
// which this build does not use; C++ exceptions are caught as everywhere.
void TFaultGuard::Install() {}

void TFaultGuard::Run(void (*Body)(void*), void* Context) {
  try {
    Body(Context);
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& Error) {
    throw ECallFailed(TFailureCause::Exception, Error.what());
  } catch (...) {
    throw ECallFailed(TFailureCause::Exception, kUnknownThrowMessage);
  }
}

#else

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = 4;

// One guarded call in progress on this thread; frames nest through Outer.
struct TGuardFrame {
  sigjmp_buf Jump;
  TGuardFrame* Outer;
  volatile sig_atomic_t Signal;
};

// The handler reads this, so it must not need the dynamic TLS resolver (which may
// allocate): initial-exec gives a plain thread-pointer-relative access, which is also
// what keeps the guarded call cheap.
struct TThreadGuard {
  TGuardFrame* Current;
  bool Ready;
};
thread_local TThreadGuard ThreadGuard __attribute__((tls_model("initial-exec"))) = {nullptr, false};

// The alternate signal stack this thread allocated, released when the thread ends.
struct TAltStack {
  void* Memory = nullptr;
  ~TAltStack() {
    if (Memory == nullptr) return;
    stack_t Current{};
    if (sigaltstack(nullptr, &Current) == 0 && Current.ss_sp == Memory) {
      stack_t Off{};
      Off.ss_flags = SS_DISABLE;
      sigaltstack(&Off, nullptr);
    }
    std::free(Memory);
  }
};
thread_local TAltStack AltStack;

struct sigaction Previous[kSignalCount];
std::once_flag InstallOnce;

int SignalSlot(int Signal) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == Signal) return i;
  }
  return -1;
}

const char* SignalName(int Signal) {
  switch (Signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    default:
      return "?";
  }
}

// Outside a guarded call the signal belongs to whoever handled it before us.
void PassOn(int Signal, siginfo_t* Info, void* Context) {
  const int Slot = SignalSlot(Signal);
  if (Slot < 0) return;
  struct sigaction& Before = Previous[Slot];
  if ((Before.sa_flags & SA_SIGINFO) != 0 && Before.sa_sigaction != nullptr) {
    Before.sa_sigaction(Signal, Info, Context);
    return;
  }
  if ((Before.sa_flags & SA_SIGINFO) == 0 && Before.sa_handler != SIG_DFL &&
      Before.sa_handler != SIG_IGN && Before.sa_handler != nullptr) {
    Before.sa_handler(Signal);
    return;
  }
  // Default (or ignored) disposition: put it back. A fault raised by an instruction
  // happens again on return, now with the default effect (and the core dump shows the
  // real place); a signal sent by someone is sent again.
  sigaction(Signal, &Before, nullptr);
  if (Info == nullptr || Info->si_code <= 0) raise(Signal);
}

void Handler(int Signal, siginfo_t* Info, void* Context) {
  TGuardFrame* Frame = ThreadGuard.Current;
  if (Frame == nullptr) {
    PassOn(Signal, Info, Context);
    return;
  }
  Frame->Signal = Signal;
  // Neither the handler's mask nor the thread's changes (SA_NODEFER, empty sa_mask), so
  // the jump needs no saved mask.
  siglongjmp(Frame->Jump, 1);
}

void InstallHandlers() {
  struct sigaction Action {};
  Action.sa_sigaction = Handler;
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&Action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &Action, &Previous[i]);
}

// A stack overflow can only be handled on another stack; one per thread, kept for the
// thread's life. A stack some other component already set up (a sanitizer's) is used
// as it is.
void PrepareThread() {
  TFaultGuard::Install();
  stack_t Current{};
  if (sigaltstack(nullptr, &Current) == 0 && (Current.ss_flags & SS_DISABLE) != 0) {
    long Minimum = sysconf(_SC_SIGSTKSZ);
    if (Minimum < 0) Minimum = 0;
    const size_t Size = static_cast<size_t>(Minimum) + 64 * 1024;
    void* Memory = std::malloc(Size);
    if (Memory != nullptr) {
      stack_t Stack{};
      Stack.ss_sp = Memory;
      Stack.ss_size = Size;
      Stack.ss_flags = 0;
      if (sigaltstack(&Stack, nullptr) == 0) {
        AltStack.Memory = Memory;
      } else {
        std::free(Memory);
      }
    }
  }
  ThreadGuard.Ready = true;
}

}  // namespace

void TFaultGuard::Install() {
  std::call_once(InstallOnce, InstallHandlers);
}

void TFaultGuard::Run(void (*Body)(void*), void* Context) {
  if (!ThreadGuard.Ready) [[unlikely]]
    PrepareThread();
  TGuardFrame Frame;
  Frame.Outer = ThreadGuard.Current;
  Frame.Signal = 0;
  // Saving no mask keeps this free of system calls.
  if (sigsetjmp(Frame.Jump, 0) != 0) {
    ThreadGuard.Current = Frame.Outer;
    const char* Name = SignalName(Frame.Signal);
    throw ECallFailed(TFailureCause::Fault, Name, Format(kFaultMessage, Name));
  }
  ThreadGuard.Current = &Frame;
  try {
    Body(Context);
  } catch (const Exception&) {
    // The host's own errors raised inside the guarded code keep their class.
    ThreadGuard.Current = Frame.Outer;
    throw;
  } catch (const std::exception& Error) {
    ThreadGuard.Current = Frame.Outer;
    throw ECallFailed(TFailureCause::Exception, Error.what());
  } catch (...) {
    ThreadGuard.Current = Frame.Outer;
    throw ECallFailed(TFailureCause::Exception, kUnknownThrowMessage);
  }
  ThreadGuard.Current = Frame.Outer;
}

#endif

}  // namespace zv
