#include "host/HostSandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/SystemError.h"

namespace zv::host {

namespace {

// Landlock's access rights by ABI version; the system's header may be older than the
// kernel, so the later bits are spelt out here.
constexpr uint64_t kFsRightsV1 = (1ULL << 13) - 1;  // execute .. make_sym
constexpr uint64_t kFsRefer = 1ULL << 13;           // ABI 2
constexpr uint64_t kFsTruncate = 1ULL << 14;        // ABI 3
constexpr uint64_t kFsIoctlDev = 1ULL << 15;        // ABI 5
constexpr uint64_t kNetBindTcp = 1ULL << 0;         // ABI 4
constexpr uint64_t kNetConnectTcp = 1ULL << 1;      // ABI 4
constexpr uint64_t kScopeAbstractUnix = 1ULL << 0;  // ABI 6
constexpr uint64_t kScopeSignal = 1ULL << 1;        // ABI 6

constexpr uint64_t kReadFile = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE;
constexpr uint64_t kReadTree = kReadFile | LANDLOCK_ACCESS_FS_READ_DIR;

// The ruleset attribute as ABI 6 knows it; older kernels are given a shorter prefix.
struct TRulesetAttr {
  uint64_t HandledAccessFs;
  uint64_t HandledAccessNet;
  uint64_t Scoped;
};

// What the system loader reads while it loads a library and its dependencies.
const char* const kSystemFolders[] = {"/lib",           "/lib64",          "/lib32",
                                      "/usr/lib",       "/usr/lib64",      "/usr/lib32",
                                      "/usr/local/lib", "/etc/ld.so.cache"};

std::string Reason(int Error) {
  return SystemErrorText(Error);
}

void SetLimit(int Resource, rlim_t Value, const char* What, std::vector<std::string>& Gaps) {
  const rlimit Limit{Value, Value};
  if (setrlimit(Resource, &Limit) != 0) {
    Gaps.push_back(std::string("Не удалось ограничить ") + What + ": " + Reason(errno) + ".");
  }
}

void AddRule(int RulesetFd, const char* Path, uint64_t Rights, uint64_t Handled) {
  const int Fd = open(Path, O_PATH | O_CLOEXEC);
  if (Fd < 0) return;  // a folder this system does not have
  struct stat Info {};
  if (fstat(Fd, &Info) == 0 && !S_ISDIR(Info.st_mode)) Rights &= kReadFile;
  landlock_path_beneath_attr Rule{};
  Rule.allowed_access = Rights & Handled;
  Rule.parent_fd = Fd;
  syscall(SYS_landlock_add_rule, RulesetFd, LANDLOCK_RULE_PATH_BENEATH, &Rule, 0);
  close(Fd);
}

void ApplyLandlock(const TSandboxPlan& Plan, std::vector<std::string>& Gaps) {
  const long Abi =
      syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (Abi < 1) {
    Gaps.push_back("Ядро без Landlock (" + Reason(errno) +
                   "): игрок может читать и писать файлы, доступные пользователю.");
    return;
  }
  TRulesetAttr Attr{};
  size_t AttrSize = sizeof(uint64_t);
  Attr.HandledAccessFs = kFsRightsV1;
  if (Abi >= 2) Attr.HandledAccessFs |= kFsRefer;
  if (Abi >= 3) Attr.HandledAccessFs |= kFsTruncate;
  if (Abi >= 4) {
    Attr.HandledAccessNet = kNetBindTcp | kNetConnectTcp;
    AttrSize = 2 * sizeof(uint64_t);
  }
  if (Abi >= 5) Attr.HandledAccessFs |= kFsIoctlDev;
  if (Abi >= 6) {
    Attr.Scoped = kScopeAbstractUnix | kScopeSignal;
    AttrSize = sizeof(TRulesetAttr);
  }
  const int Ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &Attr, AttrSize, 0));
  if (Ruleset < 0) {
    Gaps.push_back("Не удалось создать правила Landlock: " + Reason(errno) + ".");
    return;
  }
  for (const char* Folder : kSystemFolders) {
    AddRule(Ruleset, Folder, kReadTree, Attr.HandledAccessFs);
  }
  if (!Plan.LibraryFolder.empty())
    AddRule(Ruleset, Plan.LibraryFolder.c_str(), kReadTree, Attr.HandledAccessFs);
  for (const std::string& Folder : Plan.ReadFolders) {
    AddRule(Ruleset, Folder.c_str(), kReadTree, Attr.HandledAccessFs);
  }
  if (syscall(SYS_landlock_restrict_self, Ruleset, 0) != 0) {
    Gaps.push_back("Не удалось включить Landlock: " + Reason(errno) + ".");
  }
  close(Ruleset);
  if (Abi < 4) {
    Gaps.push_back("Landlock этого ядра (ABI " + std::to_string(Abi) +
                   ") не ограничивает сеть: её закрывает только seccomp.");
  }
}

