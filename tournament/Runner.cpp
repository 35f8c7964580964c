#include "tournament/Runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/Format.h"
#include "base/StartFailure.h"
#include "base/SystemError.h"

namespace zv {

namespace {

using TClock = std::chrono::steady_clock;

struct TRunning {
  TJob Job;
  int Place = -1;  // its processor's place among the runner's, when the jobs are pinned
  pid_t Pid = -1;
  int PidFd = -1;
  TClock::time_point Started;
  bool Killed = false;
};

// The processors this process may run on.
std::vector<int> OwnProcessors() {
  std::vector<int> Processors;
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) != 0) return Processors;
  for (size_t i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &Set)) Processors.push_back(static_cast<int>(i));
  return Processors;
}

// Starts Job, on Processor alone when it is not negative; the child dies with this
// process. Returns the child's pid, or -1 with Why set and Error the errno of the failed
// fork.
pid_t Start(const TJob& Job, int Processor, std::string& Why, int& Error) {
  std::vector<char*> Argv;
  for (const std::string& a : Job.Argv) Argv.push_back(const_cast<char*>(a.c_str()));
  Argv.push_back(nullptr);
  const pid_t Parent = getpid();
  const char* ErrPath = Job.StderrPath.c_str();
  const pid_t Pid = fork();
  if (Pid < 0) {
    Error = errno;
    Why = StartFailureReason(Error);
    return -1;
  }
  if (Pid == 0) {
    // Only async-signal-safe calls from here to exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != Parent) _exit(127);
    const int Null = open("/dev/null", O_RDWR);
    if (Null >= 0) {
      dup2(Null, STDIN_FILENO);
      dup2(Null, STDOUT_FILENO);
    }
    const int Err = open(ErrPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Err >= 0) dup2(Err, STDERR_FILENO);
    if (Processor >= 0) {
      cpu_set_t Set;
      CPU_ZERO(&Set);
      CPU_SET(static_cast<size_t>(Processor), &Set);
      sched_setaffinity(0, sizeof Set, &Set);
    }
    execv(Argv[0], Argv.data());
    const char Message[] = "exec failed\n";
    (void)!write(STDERR_FILENO, Message, sizeof Message - 1);
    _exit(127);
  }
  return Pid;
}

}  // namespace

