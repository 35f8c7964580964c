/*
 * Checks that a callable run through TFaultGuard::Call returns its failure to the caller as a C++
 * exception, whether it raised a signal, faulted for real or threw, and that a fault outside such
 * a call still kills the process. Signals come from raise(), from a mapping past the end of a file
 * or from player libraries called directly. The death tests share a fixture that first installs
 * the handlers and lets one guarded call fault, so they start from the state such a call leaves
 * behind.
 */
#include "sim/FaultGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "ZuviranPlayer.h"
#include "base/ZuviranException.h"
#include "sim/PlayerSupport.h"
#include "support/ExpectThrow.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zv {
namespace {

using test::kUnderAsan;
using test::TestPlayerPath;

// A test player's GetAction, called directly (the library stays loaded for the process).
TGetActionProc PlayerAction(const char* Name) {
  // RTLD_LOCAL keeps one player's GetAction from being picked up by another library, since the
  // players export the same names.
  void* Handle = dlopen(TestPlayerPath(Name).c_str(), RTLD_NOW | RTLD_LOCAL);
  // Null stands for a library that did not load as well as for a missing symbol, so callers assert
  // on the result before calling it.
  if (Handle == nullptr) return nullptr;
  return reinterpret_cast<TGetActionProc>(dlsym(Handle, "GetAction"));
}

void CallPlayer(TGetActionProc Proc) {
  TAntView View{};
  TAntMemory Memory{};
  TAntAction Action{};
  Proc(&View, 0, &Memory, &Action);
}

TEST(FaultGuardTest, NormalCallsRunAndNest) {
  int Calls = 0;
  TFaultGuard::Call([&] {
    ++Calls;
    TFaultGuard::Call([&] { ++Calls; });
    // The inner fault must end the inner call alone. The outer callable then goes on to its last
    // increment, giving 1 + 1 + 1 = 3; unwinding to the outer guard would leave the count at 2.
    EXPECT_THROW_MESSAGE(TFaultGuard::Call([] { raise(SIGFPE); }), Exception,
                         "Сбой в модуле игрока: SIGFPE");
    ++Calls;
  });
  EXPECT_EQ(Calls, 3);
}

TEST(FaultGuardTest, ExceptionsBecomeErrorsOfTheCall) {
  EXPECT_THROW_MESSAGE(TFaultGuard::Call([] { throw std::runtime_error("Сломалось"); }), Exception,
                       "Сломалось");
  // A thrown int has no what() to quote, so a fixed text is expected.
  EXPECT_THROW_MESSAGE(TFaultGuard::Call([] { throw 7; }), Exception,
                       "Необработанное исключение в модуле игрока");
  // The host's own errors keep their class.
  EXPECT_THROW_MESSAGE(TFaultGuard::Call([] { throw EZuviranException("Своя ошибка"); }),
                       EZuviranException, "Своя ошибка");
}

TEST(FaultGuardTest, EverySignalEndsTheCallAndTheNextCallWorks) {
  struct TCase {
    int Signal;
    const char* Message;
  };
  const TCase Cases[] = {{SIGSEGV, "Сбой в модуле игрока: SIGSEGV"},
                         {SIGBUS, "Сбой в модуле игрока: SIGBUS"},
                         {SIGFPE, "Сбой в модуле игрока: SIGFPE"},
                         {SIGILL, "Сбой в модуле игрока: SIGILL"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Message);
    // Repeating matters: a signal left blocked after the first fault would stay pending on the
    // next raise(), and the call would return normally.
    for (int Round = 0; Round < 3; ++Round) {
      EXPECT_THROW_MESSAGE(TFaultGuard::Call([&] { raise(Case.Signal); }), Exception, Case.Message);
      bool Ran = false;
      TFaultGuard::Call([&] { Ran = true; });
      EXPECT_TRUE(Ran);
    }
  }
}

TEST(FaultGuardTest, RealBusErrorIsCaught) {
  // Reading a shared mapping beyond the end of its (empty) file raises SIGBUS.
  char Name[] = "/tmp/zuviran_sigbus_XXXXXX";
  const int File = mkstemp(Name);
  ASSERT_GE(File, 0);
  // The open descriptor keeps the file alive, so nothing stays in /tmp even if a later assertion
  // leaves the test early.
  unlink(Name);
  const long Page = sysconf(_SC_PAGESIZE);
  void* Mapping = mmap(nullptr, static_cast<size_t>(Page), PROT_READ, MAP_SHARED, File, 0);
  ASSERT_NE(Mapping, MAP_FAILED);
  // Without volatile the compiler could drop the read, whose value is unused, and no fault would
  // occur.
  const volatile char* Byte = static_cast<const volatile char*>(Mapping);
  EXPECT_THROW_MESSAGE(TFaultGuard::Call([&] { (void)*Byte; }), Exception,
                       "Сбой в модуле игрока: SIGBUS");
  munmap(Mapping, static_cast<size_t>(Page));
  close(File);
}

TEST(FaultGuardTest, StackOverflowOnAnotherThreadIsCaught) {
  const TGetActionProc Recurse = PlayerAction("action_recurse");
  ASSERT_NE(Recurse, nullptr);
  std::string Message;
  std::thread Worker([&] {
    // An exhausted stack has no room for a handler, which therefore needs an alternate stack, and
    // POSIX sets that per thread. The second round shows that it can be used again on the same
    // thread.
    for (int Round = 0; Round < 2; ++Round) {
      try {
        TFaultGuard::Call([&] { CallPlayer(Recurse); });
        Message = "returned";
      } catch (const Exception& Error) {
        Message = Error.what();
      }
    }
  });
  Worker.join();
  EXPECT_EQ(Message, "Сбой в модуле игрока: SIGSEGV");
}

// Outside a guarded call the signals keep their usual effect, also once the handlers are
// installed. Under AddressSanitizer its own report ends the process instead.
class FaultGuardDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This style runs the test binary anew for the dying statement instead of only forking, so
    // SetUp runs in that child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TFaultGuard::Install();
    // A call that ended in a fault must leave the thread unguarded as well.
    TFaultGuard::Call([] {});
    EXPECT_THROW(TFaultGuard::Call([] { raise(SIGSEGV); }), Exception);
  }
};

