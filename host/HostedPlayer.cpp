#include "host/HostedPlayer.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <utility>

#include "base/Assert.h"
#include "base/Format.h"
#include "base/StartFailure.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "sim/LibraryFile.h"

namespace zv {

namespace {

using namespace host;

const char* const kStartFailed = "Не удалось запустить процесс %s для модуля игрока %s: %s";
const char* const kFaultMessage = "Сбой в модуле игрока: %s";
const char* const kEndedMessage = "Процесс игрока завершился: %s";
const char* const kTimeoutDetail = "превышено время хода";
const char* const kStartTimeDetail = "превышено время загрузки";
const char* const kGameTimeDetail = "исчерпано время игры";
const char* const kDisqualifiedDetail = "дисквалифицирован";
const char* const kWrongAnswerDetail = "неверный ответ процесса игрока";

// How long the engine sleeps between looks at a host that has not answered yet.
constexpr int64_t kSliceNs = 5'000'000;
constexpr int64_t kLeastStartMs = 500;
// How long, on one processor, the engine gives the processor to the host before it sleeps.
constexpr int64_t kYieldNs = 1'000'000;

int64_t Nanoseconds(const timespec& Time) {
  return static_cast<int64_t>(Time.tv_sec) * 1'000'000'000 + Time.tv_nsec;
}

int64_t Nanoseconds(const timeval& Time) {
  return static_cast<int64_t>(Time.tv_sec) * 1'000'000'000 +
         static_cast<int64_t>(Time.tv_usec) * 1000;
}

// A text the host wrote: up to its first zero, never past Size bytes, with an incomplete
// UTF-8 character at the end dropped.
std::string HostText(const char* Text, size_t Size) {
  std::string Result(Text, strnlen(Text, Size));
  size_t Keep = Result.size();
  size_t Start = Keep;
  while (Start > 0 && (static_cast<unsigned char>(Result[Start - 1]) & 0xC0) == 0x80) --Start;
  if (Start > 0) {
    const auto Lead = static_cast<unsigned char>(Result[Start - 1]);
    const size_t Need = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    if (Keep - (Start - 1) < Need) Keep = Start - 1;
  }
  Result.resize(Keep);
  return Result;
}

std::string SignalText(int Signal) {
  const char* Abbrev = sigabbrev_np(Signal);
  if (Abbrev == nullptr) return Format("сигнал %d", Signal);
  return std::string("SIG") + Abbrev;
}

// The signal names the host's guard reports; anything else from a host is not believed.
bool IsGuardSignal(const std::string& Name) {
  return Name == "SIGSEGV" || Name == "SIGBUS" || Name == "SIGFPE" || Name == "SIGILL";
}

int PidFdOpen(int Pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, Pid, 0));
}

int64_t PeakKbOf(int Pid) {
  std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("VmHWM:", 0) == 0) return std::strtoll(Line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// A descriptor at 10 or above, so the host's fixed numbers cannot collide with it.
int HighFd(int Fd) {
  return fcntl(Fd, F_DUPFD_CLOEXEC, 10);
}

}  // namespace