bool RunJobs(std::deque<TJob> Queue, int Jobs, double TimeoutSeconds,
             const std::function<void(const TJob&, const TJobEnd&, std::deque<TJob>&)>& Ended,
             const std::function<void()>& Tick, const std::function<int()>& Busy, int WakeFd,
             const std::function<bool()>& Stop, size_t* Killed,
             const std::function<void(const std::string&)>& Say) {
  std::vector<TRunning> Running;
  auto LastTick = TClock::now();
  // As many games at once as processors, or more: each game gets a processor of its own
  // (its players' processes with it), so that waiting for each other costs them a switch
  // on one processor, not processors spinning that the other games need.
  const std::vector<int> Processors = OwnProcessors();
  const bool Pinned = Processors.size() > 1 && Jobs >= static_cast<int>(Processors.size());
  std::vector<int> Holders(Pinned ? Processors.size() : 0, 0);  // running jobs per place
  while (!Queue.empty() || !Running.empty()) {
    if (Stop && Stop()) {
      for (TRunning& r : Running) kill(r.Pid, SIGKILL);
      for (TRunning& r : Running) {
        while (waitpid(r.Pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (r.PidFd >= 0) close(r.PidFd);
      }
      if (Killed) *Killed = Running.size();
      return true;
    }
    while (!Queue.empty() && static_cast<int>(Running.size()) + (Busy ? Busy() : 0) < Jobs) {
      TRunning r;
      r.Job = std::move(Queue.front());
      Queue.pop_front();
      std::string Why;
      int Error = 0;
      if (Pinned)
        r.Place =
            static_cast<int>(std::min_element(Holders.begin(), Holders.end()) - Holders.begin());
      const int Processor = Pinned ? Processors[static_cast<size_t>(r.Place)] : -1;
      r.Pid = Start(r.Job, Processor, Why, Error);
      // The place of a thread or process that has just ended is free a moment later.
      for (int Try = 0; r.Pid < 0 && Error == EAGAIN && Running.empty() && Try < 10; ++Try) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        r.Pid = Start(r.Job, Processor, Why, Error);
      }
      if (r.Pid < 0 && Error == EAGAIN && (!Running.empty() || (Busy && Busy() > 0))) {
        // The machine's limit on processes: the job waits for a place that one of the
        // running ones (or the other work) leaves, and no more than these run at once
        // from now on.
        Queue.push_front(std::move(r.Job));
        const int Fewer = static_cast<int>(Running.size()) + (Busy ? Busy() : 0);
        if (Fewer < Jobs && Say)
          Say(Format("Число партий одновременно снижено до %d (%s): остальные ждут своей очереди.",
                     static_cast<int64_t>(std::max(1, Fewer)), Why));
        Jobs = std::max(1, Fewer);
        break;
      }
      if (r.Pid < 0) {
        TJobEnd End;
        End.StartError = Why;
        Ended(r.Job, End, Queue);
        continue;
      }
      r.PidFd = static_cast<int>(syscall(SYS_pidfd_open, r.Pid, 0));
      r.Started = TClock::now();
      if (Pinned) ++Holders[static_cast<size_t>(r.Place)];
      Running.push_back(std::move(r));
    }
    // Sleep until a child ends, its time is up, or the next tick is due.
    auto Wake = LastTick + std::chrono::milliseconds(500);
    std::vector<pollfd> Fds;
    if (WakeFd >= 0) Fds.push_back({WakeFd, POLLIN, 0});
    bool AllHaveFds = true;
    for (const TRunning& r : Running) {
      if (TimeoutSeconds > 0 && !r.Killed)
        Wake = std::min(Wake, r.Started + std::chrono::duration_cast<TClock::duration>(
                                              std::chrono::duration<double>(TimeoutSeconds)));
      if (r.PidFd >= 0)
        Fds.push_back({r.PidFd, POLLIN, 0});
      else
        AllHaveFds = false;
    }
    auto Wait = std::chrono::duration_cast<std::chrono::milliseconds>(Wake - TClock::now()).count();
    if (Wait < 0) Wait = 0;
    if (!AllHaveFds) Wait = std::min<long long>(Wait, 10);
    if (!Running.empty() || !Queue.empty()) poll(Fds.data(), Fds.size(), static_cast<int>(Wait));
    if (WakeFd >= 0 && (Fds[0].revents & POLLIN)) {
      uint64_t Count = 0;
      (void)!read(WakeFd, &Count, sizeof Count);
    }
    // A stop asked for while waiting: the jobs that end now end because of it.
    if (Stop && Stop()) continue;

    const auto Now = TClock::now();
    bool AnyEnded = false;
    for (size_t i = 0; i < Running.size();) {
      TRunning& r = Running[i];
      const double Seconds = std::chrono::duration<double>(Now - r.Started).count();
      if (TimeoutSeconds > 0 && !r.Killed && Seconds >= TimeoutSeconds) {
        kill(r.Pid, SIGKILL);
        r.Killed = true;
      }
      int Status = 0;
      const pid_t Done = waitpid(r.Pid, &Status, WNOHANG);
      if (Done != r.Pid) {
        ++i;
        continue;
      }
      TJobEnd End;
      End.Seconds = Seconds;
      End.TimedOut = r.Killed;
      if (WIFEXITED(Status)) End.ExitCode = WEXITSTATUS(Status);
      if (WIFSIGNALED(Status)) End.Signal = WTERMSIG(Status);
      if (r.PidFd >= 0) close(r.PidFd);
      if (Pinned) --Holders[static_cast<size_t>(r.Place)];
      TRunning Finished = std::move(r);
      Running.erase(Running.begin() + static_cast<std::ptrdiff_t>(i));
      Ended(Finished.Job, End, Queue);
      AnyEnded = true;
    }
    if (AnyEnded || Now - LastTick >= std::chrono::milliseconds(500)) {
      LastTick = Now;
      if (Tick) Tick();
    }
  }
  return false;
}

std::string SignalName(int Signal) {
  const char* Name = sigabbrev_np(Signal);
  return std::string("SIG") + (Name ? Name : "?");
}

std::string DescribeJobEnd(const TJobEnd& End, double TimeoutSeconds) {
  if (!End.StartError.empty()) return Format("процесс партии не запустился: %s", End.StartError);
  if (End.TimedOut) {
    char Seconds[32];
    std::snprintf(Seconds, sizeof Seconds, "%g", TimeoutSeconds);
    return Format("партия не закончилась за %s с", Seconds);
  }
  if (End.Signal != 0) return Format("процесс партии завершён сигналом %s", SignalName(End.Signal));
  return Format("процесс партии завершился с кодом %d", End.ExitCode);
}

}  // namespace zv