TEST_F(FaultGuardDeathTest, FaultOutsideACallKillsTheProcess) {
  const TGetActionProc Segv = PlayerAction("action_segv");
  ASSERT_NE(Segv, nullptr);
  if (kUnderAsan) {
    EXPECT_DEATH(CallPlayer(Segv), "");
  } else {
    EXPECT_EXIT(CallPlayer(Segv), ::testing::KilledBySignal(SIGSEGV), "");
  }
}

// A real fault recurs when its instruction is run again, but a signal sent by raise() does not, so
// a handler that merely restored the default action and returned would let the process live on.
TEST_F(FaultGuardDeathTest, SentSignalOutsideACallKillsTheProcess) {
  if (kUnderAsan) {
    EXPECT_DEATH(raise(SIGFPE), "");
  } else {
    EXPECT_EXIT(raise(SIGFPE), ::testing::KilledBySignal(SIGFPE), "");
  }
}

// Only the thread inside the call is guarded: a fault on another thread at the same time
// ends the process.
TEST_F(FaultGuardDeathTest, FaultOnAnotherThreadDuringACallKillsTheProcess) {
  const TGetActionProc Segv = PlayerAction("action_segv");
  ASSERT_NE(Segv, nullptr);
  // Other spins until the guarded call has begun, and the call then waits in join(), so the fault
  // falls while the main thread is inside the guard.
  auto Scenario = [Segv] {
    std::atomic<bool> Inside{false};
    std::thread Other([&] {
      while (!Inside.load()) std::this_thread::yield();
      CallPlayer(Segv);
    });
    TFaultGuard::Call([&] {
      Inside.store(true);
      Other.join();
    });
  };
  if (kUnderAsan) {
    EXPECT_DEATH(Scenario(), "");
  } else {
    EXPECT_EXIT(Scenario(), ::testing::KilledBySignal(SIGSEGV), "");
  }
}

}  // namespace
}  // namespace zv