TGameClockPage::TGameClockPage() {
  Fd_ = memfd_create("zuviran-clock", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  void* Mapping = MAP_FAILED;
  if (Fd_ >= 0 && ftruncate(Fd_, sizeof(TGameClock)) == 0)
    Mapping = mmap(nullptr, sizeof(TGameClock), PROT_READ | PROT_WRITE, MAP_SHARED, Fd_, 0);
  if (Mapping == MAP_FAILED) {
    const std::string Reason = SystemErrorText(errno);
    if (Fd_ >= 0) close(Fd_);
    throw EZuviranException(Reason);
  }
  Page_ = static_cast<TGameClock*>(Mapping);
  // The engine's own mapping stays writable; no host can map it so. Where the kernel
  // cannot seal, a host could only make its neighbours spin a little longer.
  fcntl(Fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE);
}

TGameClockPage::~TGameClockPage() {
  munmap(Page_, sizeof(TGameClock));
  close(Fd_);
}

THost::THost(const std::string& Program, const std::string& FileName, const std::string& Library,
             const TPlayerOptions& Options, int OutputFd, std::shared_ptr<TGameClockPage> Clock)
    : Program_(Program),
      FileName_(FileName),
      Library_(Library),
      Options_(Options),
      OutputFd_(OutputFd),
      Clock_(std::move(Clock)),
      Spin_(DefaultSpinNs()) {
  if (Clock_ == nullptr) {
    try {
      Clock_ = std::make_shared<TGameClockPage>();
    } catch (const EZuviranException& Error) {
      close(OutputFd_);
      throw EZuviranException(
          Format("%s\r\n%s", Format(kLoadFailedMessage, FileName), Error.what()));
    }
  }
  ChannelFd_ = memfd_create("zuviran-player", MFD_CLOEXEC);
  if (ChannelFd_ < 0 || ftruncate(ChannelFd_, sizeof(TChannel)) != 0) {
    const std::string Reason = SystemErrorText(errno);
    if (ChannelFd_ >= 0) close(ChannelFd_);
    close(OutputFd_);
    throw EZuviranException(Format("%s\r\n%s", Format(kLoadFailedMessage, FileName), Reason));
  }
  void* Mapping =
      mmap(nullptr, sizeof(TChannel), PROT_READ | PROT_WRITE, MAP_SHARED, ChannelFd_, 0);
  if (Mapping == MAP_FAILED) {
    const std::string Reason = SystemErrorText(errno);
    close(ChannelFd_);
    close(OutputFd_);
    throw EZuviranException(Format("%s\r\n%s", Format(kLoadFailedMessage, FileName), Reason));
  }
  Channel_ = static_cast<TChannel*>(Mapping);
  try {
    std::string Detail;
    switch (Start(Detail)) {
      case TWait::Answered:
        break;
      case TWait::Interrupted:
        throw ECallAbandoned();
      case TWait::Miscounted:  // a start counts only its hello
      case TWait::Died:
        throw EZuviranException(Format("%s\r\n%s", Format(kLoadFailedMessage, FileName),
                                       Format(kEndedMessage, Detail)));
      case TWait::CallTimeout:
      case TWait::GameTimeout:
        throw EZuviranException(
            Format("%s\r\n%s", Format(kLoadFailedMessage, FileName), kStartTimeDetail));
    }
    const THello Hello = ReadHello();
    const auto Status = static_cast<TLoadStatus>(Hello.Status);
    const std::string Text = HostText(Hello.Text, kTextSize);
    if (Status == TLoadStatus::Loaded) {
      Name_ = HostText(Hello.Name, kNameSize);
      HasNotes_ = Hello.HasNote != 0;
      return;
    }
    Reap();
    if (Status == TLoadStatus::NoFunction) {
      throw EZuviranException(Format(kLoadFailedMessage, FileName),
                              EZuviranException(Format(kNoFunctionMessage, Text)));
    }
    if (Status == TLoadStatus::NameFailed) {
      Detail = HostText(Hello.Detail, kTextSize);
      if (static_cast<TCallStatus>(Hello.Cause) == TCallStatus::Fault && IsGuardSignal(Detail)) {
        throw ECallFailed(TFailureCause::Fault, Detail, Format(kFaultMessage, Detail));
      }
      throw ECallFailed(TFailureCause::Exception, Text);
    }
    throw EZuviranException(PlayerLoadFailure(FileName, Text));
  } catch (...) {
    Reap();
    munmap(Channel_, sizeof(TChannel));
    close(ChannelFd_);
    close(OutputFd_);
    throw;
  }
}

THost::~THost() {
  Reap();
  munmap(Channel_, sizeof(TChannel));
  close(ChannelFd_);
  close(OutputFd_);
}

// Starts a host and waits for its hello, which the caller reads. Died comes with the
// death's detail (or why the host could not be started) in Detail.
THost::TWait THost::Start(std::string& Detail) {
  // The words and the hello afresh; the batch may already lie written for this host.
  std::memset(static_cast<void*>(Channel_), 0, offsetof(TChannel, Batch));
  std::memset(static_cast<void*>(&Channel_->Hello), 0, sizeof(THello));
  TSetup& Setup = Channel_->Setup;
  Setup.Magic = kChannelMagic;
  Setup.Version = kChannelVersion;
#ifdef ZUVIRAN_SANITIZED
  // Sanitizers reserve terabytes of address space.
  Setup.MemoryMb = 0;
#else
  Setup.MemoryMb = Options_.MemoryMb;
#endif
  Setup.SpinNs = DefaultSpinNs();
  Setup.OutputLimit = 1u << 20;
  Present_.assign(Present_.size(), 0);
  // Batches and results count on from the hello.
  // Results count on over the hosts of the library, so that no result a host that died
  // left in the channel passes for one of the next host's.
  Batches_ = kHelloSequence;
  Channel_->Request.store(kHelloSequence);

  const int DevNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int In = DevNull >= 0 ? HighFd(DevNull) : -1;
  const int Out = HighFd(OutputFd_);
  const int Chan = HighFd(ChannelFd_);
  const int ClockFd = HighFd(Clock_->Fd());
  if (DevNull >= 0) close(DevNull);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, In, 0);
  posix_spawn_file_actions_adddup2(&Actions, Out, 1);
  posix_spawn_file_actions_adddup2(&Actions, Out, 2);
  posix_spawn_file_actions_adddup2(&Actions, Chan, kChannelFd);
  posix_spawn_file_actions_adddup2(&Actions, ClockFd, kClockFd);
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  posix_spawnattr_setflags(&Attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&Attributes, 0);
  sigset_t Signals;
  sigemptyset(&Signals);
  posix_spawnattr_setsigmask(&Attributes, &Signals);
  sigfillset(&Signals);
  posix_spawnattr_setsigdefault(&Attributes, &Signals);
  const std::string Parent = std::to_string(getpid());
  char* Argv[] = {const_cast<char*>(Program_.c_str()), const_cast<char*>("--library"),
                  const_cast<char*>(Library_.c_str()), const_cast<char*>(Parent.c_str()), nullptr};
  char* Environment[] = {nullptr};
  pid_t Pid = 0;
  int Result = (In < 0 || Out < 0 || Chan < 0 || ClockFd < 0) ? EMFILE : 0;
  if (Result == 0) {
    Result = posix_spawn(&Pid, Program_.c_str(), &Actions, &Attributes, Argv, Environment);
  }
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attributes);
  for (int Fd : {In, Out, Chan, ClockFd}) {
    if (Fd >= 0) close(Fd);
  }
  if (Result == EAGAIN) {
    // The machine's limit on processes, which no player can be blamed for.
    throw EStartFailed(Format(kStartFailed, Program_, FileName_, StartFailureReason(Result)));
  }
  if (Result != 0) {
    Detail = Program_ + ": " + SystemErrorText(Result);
    return TWait::Died;
  }
  {
    std::lock_guard<std::mutex> Lock(Mutex_);
    Pid_ = Pid;
    PidFd_ = PidFdOpen(Pid);
    clockid_t Clock{};
    CpuClock_ = clock_getcpuclockid(Pid, &Clock) == 0 ? static_cast<int>(Clock) : 0;
    if (Interrupted_.load()) {
      if (PidFd_ >= 0) syscall(SYS_pidfd_send_signal, PidFd_, SIGKILL, nullptr, 0);
    }
  }
  NoteSequence_ = 0;
  const TWait Outcome = Wait(Channel_->Answer, kHelloSequence);
  if (Outcome == TWait::Died) Detail = Reap();
  return Outcome;
}