void ApplyNamespaces(std::vector<std::string>& Gaps) {
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    Gaps.push_back("Нет непривилегированных пространств имён (" + Reason(errno) +
                   "): сеть игрока закрывают только seccomp и Landlock.");
  }
}

// Allows Call only when its argument Arg masked with Mask equals Value.
void AllowMasked(scmp_filter_ctx Filter, int Call, unsigned Arg, uint64_t Mask, uint64_t Value) {
  seccomp_rule_add(Filter, SCMP_ACT_ALLOW, Call, 1,
                   scmp_arg_cmp{Arg, SCMP_CMP_MASKED_EQ, Mask, Value});
}

void AllowEqual(scmp_filter_ctx Filter, int Call, unsigned Arg, uint64_t Value) {
  seccomp_rule_add(Filter, SCMP_ACT_ALLOW, Call, 1, scmp_arg_cmp{Arg, SCMP_CMP_EQ, Value, 0});
}

// What both stages allow: memory, futex, clocks, sleeping, threads of its own, signals to
// itself and their handlers, writes to the output, exit.
void AllowCommon(scmp_filter_ctx Filter) {
  const int Calls[] = {SCMP_SYS(mmap),
                       SCMP_SYS(munmap),
                       SCMP_SYS(mprotect),
                       SCMP_SYS(mremap),
                       SCMP_SYS(brk),
                       SCMP_SYS(madvise),
                       SCMP_SYS(futex),
                       SCMP_SYS(set_robust_list),
                       SCMP_SYS(get_robust_list),
                       SCMP_SYS(rseq),
                       SCMP_SYS(set_tid_address),
                       SCMP_SYS(clock_gettime),
                       SCMP_SYS(clock_getres),
                       SCMP_SYS(gettimeofday),
                       SCMP_SYS(time),
                       SCMP_SYS(nanosleep),
                       SCMP_SYS(clock_nanosleep),
                       SCMP_SYS(sched_yield),
                       SCMP_SYS(sched_getaffinity),
                       SCMP_SYS(getpid),
                       SCMP_SYS(gettid),
                       SCMP_SYS(getrandom),
                       SCMP_SYS(rt_sigreturn),
                       SCMP_SYS(rt_sigprocmask),
                       SCMP_SYS(sigaltstack),
                       SCMP_SYS(restart_syscall),
                       SCMP_SYS(exit),
                       SCMP_SYS(exit_group),
                       SCMP_SYS(fstat),
                       SCMP_SYS(membarrier)};
  for (int Call : Calls) seccomp_rule_add(Filter, SCMP_ACT_ALLOW, Call, 0);
  for (int Fd : {1, 2}) {
    AllowEqual(Filter, SCMP_SYS(write), 0, static_cast<uint64_t>(Fd));
    AllowEqual(Filter, SCMP_SYS(writev), 0, static_cast<uint64_t>(Fd));
  }
  // Threads of its own only: a clone without CLONE_THREAD (fork, a new process) fails.
  AllowMasked(Filter, SCMP_SYS(clone), 0, CLONE_THREAD, CLONE_THREAD);
  // The C library falls back to clone only when clone3 does not exist.
  seccomp_rule_add(Filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
  // Reading limits, never setting them.
  AllowEqual(Filter, SCMP_SYS(prlimit64), 2, 0);
  AllowEqual(Filter, SCMP_SYS(getrlimit), 0, RLIMIT_STACK);
  // Signals to itself (abort, raise) and signal handlers. Taking over the fault guard's
  // signals is allowed as well: the guard must be able to put back their default action
  // for a fault outside a call (so that the host dies of it), and a player that installs
  // its own handler only risks its own host.
  const uint64_t Self = static_cast<uint64_t>(getpid());
  AllowEqual(Filter, SCMP_SYS(tgkill), 0, Self);
  AllowEqual(Filter, SCMP_SYS(kill), 0, Self);
  seccomp_rule_add(Filter, SCMP_ACT_ALLOW, SCMP_SYS(rt_sigaction), 0);
}

void LoadFilter(scmp_filter_ctx Filter, const char* Stage, std::vector<std::string>& Gaps) {
  // Every thread, also those a library's constructor started, gets the filter.
  if (seccomp_attr_set(Filter, SCMP_FLTATR_CTL_TSYNC, 1) != 0) {
    Gaps.push_back(std::string("seccomp без синхронизации потоков (") + Stage + ").");
  }
  const int Result = seccomp_load(Filter);
  if (Result != 0) {
    Gaps.push_back(std::string("Не удалось включить фильтр seccomp (") + Stage +
                   "): " + Reason(-Result) + ".");
  }
  seccomp_release(Filter);
}

}  // namespace

