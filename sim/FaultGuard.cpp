#include "sim/FaultGuard.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>

#include "base/Format.h"
#include "base/ZuviranException.h"
#include "sim/CallFailure.h"

#include "sim/PlayerFailure.h"

#ifndef _WIN32
#include <cxxabi.h>
#include <link.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace zv {

namespace {

const char* const kFaultMessage = "Сбой в модуле игрока: %s";
const char* const kUnknownThrowMessage = "Необработанное исключение в модуле игрока";
const char* const kForeignFaultMessage =
    "сбой %s вне кода модуля игрока, в системной библиотеке, которая могла остаться "
    "заблокированной; программу лучше перезапустить";

}  // namespace

#ifdef _WIN32

TCodeRange TCodeRange::OfLibraryAt(const void*) {
  return {};
}

// Structured exceptions (access violations) would need __try/__except around the call,
// which this build does not use; C++ exceptions are caught as everywhere.
void TFaultGuard::Install() {}

bool TFaultGuard::ProcessUnsound() {
  return false;
}

void TFaultGuard::Run(void (*Body)(void*), void* Context, const TCodeRange*) {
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
  const TCodeRange* Own;  // the player's library; none: every fault is the player's
  volatile sig_atomic_t Signal;
  volatile sig_atomic_t Foreign;  // the fault's instruction lay outside Own
  volatile sig_atomic_t Copying;  // copying a message out of the player: any fault counts
};

// The instruction that raised the signal, from the context the kernel saved; 0 where
// this processor is not known.
uintptr_t FaultAddress(void* Context) {
  const auto* Machine = static_cast<const ucontext_t*>(Context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(Machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(Machine->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(Machine->uc_mcontext.pc);
#else
  (void)Machine;
  return 0;
#endif
}

// Whether a fault raised at the instruction Pc lies outside the player's library. A
// jump to where nothing is mapped (a null function pointer) faults on fetching the
// instruction itself; that is the player's own doing.
bool IsForeign(const TGuardFrame& Frame, const siginfo_t* Info, void* Context) {
  if (Frame.Own == nullptr || Frame.Own->Empty() || Frame.Copying || Context == nullptr)
    return false;
  const uintptr_t Pc = FaultAddress(Context);
  if (Pc == 0 || Frame.Own->Contains(Pc)) return false;
  if (Info != nullptr && reinterpret_cast<uintptr_t>(Info->si_addr) == Pc) return false;
  return true;
}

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
std::atomic<bool> Unsound{false};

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
  Frame->Foreign = IsForeign(*Frame, Info, Context) ? 1 : 0;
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

bool TFaultGuard::ProcessUnsound() {
  return Unsound.load();
}

TCodeRange TCodeRange::OfLibraryAt(const void* Address) {
  struct TSearch {
    uintptr_t Address;
    TCodeRange Range;
  } Search{reinterpret_cast<uintptr_t>(Address), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* Info, size_t, void* Data) {
        auto& s = *static_cast<TSearch*>(Data);
        TCodeRange Whole{UINTPTR_MAX, 0};
        bool Holds = false;
        for (int i = 0; i < Info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& Segment = Info->dlpi_phdr[i];
          if (Segment.p_type != PT_LOAD) continue;
          const uintptr_t Begin = Info->dlpi_addr + Segment.p_vaddr;
          const uintptr_t End = Begin + Segment.p_memsz;
          Whole.Begin = std::min(Whole.Begin, Begin);
          Whole.End = std::max(Whole.End, End);
          if (s.Address >= Begin && s.Address < End) Holds = true;
        }
        if (!Holds) return 0;
        s.Range = Whole;
        return 1;
      },
      &Search);
  return Search.Range;
}

// The jump out of a catch handler (a what() that faulted) skipped the end of that
// handler: the exception caught there is ended now, which destroys it. Should its
// destructor fault as well, the object is left as it is.
void EndAbandonedCatch() {
  try {
    TFaultGuard::Call([] { abi::__cxa_end_catch(); });
  } catch (...) {
    // Nothing more can be done for an exception object the player broke.
  }
}

ZV_CATCHES_FORCED_UNWIND
void TFaultGuard::Run(void (*Body)(void*), void* Context, const TCodeRange* Own) {
  if (!ThreadGuard.Ready) [[unlikely]]
    PrepareThread();
  TGuardFrame Frame;
  Frame.Outer = ThreadGuard.Current;
  Frame.Own = Own;
  Frame.Signal = 0;
  Frame.Copying = 0;  // Foreign is written by the handler before it jumps
  // Saving no mask keeps this free of system calls.
  if (sigsetjmp(Frame.Jump, 0) != 0) {
    ThreadGuard.Current = Frame.Outer;
    if (Frame.Copying) EndAbandonedCatch();
    const char* Name = SignalName(Frame.Signal);
    if (Frame.Foreign) {
      Unsound.store(true);
      throw ECallFatal(Format(kForeignFaultMessage, Name));
    }
    throw ECallFailed(TFailureCause::Fault, Name, Format(kFaultMessage, Name));
  }
  ThreadGuard.Current = &Frame;
  try {
    Body(Context);
  } catch (const Exception&) {
    // The host's own errors raised inside the guarded code keep their class.
    ThreadGuard.Current = Frame.Outer;
    throw;
  } catch (const abi::__forced_unwind&) {
    // pthread_exit: the thread is ending and the unwinding must go on.
    ThreadGuard.Current = Frame.Outer;
    throw;
  } catch (const std::exception& Error) {
    // what() is the player's code: it runs while the call is still guarded. Should it
    // fault, the jump above leaves this handler, and the exception object is abandoned.
    Frame.Copying = 1;
    std::string Message = Error.what();
    Frame.Copying = 0;
    ThreadGuard.Current = Frame.Outer;
    throw ECallFailed(TFailureCause::Exception, Message);
  } catch (...) {
    ThreadGuard.Current = Frame.Outer;
    throw ECallFailed(TFailureCause::Exception, kUnknownThrowMessage);
  }
  ThreadGuard.Current = Frame.Outer;
}

#endif

}  // namespace zv