THello THost::ReadHello() {
  // One copy, read once: the host may go on writing into the shared memory.
  THello Hello;
  std::memcpy(&Hello, &Channel_->Hello, sizeof(Hello));
  return Hello;
}

int64_t THost::HostCpuNs() const {
  timespec Time{};
  if (CpuClock_ == 0 || clock_gettime(static_cast<clockid_t>(CpuClock_), &Time) != 0) return 0;
  return Nanoseconds(Time);
}

bool THost::HasExited() const {
  siginfo_t Info{};
  if (waitid(P_PID, static_cast<id_t>(Pid_), &Info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return true;
  }
  return Info.si_pid != 0;
}

THost::TWait THost::Wait(std::atomic<uint32_t>& Word, uint32_t Sequence,
                         const std::atomic<uint32_t>* Mark, uint32_t Past) {
  const auto Ready = [&] {
    return Mark != nullptr ? Mark->load(std::memory_order_acquire) == Sequence
                           : Reached(Word.load(std::memory_order_acquire), Sequence);
  };
  if (Spin_.Spin(Ready, [&] {
        return Channel_->Answer.load(std::memory_order_relaxed) +
               Channel_->HostProgress.load(std::memory_order_relaxed);
      })) {
    return TWait::Answered;
  }
  using TClock = std::chrono::steady_clock;
  const auto WallStart = TClock::now();
  // On one processor the host runs while this side gives the processor up: it need not
  // be woken, nor wake this side, when it answers soon (nor is its clock asked, a call
  // into the system each time). One that does not sleeps this side, its call's clocks
  // counted from then on.
  if (!Spin_.Spins()) {
    while (!Ready() && TClock::now() - WallStart < std::chrono::nanoseconds(kYieldNs))
      sched_yield();
    if (Ready()) return TWait::Answered;
  }
  const int64_t CpuStart = HostCpuNs();
  // Starting a host (the program, the sandbox, the library's loading and constructors)
  // gets at least kLeastStartMs of CPU time, so a busy machine does not fail a sound
  // player's start.
  int64_t LimitMs = Options_.CallTimeoutMs;
  if (Sequence == kHelloSequence && &Word == &Channel_->Answer)
    LimitMs = std::max<int64_t>(LimitMs, kLeastStartMs);
  const int64_t CpuLimit = LimitMs * 1'000'000;
  const auto WallLimit = std::chrono::milliseconds(LimitMs * 10);
  const int64_t GameLimit = static_cast<int64_t>(Options_.PlayerTimeS) * 1'000'000'000;
  for (;;) {
    const uint32_t Seen = Word.load(std::memory_order_seq_cst);
    if (Ready()) return TWait::Answered;
    if (Past != 0 && Reached(Seen, Past)) return TWait::Miscounted;
    if (Interrupted_.load()) return TWait::Interrupted;
    ++FutexCalls_;
    SleepOn(Word, Channel_->EngineSleeping, Seen, kSliceNs, Spin_.Spins(), Ready);
    if (Ready()) return TWait::Answered;
    if (Interrupted_.load()) return TWait::Interrupted;
    if (HasExited()) {
      // An answer published right before the end still counts.
      if (Ready()) return TWait::Answered;
      return TWait::Died;
    }
    const int64_t Cpu = HostCpuNs();
    if (GameLimit > 0 && EndedCpuNs_ + Cpu > GameLimit) return TWait::GameTimeout;
    if (Cpu - CpuStart > CpuLimit || TClock::now() - WallStart > WallLimit)
      return TWait::CallTimeout;
  }
}

std::string THost::Reap() {
  std::lock_guard<std::mutex> Lock(Mutex_);
  NoteSequence_ = 0;
  if (Pid_ == 0) return {};
  // The whole process group: anything the host started goes with it.
  kill(-Pid_, SIGKILL);
  int Status = 0;
  rusage Usage{};
  while (wait4(Pid_, &Status, 0, &Usage) < 0 && errno == EINTR) {
  }
  EndedCpuNs_ += Nanoseconds(Usage.ru_utime) + Nanoseconds(Usage.ru_stime);
  PeakKb_ = std::max<int64_t>(PeakKb_, Usage.ru_maxrss);
  if (PidFd_ >= 0) close(PidFd_);
  PidFd_ = -1;
  Pid_ = 0;
  CpuClock_ = 0;
  if (WIFSIGNALED(Status)) return SignalText(WTERMSIG(Status));
  return Format("код выхода %d", WIFEXITED(Status) ? WEXITSTATUS(Status) : Status);
}

void THost::Disqualify(const std::string& Reason) {
  Disqualified_ = true;
  DisqualifiedReason_ = Reason;
}

void THost::FailEnded(const std::string& Detail) {
  ++Deaths_;
  if (Deaths_ >= kMostDeaths) {
    Disqualify(Format("процесс игрока завершился %d раз", Deaths_));
  }
  throw ECallFailed(TFailureCause::Ended, Detail, Format(kEndedMessage, Detail));
}

void THost::FailTimeout(bool WholeGame) {
  Reap();
  if (WholeGame) {
    Disqualify(Format("%s (%d с)", kGameTimeDetail, Options_.PlayerTimeS));
    throw ECallFailed(TFailureCause::Timeout, kGameTimeDetail,
                      Format("Игрок исчерпал время игры (%d с)", Options_.PlayerTimeS));
  }
  ++Timeouts_;
  if (Timeouts_ >= kMostTimeouts) {
    Disqualify(Format("превышено время хода %d раза", Timeouts_));
  }
  throw ECallFailed(TFailureCause::Timeout, kTimeoutDetail,
                    Format("Игрок превысил время хода (%d мс)", Options_.CallTimeoutMs));
}

void THost::FailAbandoned() {
  Reap();
  Open_ = false;
  throw ECallAbandoned();
}

uint32_t THost::SlotOf(TAntMemory* Memory) {
  auto [Entry, IsNew] = Slots_.try_emplace(Memory, static_cast<uint32_t>(Slots_.size()));
  if (IsNew) Present_.push_back(0);
  return Entry->second;
}

TAntView* THost::TurnAnt(bool HasFood, TAntMemory* Memory, int32_t Dx, int32_t Dy) {
  ZV_ASSERT(Memory != nullptr);
  if (Count_ >= kBatchAnts || Dx != static_cast<int16_t>(Dx) || Dy != static_cast<int16_t>(Dy))
    return nullptr;
  // A hill's ants come in the same order turn after turn: the ant this entry held in the
  // last batch, whose slot it still names, is most often this one, and the map is spared.
  if (Memories_[Count_] != Memory) BatchSlots_[Count_] = SlotOf(Memory);
  Places_[Count_] = {static_cast<int16_t>(Dx), static_cast<int16_t>(Dy), HasFood};
  Memories_[Count_] = Memory;
  // Built here, packed into the channel when the batch is handed over.
  return &Views_[Count_++];
}

bool THost::TurnOther(int32_t Dx, int32_t Dy) {
  if (Others_ >= kBatchOthers) {
    OthersFit_ = false;
    return false;
  }
  Channel_->Batch.Others[Others_++] = TPlace{Dx, Dy};
  return true;
}

bool THost::DropNote() {
  if (NoteSequence_ == 0) return true;
  TAntNote Dropped;
  try {
    TakeNote(Dropped);
  } catch (const ECallFailed&) {
    // Nobody asked for that note; what it cost the host is counted all the same.
  }
  return Pid_ != 0;
}

void THost::EnsureStarted() {
  StartFailure_ = nullptr;
  if (Pid_ != 0 || Disqualified_ || Interrupted_.load(std::memory_order_relaxed)) return;
  // A fresh host for the library after the last one died or was killed; what it could
  // not do fails the batch's first ant.
  try {
    std::string Detail;
    switch (Start(Detail)) {
      case TWait::Answered:
        break;
      case TWait::Interrupted:
        FailAbandoned();
      case TWait::Miscounted:  // a start counts only its hello
      case TWait::Died:
        FailEnded(Detail);
      case TWait::CallTimeout:
        FailTimeout(false);
      case TWait::GameTimeout:
        FailTimeout(true);
    }
    const THello Hello = ReadHello();
    if (static_cast<TLoadStatus>(Hello.Status) != TLoadStatus::Loaded) {
      Reap();
      FailEnded(HostText(Hello.Text, kTextSize));
    }
  } catch (...) {
    StartFailure_ = std::current_exception();
  }
}

void THost::HandOverTurn(bool TurnStart) {
  // One batch at a time: every answer of the last one taken, or the batch ended.
  ZV_ASSERT(!Open_ || Next_ >= BatchCount_);
  if (TurnStart) OneByOne_ = false;
  const uint32_t Count = Count_, Others = Others_;
  // Without every other ant's place the host could not count the hill's ants: then the
  // first ant goes alone, whose view is the one written.
  BatchCount_ = (OneByOne_ || !OthersFit_) ? 1 : Count;
  Count_ = 0;
  Others_ = 0;
  OthersFit_ = true;
  Next_ = 0;
  Open_ = Count > 0;
  if (!Open_) return;
  EnsureStarted();
  if (Pid_ == 0) return;
  // The note on the last move is taken first: its entry may be this batch's to reuse.
  if (!DropNote()) {
    EnsureStarted();
    if (Pid_ == 0) return;
  }
  TBatch& Batch = Channel_->Batch;
  Batch.First = Views_[0];
  for (uint32_t i = 0; i < BatchCount_; ++i) {
    TBatchAnt Ant;
    const uint32_t Slot = BatchSlots_[i];
    uint8_t Flags = Places_[i].HasFood ? kAntHasFood : 0;
    // The memories of the slots the host does not hold, as the engine keeps them now: the
    // host that runs may have started only just.
    if (Present_[Slot] == 0) {
      Flags |= kAntLoadMemory;
      Batch.Memories[i] = *Memories_[i];
    }
    if (i > 0 && !PackView(Views_[i], Ant)) Flags |= kAntViewApart;
    Ant.Slot = Slot;
    Ant.Dx = Places_[i].Dx;
    Ant.Dy = Places_[i].Dy;
    Ant.Flags = Flags;
    Ant.Reserved = 0;
    // Past the caches: the host read the line last, and the engine would otherwise wait
    // for it to come back before it could write it. Not the first, which the host reads at
    // once: from this processor's cache it comes sooner than from memory.
    if (i == 0)
      Batch.Ants[0] = Ant;
    else
      StreamLine(&Batch.Ants[i], &Ant);
  }
  // The streamed lines are seen before the request.
  if (BatchCount_ > 1) FinishStreaming();
  Batch.Count = BatchCount_;
  Batch.OtherCount = BatchCount_ == 1 ? 0 : Others;
  // The numbers of the last batch's results are not used again, however many of them
  // came.
  Answers_ = NextBase_;
  NextBase_ += BatchCount_;
  Batch.Base = Answers_;
  ++Handoffs_;
  Clock_->Tick();
  if (Publish(Channel_->Request, Channel_->HostSleeping, ++Batches_)) ++FutexCalls_;
}

bool THost::TakeAnswer(const TAntView& View, TAntAction& Action) {
  Action.Action = ZV_PUT;
  Action.PutSmell = 0;
  Action.SmellValue = 0;
  if (!Open_) return false;
  if (Interrupted_.load(std::memory_order_relaxed)) FailAbandoned();
  if (Disqualified_) {
    // Every ant of the batch fails alike; no host takes part.
    if (++Next_ >= BatchCount_) Open_ = false;
    throw ECallFailed(TFailureCause::Disqualified, kDisqualifiedDetail,
                      "Игрок дисквалифицирован: " + DisqualifiedReason_);
  }
  if (Next_ >= BatchCount_) {
    Open_ = false;
    return false;
  }
  if (StartFailure_) {
    Open_ = false;
    std::rethrow_exception(std::exchange(StartFailure_, nullptr));
  }
  if (!DropNote() || Pid_ == 0) {
    // The host died (in the note on the move before): the ants not yet answered go to a
    // fresh one.
    Open_ = false;
    return false;
  }
  const uint32_t Index = Next_++;
  TAntMemory* Memory = Memories_[Index];
  const uint32_t Slot = BatchSlots_[Index];
  const uint32_t Sequence = Answers_ + 1 + Index;
  // A failure ends the batch, whatever comes of it.
  Open_ = false;
  const TResult& Shared = Channel_->Results[Index];
  if (Shared.Sequence.load(std::memory_order_acquire) != Sequence) {
    // A host counts no result past the batch's last (its word is no clock to the engine).
    TWait Result = Wait(Channel_->Answer, Sequence, &Shared.Sequence, Answers_ + BatchCount_ + 1);
    if (Result == TWait::Answered && Options_.PlayerTimeS > 0 && (++Calls_ & 255) == 0 &&
        EndedCpuNs_ + HostCpuNs() > static_cast<int64_t>(Options_.PlayerTimeS) * 1'000'000'000) {
      Result = TWait::GameTimeout;
    }
    FailUnlessAnswered(Result);
  }
  // One copy of the result, checked before anything of it is used.
  TResult Reply;
  std::memcpy(static_cast<void*>(&Reply), &Shared, sizeof Reply);
  const auto Status = static_cast<TCallStatus>(Reply.Status);
  if (Reply.Slot != Slot || Reply.Sequence.load(std::memory_order_relaxed) != Sequence ||
      (Status != TCallStatus::Done && Status != TCallStatus::Fault &&
       Status != TCallStatus::Exception && Status != TCallStatus::Stopped) ||
      (Status == TCallStatus::Stopped && Index == 0)) {
    Reap();
    FailEnded(kWrongAnswerDetail);
  }
  if (Status == TCallStatus::Stopped) return false;
  if (Reply.ViewDigest != ViewDigest(View)) {
    // The host showed its player another view than this one (its model was written
    // over): the call does not count, and the rest of the turn goes ant by ant.
    Reap();
    OneByOne_ = true;
    FailEnded("процесс игрока показал не тот вид");
  }
  if (Reply.MemoryChanged != 0) *Memory = Channel_->ResultMemories[Index];
  if (Index + 1 == BatchCount_) {
    // Every answer taken: the host may claim the lines of its results for the next batch.
    Channel_->Taken.store(Batches_, std::memory_order_relaxed);
  }
  Present_[Slot] = 1;
  // Now and then, for a host that waits for its next batch meanwhile.
  if ((Sequence & 15) == 0) Channel_->EngineProgress.store(Sequence, std::memory_order_relaxed);
  if (Status == TCallStatus::Done) {
    Action.Action = Reply.Action.Action;
    Action.PutSmell = Reply.Action.PutSmell;
    Action.SmellValue = Reply.Action.SmellValue;
    // The host is now asking for the note on this move.
    if (HasNotes_) NoteSequence_ = Sequence;
    Open_ = Action.Action <= ZV_PUT;
    return true;
  }
  const std::string Detail = HostText(Channel_->Detail, kTextSize);
  if (Status == TCallStatus::Fault) {
    const std::string Name = IsGuardSignal(Detail) ? Detail : "SIGSEGV";
    throw ECallFailed(TFailureCause::Fault, Name, Format(kFaultMessage, Name));
  }
  throw ECallFailed(TFailureCause::Exception, Detail);
}

void THost::Call(const TAntView& View, bool HasFood, TAntMemory* Memory, TAntAction& Action) {
  Count_ = 0;
  Others_ = 0;
  *TurnAnt(HasFood, Memory, 0, 0) = View;
  HandOverTurn(false);
  if (!TakeAnswer(View, Action)) {
    // A batch of one ant is never stopped before it: a host that does is broken.
    Reap();
    FailEnded(kWrongAnswerDetail);
  }
}

void THost::FailUnlessAnswered(TWait Outcome) {
  switch (Outcome) {
    case TWait::Answered:
      break;
    case TWait::Interrupted:
      FailAbandoned();
    case TWait::Died:
      FailEnded(Reap());
    case TWait::CallTimeout:
      FailTimeout(false);
    case TWait::GameTimeout:
      FailTimeout(true);
    case TWait::Miscounted:
      Reap();
      FailEnded(kWrongAnswerDetail);
  }
}

void THost::TakeNote(TAntNote& Note) {
  const uint32_t Sequence = NoteSequence_;
  NoteSequence_ = 0;
  if (Sequence == 0) throw ECallFailed(TFailureCause::Exception, "процесс игрока не дал заметки");
  const TNoteAnswer& Shared = Channel_->NoteReplies[(Sequence - Answers_ - 1) % kBatchAnts];
  if (Shared.Sequence.load(std::memory_order_acquire) != Sequence)
    FailUnlessAnswered(Wait(Channel_->NoteAnswer, Sequence, &Shared.Sequence));
  // One copy of the fields, checked before anything of them is used.
  TNoteAnswer Reply;
  std::memcpy(static_cast<void*>(&Reply), &Shared, offsetof(TNoteAnswer, Text));
  if (Reply.Sequence.load(std::memory_order_relaxed) != Sequence) {
    Reap();
    FailEnded(kWrongAnswerDetail);
  }
  switch (static_cast<TNoteStatus>(Reply.Status)) {
    case TNoteStatus::Done: {
      Note.Mark = Reply.Mark;
      Note.Colour = Reply.Colour;
      Note.Dx = Reply.Dx;
      Note.Dy = Reply.Dy;
      // The text up to its size and the rest of the field zero: to CheckNote, the record
      // the host read.
      const size_t Size = std::min<size_t>(Reply.TextSize, sizeof Note.Text);
      std::memcpy(Note.Text, Shared.Text, Size);
      std::memset(Note.Text + Size, 0, sizeof Note.Text - Size);
      return;
    }
    case TNoteStatus::Fault: {
      const std::string Detail = HostText(Shared.Detail, kTextSize);
      const std::string Name = IsGuardSignal(Detail) ? Detail : "SIGSEGV";
      throw ECallFailed(TFailureCause::Fault, Name, Format(kFaultMessage, Name));
    }
    case TNoteStatus::Exception:
      throw ECallFailed(TFailureCause::Exception, HostText(Shared.Detail, kTextSize));
  }
  // A status the host cannot have meant counts as a failed note, not a death: the move
  // it came after was answered properly.
  throw ECallFailed(TFailureCause::Exception, kWrongAnswerDetail);
}

void THost::Interrupt() {
  std::lock_guard<std::mutex> Lock(Mutex_);
  Interrupted_.store(true);
  if (PidFd_ >= 0) syscall(SYS_pidfd_send_signal, PidFd_, SIGKILL, nullptr, 0);
  FutexWake(Channel_->Answer);
  FutexWake(Channel_->NoteAnswer);
}

TPlayerUsage THost::Usage() const {
  std::lock_guard<std::mutex> Lock(Mutex_);
  TPlayerUsage Result;
  int64_t CpuNs = EndedCpuNs_;
  int64_t Peak = PeakKb_;
  if (Pid_ != 0) {
    CpuNs += HostCpuNs();
    Peak = std::max(Peak, PeakKbOf(Pid_));
  }
  Result.CpuMs = CpuNs / 1'000'000;
  Result.PeakKb = Peak;
  return Result;
}

int THost::Pid() const {
  std::lock_guard<std::mutex> Lock(Mutex_);
  return Pid_;
}

THostedPlayer::THostedPlayer(const std::string& FileName, std::shared_ptr<THost> Host, bool Turns)
    : TPlayer(FileName, Host->Name()), Host_(std::move(Host)), Turns_(Turns) {
  SetHasNotes(Host_->HasNotes());
}

THostedPlayer::~THostedPlayer() = default;

void THostedPlayer::GetAction(const TAntView& View, bool HasFood, TAntMemory* Memory,
                              TAntAction& Action) {
  Host_->Call(View, HasFood, Memory, Action);
}

const TAntNote& THostedPlayer::GetNote(const TAntView&, bool, const TAntMemory&,
                                       const TAntAction&) {
  Note_ = TAntNote{};
  Host_->TakeNote(Note_);
  return Note_;
}

void THostedPlayer::Interrupt() {
  Host_->Interrupt();
}

TPlayerUsage THostedPlayer::Usage() const {
  return Host_->Usage();
}

}  // namespace zv
