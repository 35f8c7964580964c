// Runs the games of a tournament as child processes, a given number at once: each child
// is started from an argument list (never through a shell), with its standard output
// discarded and its standard error kept in a file, and killed once it runs past its time.
// A child dies with the runner. When as many run at once as this process has processors,
// or more, each child runs on one of them (the least taken), it and every process it
// starts: a game's engine and its players' hosts then take turns on one processor
// instead of spinning on processors the other games need.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace zv {

struct TJob {
  std::string Id;
  std::vector<std::string> Argv;  // Argv[0] is the program's path
  std::string StderrPath;
};

struct TJobEnd {
  bool TimedOut = false;
  int ExitCode = -1;  // when it exited
  int Signal = 0;     // when a signal ended it
  double Seconds = 0;
  std::string StartError;  // the reason it could not be started, or empty
};

// Runs the jobs of Queue, Jobs (>= 1) at a time, each for at most TimeoutSeconds.
// Ended is called on this thread for each job that ended; it may push jobs to Queue (a
// retry). Tick is called about twice a second and after every ended job. Busy, if set,
// tells how many of the Jobs places other work holds (a finished game's log still being
// compressed); the runner then starts fewer jobs, and looks again whenever WakeFd (an
// eventfd, or -1) becomes readable. Where the machine lets no more processes start (a
// process limit) while jobs run or other work is busy, the job waits for a place, and no
// more run at once from then on than did; Say, if set, is told so in a Russian sentence.
// A job that cannot start while nothing else runs ends with its StartError. Stop, if set,
// is asked at every wake (a signal wakes the runner at once): once it says true, the jobs
// running are killed and reaped without a call of Ended, the queue is dropped and RunJobs
// returns; it returns whether it did so, and Killed, if set, says how many jobs it killed
// then.
bool RunJobs(std::deque<TJob> Queue, int Jobs, double TimeoutSeconds,
             const std::function<void(const TJob&, const TJobEnd&, std::deque<TJob>&)>& Ended,
             const std::function<void()>& Tick, const std::function<int()>& Busy = {},
             int WakeFd = -1, const std::function<bool()>& Stop = {}, size_t* Killed = nullptr,
             const std::function<void(const std::string&)>& Say = {});

// A signal as a user knows it: "SIGINT".
std::string SignalName(int Signal);

// A Russian sentence for how a job ended that did not exit with 0 (the signal by its
// name, the time limit, the exit code), for the reason of a failed game.
std::string DescribeJobEnd(const TJobEnd& End, double TimeoutSeconds);

}  // namespace zv