void ApplyBeforeLoad(const TSandboxPlan& Plan, std::vector<std::string>& Gaps) {
  clearenv();
  if (Plan.MemoryMb > 0) {
    SetLimit(RLIMIT_AS, static_cast<rlim_t>(Plan.MemoryMb) * 1024 * 1024, "адресное пространство",
             Gaps);
  }
  SetLimit(RLIMIT_CORE, 0, "дампы памяти", Gaps);
  if (Plan.OutputLimit > 0) {
    SetLimit(RLIMIT_FSIZE, Plan.OutputLimit, "размер файла вывода", Gaps);
    // Past the limit a write fails with EFBIG instead of ending the host.
    signal(SIGXFSZ, SIG_IGN);
  }
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    Gaps.push_back("Не удалось запретить новые привилегии: " + Reason(errno) + ".");
  }
  ApplyNamespaces(Gaps);
  ApplyLandlock(Plan, Gaps);

  scmp_filter_ctx Filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (Filter == nullptr) {
    Gaps.push_back("Не удалось создать фильтр seccomp.");
    return;
  }
  AllowCommon(Filter);
  // The loader: read-only opens, reading, looking at files and folders, closing.
  const uint64_t OpenMask = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;
  AllowMasked(Filter, SCMP_SYS(openat), 2, OpenMask, O_RDONLY);
  AllowMasked(Filter, SCMP_SYS(open), 1, OpenMask, O_RDONLY);
  const int Calls[] = {
      SCMP_SYS(read),     SCMP_SYS(pread64),    SCMP_SYS(readv),      SCMP_SYS(lseek),
      SCMP_SYS(close),    SCMP_SYS(newfstatat), SCMP_SYS(stat),       SCMP_SYS(lstat),
      SCMP_SYS(statx),    SCMP_SYS(access),     SCMP_SYS(faccessat),  SCMP_SYS(faccessat2),
      SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(getdents64), SCMP_SYS(getcwd),
      SCMP_SYS(fcntl),    SCMP_SYS(uname),      SCMP_SYS(arch_prctl), SCMP_SYS(getuid),
      SCMP_SYS(geteuid),  SCMP_SYS(getgid),     SCMP_SYS(getegid)};
  for (int Call : Calls) seccomp_rule_add(Filter, SCMP_ACT_ALLOW, Call, 0);
  // Loading the call stage later: adding a filter can only take rights away.
  seccomp_rule_add(Filter, SCMP_ACT_ALLOW, SCMP_SYS(seccomp), 0);
  for (int Option : {PR_SET_NO_NEW_PRIVS, PR_GET_SECCOMP, PR_SET_SECCOMP}) {
    AllowEqual(Filter, SCMP_SYS(prctl), 0, static_cast<uint64_t>(Option));
  }
  LoadFilter(Filter, "загрузка", Gaps);
}

void ApplyForCalls(std::vector<std::string>& Gaps) {
  scmp_filter_ctx Filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (Filter == nullptr) {
    Gaps.push_back("Не удалось создать фильтр seccomp для ходов.");
    return;
  }
  AllowCommon(Filter);
  LoadFilter(Filter, "ходы", Gaps);
}

}  // namespace zv::host
