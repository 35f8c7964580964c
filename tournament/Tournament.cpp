#include "tournament/Tournament.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>

#include "base/AtomicFile.h"
#include "base/ExitCode.h"
#include "base/Format.h"
#include "base/StartFailure.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "log/GzipFile.h"
#include "sim/GameMeta.h"
#include "sim/MapChoice.h"
#include "sim/PlayerOptions.h"
#include "tournament/ChildGame.h"
#include "tournament/FileHash.h"
#include "tournament/GameResult.h"
#include "tournament/Plan.h"
#include "tournament/Reproducibility.h"
#include "tournament/Runner.h"
#include "tournament/Store.h"
#include "tournament/TournamentStandings.h"
#include "verify/PlayerCheck.h"

namespace zv {

namespace {

namespace fs = std::filesystem;
using TJson = nlohmann::ordered_json;


// The tournament as the store knows it: what changes results, and the schedule.
struct TSetup {
  std::vector<int32_t> Sizes;
  std::vector<TMapChoice> Maps;
  int32_t Ants = 0, Turns = 0, PerGame = 0, Rounds = 0;
  double GameTimeout = 0;
  std::optional<int64_t> CallTimeoutMs, PlayerTimeS, PlayerMemoryMb;
  bool InProcess = false;
  std::vector<TEntrant> Entrants;
  std::vector<TScheduledGame> Schedule;
  fs::path Dir;
  std::string Program;
  int32_t Jobs = 1;
  std::vector<std::string> Notes;  // said before the games: what could not be checked

  fs::path ResultFile(const std::string& Id) const { return Dir / "results" / (Id + ".json"); }
  fs::path LogFile(const std::string& Id) const { return Dir / "logs" / (Id + ".log"); }
  fs::path ErrFile(const std::string& Id) const { return Dir / "logs" / (Id + ".err"); }
  // What the player of Seat printed (zuviran-cli play writes it beside the log).
  fs::path OutFile(const std::string& Id, int32_t Seat) const {
    return PlayerOutputFile(LogFile(Id).string(), Seat);
  }
  fs::path MetaFile(const std::string& Id) const {
    return TGameMeta::PathFor(LogFile(Id).string());
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> Result;
    for (const TEntrant& e : Entrants) Result.push_back(e.File);
    return Result;
  }
};

// This text decides whether a folder holds the same tournament, so anything that changes results
// belongs here. Dir, Program and Jobs are left out and may differ between runs. An unset limit is
// written as null, so its key is still present.
TJson OptionsJson(const TSetup& s) {
  TJson Doc;
  Doc["sizes"] = s.Sizes;
  Doc["maps"] = TJson::array();
  for (const TMapChoice& m : s.Maps) Doc["maps"].push_back(m.Text());
  Doc["ants"] = s.Ants;
  Doc["turns"] = s.Turns;
  Doc["per_game"] = s.PerGame;
  Doc["rounds"] = s.Rounds;
  Doc["game_timeout"] = s.GameTimeout;
  Doc["call_timeout"] = s.CallTimeoutMs ? TJson(*s.CallTimeoutMs) : TJson();
  Doc["player_time"] = s.PlayerTimeS ? TJson(*s.PlayerTimeS) : TJson();
  Doc["player_memory"] = s.PlayerMemoryMb ? TJson(*s.PlayerMemoryMb) : TJson();
  Doc["in_process"] = s.InProcess;
  return Doc;
}

// The order is kept because seats refer to players by index: the same files in another order are
// another tournament. The hash makes a player file edited between runs show up as a difference.
TJson PlayersJson(const std::vector<TEntrant>& Entrants) {
  TJson Doc = TJson::array();
  for (const TEntrant& e : Entrants) Doc.push_back({{"file", e.File}, {"sha256", e.Sha256}});
  return Doc;
}

// Reads back what OptionsJson wrote for a limit: null becomes no limit. Anything else that is not
// an integer, such as 1.5 or a string, also gives none instead of raising.
std::optional<int64_t> OptionalInt(const TJson& Value) {
  if (Value.is_number_integer()) return Value.get<int64_t>();
  return std::nullopt;
}

// The reverse of OptionsJson and PlayersJson. A missing key or a wrong type raises the JSON
// library's exception, which CollectTournament reports as a damaged store. Dir, Program, Jobs and
// Schedule keep their defaults, so the caller must still set the folder and build the schedule.
TSetup SetupFromStore(const TJson& Options, const TJson& Players) {
  TSetup s;
  s.Sizes = Options.at("sizes").get<std::vector<int32_t>>();
  for (const auto& m : Options.at("maps")) {
    const auto Map = ParseMapChoice(m.get<std::string>());
    if (!Map) throw EUsage(BadMapMessage(m.get<std::string>()));
    s.Maps.push_back(*Map);
  }
  s.Ants = Options.at("ants").get<int32_t>();
  s.Turns = Options.at("turns").get<int32_t>();
  s.PerGame = Options.at("per_game").get<int32_t>();
  s.Rounds = Options.at("rounds").get<int32_t>();
  s.GameTimeout = Options.at("game_timeout").get<double>();
  s.CallTimeoutMs = OptionalInt(Options.at("call_timeout"));
  s.PlayerTimeS = OptionalInt(Options.at("player_time"));
  s.PlayerMemoryMb = OptionalInt(Options.at("player_memory"));
  s.InProcess = Options.at("in_process").get<bool>();
  for (const auto& p : Players)
    s.Entrants.push_back({p.at("file").get<std::string>(), p.at("sha256").get<std::string>()});
  return s;
}

std::string CheckOptions(const TTournamentOptions& o) {
  const size_t n = o.Players.size();
  if (n < 2 || n > 64) return "Игроков в турнире должно быть от 2 до 64.";
  for (const int32_t Size : o.Sizes) {
    if (Size < 3 || Size > 99) return "Размер игрового поля должен быть от 3 до 99.";
    if (Size % 2 == 0) return "Размер игрового поля должен быть нечётным.";
  }
  for (const std::string& Map : o.Maps)
    if (!ParseMapChoice(Map)) return BadMapMessage(Map);
  if (o.Ants < 1 || o.Ants > 50) return "Муравьёв в муравейнике должно быть от 1 до 50.";
  if (o.Turns < 1 || o.Turns > 10000) return "Продолжительность игры должна быть от 1 до 10000.";
  if (o.PerGame != 0 && (o.PerGame < 2 || o.PerGame > 4))
    return "Игроков в партии должно быть от 2 до 4.";
  if (o.PerGame > static_cast<int32_t>(n))
    return "Игроков в партии не может быть больше, чем игроков в турнире.";
  if (o.Rounds < 1 || o.Rounds > 1000) return "Кругов должно быть от 1 до 1000.";
  if (o.Jobs && (*o.Jobs < 1 || *o.Jobs > 1024))
    return "Партий одновременно должно быть от 1 до 1024.";
  if (!(o.GameTimeout > 0) || o.GameTimeout > 1e6)
    return "Время на партию должно быть больше нуля (в секундах).";
  if (o.Dir.empty()) return "Укажите папку турнира: --out DIR.";
  return {};
}

TSetup SetupFromOptions(const TTournamentOptions& o) {
  if (const std::string Problem = CheckOptions(o); !Problem.empty()) throw EUsage(Problem);
  TSetup s;
  // A size or a map given twice is one setting, not twice the games.
  for (const int32_t Size : o.Sizes.empty() ? std::vector<int32_t>{31} : o.Sizes)
    if (std::find(s.Sizes.begin(), s.Sizes.end(), Size) == s.Sizes.end()) s.Sizes.push_back(Size);
  for (const std::string& Text : o.Maps.empty() ? std::vector<std::string>{"fractal"} : o.Maps) {
    const TMapChoice Map = *ParseMapChoice(Text);
    if (std::find(s.Maps.begin(), s.Maps.end(), Map) == s.Maps.end()) s.Maps.push_back(Map);
  }
  s.Ants = o.Ants;
  s.Turns = o.Turns;
  s.PerGame = o.PerGame ? o.PerGame : std::min<int32_t>(4, static_cast<int32_t>(o.Players.size()));
  s.Rounds = o.Rounds;
  s.GameTimeout = o.GameTimeout;
  s.CallTimeoutMs = o.CallTimeoutMs;
  s.PlayerTimeS = o.PlayerTimeS;
  s.PlayerMemoryMb = o.PlayerMemoryMb;
  s.InProcess = o.InProcess;
  for (const std::string& Player : o.Players) {
    const std::string File = fs::absolute(Player).lexically_normal().string();
    std::error_code Error;
    if (!fs::is_regular_file(File, Error)) throw EUsage(Format("Нет файла игрока \"%s\".", Player));
    try {
      s.Entrants.push_back({File, Sha256OfPlayer(File)});
    } catch (const Exception& e) {
      throw EUsage(e.Message());
    }
  }
  // Every player must load before the first game: a file that cannot play would fail
  // every game it is in, after hours of the others.
  TPlayerOptions Load;
  if (s.CallTimeoutMs) Load.CallTimeoutMs = static_cast<int32_t>(*s.CallTimeoutMs);
  if (s.PlayerMemoryMb) Load.MemoryMb = static_cast<int32_t>(*s.PlayerMemoryMb);
  for (const TEntrant& e : s.Entrants) {
    try {
      if (const std::string Problem = LoadingProblem(e.File, Load); !Problem.empty())
        throw EUsage(Format("Игрок \"%s\" не может играть в турнире: %s.", e.File, Problem));
    } catch (const EStartFailed& Failure) {
      // The machine lets no host start here: the players are not to blame, and each game
      // tells how it went.
      s.Notes.push_back(Format("Загрузку игроков не проверить заранее: %s", Failure.what()));
      break;
    }
  }
  s.Dir = fs::absolute(o.Dir).lexically_normal();
  s.Program = o.Program;
  s.Jobs = o.Jobs.value_or(static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())));
  return s;
}

// Each run builds the schedule again from the setup, and finished games are found in it by id. The
// planner must therefore give the same ids, seats, sizes and maps for the same options, or stored
// results would be matched to other games.
void MakeSchedule(TSetup& s) {
  TScheduleOptions o;
  o.Players = static_cast<int32_t>(s.Entrants.size());
  o.PerGame = s.PerGame;
  o.Rounds = s.Rounds;
  o.Sizes = s.Sizes;
  o.Maps = s.Maps;
  s.Schedule = zv::MakeSchedule(o);
}

std::vector<std::string> PlayArgv(const TSetup& s, const TScheduledGame& Game) {
  TChildGame Child{Game.Size,
                   s.Ants,
                   s.Turns,
                   Game.Map,
                   s.ResultFile(Game.Id).string(),
                   s.LogFile(Game.Id).string(),
                   {}};
  for (const int32_t p : Game.Seats)
    Child.Players.push_back(s.Entrants[static_cast<size_t>(p)].File);
  return PlayArgv(s.Program, Child,
                  TChildGameLimits{s.CallTimeoutMs, s.PlayerTimeS, s.PlayerMemoryMb, s.InProcess});
}

std::string ReadText(const fs::path& Path) {
  return ReadWholeFile(Path);
}

void WriteText(const fs::path& Path, const std::string& Text) {
  WriteFileAtomically(Path.string(), Text);
}

// What a game said on its standard error, on one line, for a failure's reason.
std::string ErrorText(const fs::path& Path) {
  // Blank lines are dropped and the rest joined: "boom", an empty line and "at x" become "boom /
  // at x". The result is cut after 500 bytes to keep the reason short.
  std::istringstream Text(ReadText(Path));
  std::string Line, All;
  while (std::getline(Text, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.find_first_not_of(" \t") == std::string::npos) continue;
    All += (All.empty() ? "" : " / ") + Line;
  }
  if (All.size() > 500) All = All.substr(0, 500) + "...";
  return All;
}

// One tournament folder with its store open.
class TSession {
 public:
  TSession(TSetup Setup, std::ostream& Out, std::ostream& Err)
      : S_(std::move(Setup)), Out_(Out), Err_(Err) {}
  ~TSession() {
    // The store is closed by hand because members are destroyed only after this body: without the
    // reset, the lock would be given up while the database was still open.
    Store_.reset();
    if (LockFd_ >= 0) close(LockFd_);
  }
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // Creates the folder and its store, or checks that the store there holds this very
  // tournament. Raises EUsage when it holds another.
  void Open(bool Create) {
    std::error_code Error;
    if (Create) {
      for (const fs::path& Folder : {S_.Dir, S_.Dir / "results", S_.Dir / "logs"}) {
        fs::create_directories(Folder, Error);
        if (Error)
          throw Exception(Format("Не удалось создать папку \"%s\": %s", Folder.string(),
                                 SystemErrorText(Error)));
      }
    }
    // One run at a time in a folder: a second would play the same games again.
    LockFd_ = open((S_.Dir / "tournament.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (LockFd_ < 0 && Create)
      throw Exception(Format("Не удалось создать файл \"%s\": %s",
                             (S_.Dir / "tournament.lock").string(), SystemErrorText(errno)));
    if (LockFd_ >= 0 && flock(LockFd_, LOCK_EX | LOCK_NB) != 0)
      throw EUsage(
          Format("В папке \"%s\" уже идёт турнир (другой процесс zuviran-cli).", S_.Dir.string()));
    Store_ = std::make_unique<TStore>((S_.Dir / "tournament.sqlite").string());
    const std::string Options = OptionsJson(S_).dump(), Players = PlayersJson(S_.Entrants).dump();
    const std::optional<std::string> StoredOptions = Store_->Option("options");
    const std::optional<std::string> StoredPlayers = Store_->Option("players");
    if (StoredOptions && StoredPlayers) {
      CheckSame(TJson::parse(*StoredOptions), TJson::parse(*StoredPlayers));
    } else {
      Store_->InTransaction([&] {
        Store_->SetOption("format", "1");
        Store_->SetOption("options", Options);
        Store_->SetOption("players", Players);
      });
      std::vector<std::pair<std::string, std::string>> Rows;
      for (const TScheduledGame& g : S_.Schedule) {
        TJson Game;
        Game["round"] = g.Round;
        Game["size"] = g.Size;
        Game["map"] = g.Map.Text();
        Game["seats"] = g.Seats;
        Rows.emplace_back(g.Id, Game.dump());
      }
      Store_->SetSchedule(Rows);
    }
    Finished_ = Store_->Games();
  }

  // The games still to play: no row, or a failed one (tried again on a new run).
  std::vector<const TScheduledGame*> Pending() const {
    // The pointers lead into S_.Schedule and hold only while that vector is left unchanged, as it
    // is once the session exists. Their order is that of the schedule.
    std::vector<const TScheduledGame*> Games;
    for (const TScheduledGame& g : S_.Schedule) {
      const auto Found = Finished_.find(g.Id);
      if (Found == Finished_.end() || Found->second.Failed) Games.push_back(&g);
    }
    return Games;
  }

  // Takes the result file of Game into the store when there is one that belongs to it.
  // Returns whether it did; Why is set to the reason a file that is there does not do.
  bool Import(const TScheduledGame& Game, int32_t Attempts, std::string* Why = nullptr) {
    const std::string Text = ReadText(S_.ResultFile(Game.Id));
    if (Text.empty()) return false;
    TGameOutcome Outcome;
    try {
      Outcome = ParseGameResult(Text, Game, S_.Files(), S_.Ants, S_.Turns);
    } catch (const Exception& e) {
      if (Why) *Why = e.Message();
      return false;
    }
    // A game of a player file other than the one the tournament began with is not rated,
    // and the tournament stops: its other games would be of that file too.
    for (size_t Seat = 0; Seat < Outcome.Sha256.size(); ++Seat) {
      const TEntrant& e = S_.Entrants[static_cast<size_t>(Game.Seats[Seat])];
      if (Outcome.Sha256[Seat] == e.Sha256 || !Changed_.empty()) continue;
      Changed_ = Format(
          "Файл игрока \"%s\" изменился во время турнира: партия %s сыграна файлом с SHA-256 "
          "%s, а турнир начат с %s. Эта партия не учтена, турнир остановлен. Верните прежний "
          "файл и запустите ту же команду снова, или начните турнир в другой папке.",
          e.File, Game.Id, Outcome.Sha256[Seat], e.Sha256);
    }
    if (!Changed_.empty()) {
      std::error_code Ignored;
      fs::remove(S_.ResultFile(Game.Id), Ignored);
      if (Why) *Why = Changed_;
      return false;
    }
    Outcomes_[Game.Id] = std::move(Outcome);
    Save({Game.Id, false, Text, {}, Attempts});
    FinishLog(Game.Id);
    return true;
  }

  // The store comes first: if it raises, Finished_ still shows what the database holds.
  void Save(const TStoredGame& Game) {
    Store_->InTransaction([&] { Store_->SaveGame(Game); });
    Finished_[Game.Id] = Game;
  }

  // The log of a game done: compressed, the plain one removed; an empty error file goes.
  // While games are played, other threads do it, so that compressing one game's log
  // never holds up the start of the next game.
  void FinishLog(const std::string& Id) {
    if (Packer_) {
      if (const std::string Note = Packer_->Add(Id); !Note.empty()) Err_ << Note << "\n";
      return;
    }
    if (const std::string Problem = PackLog(S_, Id); !Problem.empty()) Err_ << Problem << "\n";
  }

  // The log and its sidecar each compressed (the sidecar of a game whose players note
  // their moves is many times its log), each plain file removed once its copy is whole.
  static std::string PackLog(const TSetup& s, const std::string& Id) {
    // Runs on several packer threads at once without a lock. That works because it is static,
    // touches no session state and names its files by game id, so it must not be given access to
    // Store_ or Err_.
    std::error_code Error;
    std::string Problem;
    for (const auto& [Plain, Level] :
         {std::pair{s.LogFile(Id), kLogLevel}, std::pair{s.MetaFile(Id), kSidecarLevel}}) {
      if (!fs::exists(Plain, Error)) continue;
      try {
        CompressFile(Plain.string(), Plain.string() + ".gz", Level);
        fs::remove(Plain, Error);
      } catch (const Exception& e) {
        // Only the first message is kept, but the loop goes on, so trouble with the log does not
        // stop the sidecar from being compressed.
        if (Problem.empty()) Problem = e.Message();
      }
    }
    // An empty file says nothing: the runner's errors, and each seat's player output.
    std::vector<fs::path> Quiet = {s.ErrFile(Id)};
    for (int32_t Seat = 0; Seat < s.PerGame; ++Seat) Quiet.push_back(s.OutFile(Id, Seat));
    for (const fs::path& File : Quiet)
      if (fs::exists(File, Error) && fs::file_size(File, Error) == 0) fs::remove(File, Error);
    return Problem;
  }

  // Threads that compress the logs of finished games, at most the given number at once.
  // They start as logs come and end when none waits, so that an idle one never holds a
  // place a game could have under a limit on processes; the destructor waits for them.
  class TLogPacker {
   public:
    TLogPacker(const TSetup& Setup, int Threads)
        : Setup_(Setup), Most_(Threads), WakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TLogPacker() { Finish(); }
    // Waits until every log added is compressed; the problems met, one message each.
    std::vector<std::string> Finish() {
      for (std::thread& t : Threads_) t.join();
      Threads_.clear();
      Ended_.clear();
      if (WakeFd_ >= 0) close(WakeFd_);
      WakeFd_ = -1;
      const std::lock_guard<std::mutex> Lock(Mutex_);
      return std::move(Problems_);
    }
    // The logs added and not yet compressed.
    int Pending() {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      return Pending_;
    }
    // Readable whenever a log has been compressed.
    int WakeFd() const { return WakeFd_; }
    // Has the files of game Id compressed by a thread. Where none runs and none can be
    // started (a process limit), compresses them here and now, and the first time says
    // so: a Russian sentence, else empty.
    std::string Add(const std::string& Id) {
      std::unique_lock<std::mutex> Lock(Mutex_);
      Ids_.push_back(Id);
      ++Pending_;
      if (Working_ >= Most_) return {};
      JoinEnded();
      try {
        // The thread waits for the lock, so it counts as working before it looks.
        Threads_.emplace_back([this] { Work(); });
        ++Working_;
        return {};
      } catch (const std::system_error& e) {
        if (Working_ > 0) return {};
        Ids_.pop_back();
        --Pending_;
        Lock.unlock();
        std::string Problem = PackLog(Setup_, Id);
        Lock.lock();
        if (!Problem.empty()) Problems_.push_back(std::move(Problem));
        if (Said_) return {};
        Said_ = true;
        return Format(
            "Не удалось запустить поток для сжатия логов (%s): логи сжимаются по одному между "
            "партиями.",
            StartFailureReason(e.code().value()));
      }
    }

   private:
    void Work() {
      std::unique_lock<std::mutex> Lock(Mutex_);
      while (!Ids_.empty()) {
        const std::string Id = std::move(Ids_.front());
        Ids_.pop_front();
        Lock.unlock();
        const std::string Problem = PackLog(Setup_, Id);
        Lock.lock();
        if (!Problem.empty()) Problems_.push_back(Problem);
        --Pending_;
        const uint64_t One = 1;
        if (WakeFd_ >= 0) (void)!write(WakeFd_, &One, sizeof One);
      }
      --Working_;
      Ended_.push_back(std::this_thread::get_id());
    }
    // Joins the threads that have ended; under the lock, which they no longer take.
    void JoinEnded() {
      for (const std::thread::id Id : Ended_) {
        const auto Found = std::find_if(Threads_.begin(), Threads_.end(),
                                        [&](const std::thread& t) { return t.get_id() == Id; });
        if (Found == Threads_.end()) continue;
        Found->join();
        Threads_.erase(Found);
      }
      Ended_.clear();
    }
    const TSetup& Setup_;
    const int Most_;
    std::mutex Mutex_;
    std::deque<std::string> Ids_;
    std::vector<std::string> Problems_;
    int Pending_ = 0;
    int Working_ = 0;  // threads that will still look for a log
    bool Said_ = false;
    int WakeFd_;
    std::list<std::thread> Threads_;
    std::vector<std::thread::id> Ended_;
  };

  // Plays the pending games, J at once, each tried twice before it is recorded failed.
  // Returns the signal StopSignal named when it stopped the games, else 0: the games in
  // flight then are killed and their files removed, as if never started.
  int Play(bool Progress, const std::function<int()>& StopSignal) {
    const auto Stopping = [&] { return !Changed_.empty() || (StopSignal && StopSignal() != 0); };
    std::deque<TJob> Queue;
    std::map<std::string, const TScheduledGame*> ById;
    std::map<std::string, int32_t> Attempts;
    size_t Imported = 0;
    // A run stopped between storing a game and compressing its files left them plain.
    std::error_code Ignored;
    for (const auto& [Id, Game] : Finished_) {
      if (!Game.Failed &&
          (fs::exists(S_.LogFile(Id), Ignored) || fs::exists(S_.MetaFile(Id), Ignored)))
        FinishLog(Id);
    }
    // The games on the largest maps take longest: started first, they leave short games
    // for the end, where fewer run at once. The ratings keep to id order all the same.
    std::vector<const TScheduledGame*> ToPlay = Pending();
    std::stable_sort(
        ToPlay.begin(), ToPlay.end(),
        [](const TScheduledGame* a, const TScheduledGame* b) { return a->Size > b->Size; });
    for (const TScheduledGame* g : ToPlay) {
      if (Import(*g, 0)) {
        ++Imported;
        continue;
      }
      std::error_code Error;
      fs::remove(S_.ResultFile(g->Id), Error);
      ById[g->Id] = g;
      Queue.push_back({g->Id, PlayArgv(S_, *g), S_.ErrFile(g->Id).string()});
    }
    const size_t All = S_.Schedule.size();
    const size_t Before = All - Queue.size();
    if (Before > 0)
      Out_ << "Уже есть итоги партий: " << Before
           << (Imported ? " (из файлов итогов: " + std::to_string(Imported) + ")" : "")
           << ", осталось сыграть: " << Queue.size() << "\n";
    Out_.flush();
    size_t Done = Before;
    const auto Began = std::chrono::steady_clock::now();
    bool Drawn = false;
    const auto Draw = [&] {
      if (!Progress) return;
      const double Seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
      const double Rate = Seconds > 0 ? static_cast<double>(Done - Before) / Seconds : 0;
      const int Width = 30;
      const int Filled = All ? static_cast<int>(Width * Done / All) : Width;
      std::string Left = "?";
      if (Rate > 0) {
        const int64_t s = static_cast<int64_t>(static_cast<double>(All - Done) / Rate + 0.5);
        char Buffer[32];
        std::snprintf(Buffer, sizeof Buffer, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
        Left = Buffer;
      }
      char Line[200];
      std::snprintf(Line, sizeof Line, "\r[%s%s] %zu/%zu  %.2f партий/с  осталось %s   ",
                    std::string(static_cast<size_t>(Filled), '#').c_str(),
                    std::string(static_cast<size_t>(Width - Filled), '.').c_str(), Done, All, Rate,
                    Left.c_str());
      Err_ << Line << std::flush;
      Drawn = true;
    };
    Draw();
    Packer_ = std::make_unique<TLogPacker>(S_, S_.Jobs);
    RunJobs(
        std::move(Queue), S_.Jobs, S_.GameTimeout,
        [&](const TJob& Job, const TJobEnd& End, std::deque<TJob>& Again) {
          // A game the stop cut short is no result and no failure: it is played again
          // when the run goes on.
          const TScheduledGame& Game = *ById.at(Job.Id);
          if (Stopping()) {
            // One that ended complete just then is kept.
            if (End.ExitCode == 0 && Import(Game, Attempts[Job.Id] + 1))
              ++Done;
            else
              Discard(Job.Id);
            return;
          }
          const int32_t Tried = ++Attempts[Job.Id];
          std::string Why;
          if (Import(Game, Tried, &Why)) {
            ++Done;
            return;
          }
          if (!Changed_.empty()) {
            Discard(Job.Id);
            return;
          }
          std::string Reason = Why.empty() ? DescribeJobEnd(End, S_.GameTimeout) : Why;
          if (Why.empty()) {
            if (const std::string Last = ErrorText(S_.ErrFile(Job.Id)); !Last.empty())
              Reason += ": " + Last;
          }
          if (Tried < kGameAttempts) {
            Again.push_back(Job);
            return;
          }
          ++Done;
          Save({Job.Id, true, {}, Reason, Tried});
          if (Drawn) Err_ << "\n";
          Err_ << Format("Партия %s не удалась: %s", Job.Id, Reason) << "\n";
        },
        Draw, [&] { return Packer_->Pending(); }, Packer_->WakeFd(), Stopping, nullptr,
        [&](const std::string& Note) {
          if (Drawn) Err_ << "\n";
          Err_ << Note << "\n";
        });
    if (Drawn) Err_ << "\n";
    for (const std::string& Problem : Packer_->Finish()) Err_ << Problem << "\n";
    Packer_.reset();
    if (!Stopping()) return 0;
    for (const auto& [Id, Game] : ById)
      if (!Finished_.count(Id)) Discard(Id);
    return Changed_.empty() ? StopSignal() : 0;
  }

  // Why a changed player file stopped the tournament, or empty.
  const std::string& Changed() const { return Changed_; }

  // How many games of the schedule are done: rated or recorded failed.
  size_t DoneCount() const { return Finished_.size(); }

 private:
  // Removes what a game cut off left: its result file, log, sidecar and outputs.
  void Discard(const std::string& Id) const {
    std::error_code Ignored;
    for (const fs::path& File : {S_.ResultFile(Id), S_.LogFile(Id), S_.ErrFile(Id)})
      fs::remove(File, Ignored);
    for (const std::string& Sidecar : TGameMeta::PathsFor(S_.LogFile(Id).string()))
      fs::remove(Sidecar, Ignored);
    for (int32_t Seat = 0; Seat < S_.PerGame; ++Seat) fs::remove(S_.OutFile(Id, Seat), Ignored);
  }

 public:
  // Reads the results present into the store, as Play does for the games it plays.
  void Collect() {
    size_t Missing = 0, Imported = 0;
    std::string First;
    for (const TScheduledGame* g : Pending()) {
      std::string Why;
      if (Import(*g, 1, &Why)) {
        ++Imported;
      } else if (!Changed_.empty()) {
        break;  // a changed player file: nothing more is rated
      } else if (!Why.empty()) {
        Save({g->Id, true, {}, Why, 1});
        Err_ << Format("Партия %s не удалась: %s", g->Id, Why) << "\n";
      } else {
        if (First.empty()) First = g->Id;
        ++Missing;
      }
    }
    Out_ << "Прочитано файлов итогов: " << Imported << "\n";
    if (Missing > 0)
      Err_ << Format("Нет итогов у %d партий (первая: %s); они не учтены.",
                     static_cast<int64_t>(Missing), First)
           << "\n";
  }

  // Rates the finished games and writes the standings; the table goes to Out.
  // Returns 0 when every game of the schedule that has a row was rated, 1 when some
  // failed and were not played again (they are listed on Err and in the files), and the
  // signal StopSignal names when it stopped the reruns: then nothing is written.
  int Standings(const std::function<int()>& StopSignal = {}) {
    std::map<std::string, std::string> Failed;
    for (const auto& [Id, Game] : Finished_) {
      if (Game.Failed) {
        Failed[Id] = Game.Reason;
        continue;
      }
      if (Outcomes_.count(Id)) continue;
      const auto Found = std::find_if(S_.Schedule.begin(), S_.Schedule.end(),
                                      [&](const TScheduledGame& g) { return g.Id == Id; });
      if (Found == S_.Schedule.end()) continue;
      Outcomes_[Id] = ParseGameResult(Game.Result, *Found, S_.Files(), S_.Ants, S_.Turns);
    }
    TTournamentStandings Table =
        MakeTournamentStandings(S_.Entrants, S_.Schedule, Outcomes_, Failed);
    const std::vector<std::optional<bool>> Same = Reproducible(StopSignal);
    if (StopSignal && StopSignal() != 0) return StopSignal();
    for (TPlayerStanding& p : Table.Players) p.Reproducible = Same[static_cast<size_t>(p.Index)];
    WriteText(S_.Dir / "standings.json", StandingsJson(Table));
    WriteText(S_.Dir / "standings.csv", StandingsCsv(Table));
    PrintStandingsTable(Out_, Table);
    Out_.flush();
    PrintFailedGames(Err_, Table);
    return Table.FailedGames.empty() ? 0 : 1;
  }

  const TSetup& Setup() const { return S_; }

 private:
  // One rated game of each player played again as verify plays it: whether the player
  // makes the same moves twice (a player seeded from the clock does not).
  // Once StopSignal names a signal, no more games are played again.
  std::vector<std::optional<bool>> Reproducible(const std::function<int()>& StopSignal) const {
    std::vector<const TScheduledGame*> Games;
    for (const TScheduledGame& g : S_.Schedule)
      if (Outcomes_.count(g.Id)) Games.push_back(&g);
    TPlayerOptions Options;
    Options.Isolated = !S_.InProcess;
    if (S_.CallTimeoutMs) Options.CallTimeoutMs = static_cast<int32_t>(*S_.CallTimeoutMs);
    if (S_.PlayerTimeS) Options.PlayerTimeS = static_cast<int32_t>(*S_.PlayerTimeS);
    if (S_.PlayerMemoryMb) Options.MemoryMb = static_cast<int32_t>(*S_.PlayerMemoryMb);
    const auto Rerun = [&](const TScheduledGame& g) {
      if (StopSignal && StopSignal() != 0) return TRerunOutcome{};
      const fs::path Log = S_.LogFile(g.Id);
      fs::path Packed = Log;
      Packed += ".gz";
      std::error_code Ignored;
      const fs::path Read = fs::exists(Packed, Ignored) ? Packed : Log;
      std::vector<std::string> Files;
      for (const int32_t Seat : g.Seats)
        Files.push_back(S_.Entrants[static_cast<size_t>(Seat)].File);
      TRerunOutcome Outcome = RerunGame(Read.string(), Log.string(), Files, Options);
      if (!Outcome.Played)
        Err_ << Format("Партия %s не переиграна для проверки воспроизводимости: %s", g.Id,
                       Outcome.Reason)
             << "\n";
      return Outcome;
    };
    return CheckReproducible(static_cast<int32_t>(S_.Entrants.size()), Games, Rerun);
  }

  void CheckSame(const TJson& Options, const TJson& Players) const {
    const std::string Dir = S_.Dir.string();
    const TJson Mine = PlayersJson(S_.Entrants);
    if (Players != Mine) {
      // Tells an edited player file from a different set of players, to give the more exact
      // message. Comparing the sizes first keeps the index within both arrays.
      bool SameFiles = Players.size() == Mine.size();
      for (size_t i = 0; SameFiles && i < Mine.size(); ++i)
        SameFiles = Players[i].value("file", "") == Mine[i]["file"];
      if (SameFiles) {
        for (size_t i = 0; i < Mine.size(); ++i) {
          if (Players[i] == Mine[i]) continue;
          throw EUsage(Format(
              "Файл игрока \"%s\" изменился после начала турнира в папке \"%s\" (SHA-256 был "
              "%s, теперь %s): итоги были бы несравнимы. Верните прежний файл или начните "
              "турнир в другой папке.",
              Mine[i]["file"].get<std::string>(), Dir, Players[i].value("sha256", std::string("?")),
              Mine[i]["sha256"].get<std::string>()));
        }
      }
      std::string List;
      for (const auto& p : Players) List += (List.empty() ? "" : ", ") + p.value("file", "?");
      throw EUsage(Format(
          "Папка \"%s\" уже содержит турнир других игроков (%s). Укажите тех же игроков в том "
          "же порядке или другую папку --out.",
          Dir, List));
    }
    const TJson MyOptions = OptionsJson(S_);
    for (const auto& [Key, Value] : MyOptions.items()) {
      // A key absent from the store reads as null, which equals an unset limit: a store without
      // "player_memory" still fits a run that sets none. Keys found only in the store are not
      // compared.
      const TJson Stored = Options.contains(Key) ? Options[Key] : TJson();
      if (Stored == Value) continue;
      throw EUsage(Format(
          "Папка \"%s\" уже содержит турнир с другими параметрами: %s был %s, теперь %s. "
          "Повторите прежние параметры (менять можно только --jobs) или укажите другую папку "
          "--out.",
          Dir, Key, Stored.dump(), Value.dump()));
    }
  }

  TSetup S_;
  std::ostream& Out_;
  std::ostream& Err_;
  int LockFd_ = -1;
  std::unique_ptr<TStore> Store_;
  std::unique_ptr<TLogPacker> Packer_;
  std::map<std::string, TStoredGame> Finished_;
  std::map<std::string, TGameOutcome> Outcomes_;
  // Why the tournament stopped for a player file that changed; empty while none did.
  std::string Changed_;
};

template <class F>
int Guarded(std::ostream& Err, F&& Work) {
  try {
    return Work();
  } catch (const EUsage& e) {
    Err << zv::ErrorText(e) << "\n";
    return kExitBadInput;
  } catch (const std::exception& e) {
    Err << zv::ErrorText(e) << "\n";
    return kExitFailed;
  }
}

}  // namespace

int RunTournament(const TTournamentOptions& Options, std::ostream& Out, std::ostream& Err) {
  return Guarded(Err, [&] {
    TSetup Setup = SetupFromOptions(Options);
    for (const std::string& Note : Setup.Notes) Err << Note << "\n";
    MakeSchedule(Setup);
    Out << "Партий в турнире: " << Setup.Schedule.size() << "\n";
    Out.flush();
    TSession Session(std::move(Setup), Out, Err);
    Session.Open(true);
    const auto Stopped = [&](int Signal) {
      Err << Format(
                 "Турнир прерван сигналом %s: сыграно партий %d из %d, партии в процессе "
                 "отброшены. Продолжить: та же команда с той же папкой --out %s.",
                 SignalName(Signal), static_cast<int64_t>(Session.DoneCount()),
                 static_cast<int64_t>(Session.Setup().Schedule.size()),
                 ShellQuote(Session.Setup().Dir.string()))
          << "\n";
      return kExitSignalBase + Signal;
    };
    if (const int Signal = Session.Play(Options.Progress, Options.StopSignal); Signal != 0)
      return Stopped(Signal);
    if (!Session.Changed().empty()) throw EUsage(Session.Changed());
    // A stop while the games are played again for the check of reproducibility.
    const int Code = Session.Standings(Options.StopSignal);
    return Code > 1 ? Stopped(Code) : Code;
  });
}

int PlanTournament(const TTournamentOptions& Options, std::ostream& Out, std::ostream& Err) {
  return Guarded(Err, [&] {
    TSetup Setup = SetupFromOptions(Options);
    for (const std::string& Note : Setup.Notes) Err << Note << "\n";
    MakeSchedule(Setup);
    Out << "Партий в турнире: " << Setup.Schedule.size() << "\n";
    TSession Session(std::move(Setup), Out, Err);
    Session.Open(true);
    const TSetup& s = Session.Setup();
    std::string Jobs;
    for (const TScheduledGame& Game : s.Schedule) Jobs += JobLine(PlayArgv(s, Game)) + "\n";
    const fs::path JobsFile = s.Dir / "jobs.txt";
    WriteText(JobsFile, Jobs);
    WriteText(s.Dir / "tournament.sbatch", SbatchScript(JobsFile.string(), s.Schedule.size(),
                                                        s.Jobs, (s.Dir / "logs").string()));
    Out << "План записан: " << JobsFile.string() << " и " << (s.Dir / "tournament.sbatch").string()
        << "\n"
        << "Запуск: parallel -j " << s.Jobs << " < " << ShellQuote(JobsFile.string())
        << "  или  sbatch " << ShellQuote((s.Dir / "tournament.sbatch").string()) << "\n"
        << "Затем: zuviran-cli tournament --collect " << ShellQuote(s.Dir.string()) << "\n";
    return kExitDone;
  });
}

int CollectTournament(const std::string& Dir, std::ostream& Out, std::ostream& Err) {
  return Guarded(Err, [&] {
    const fs::path Folder = fs::absolute(Dir).lexically_normal();
    std::error_code Error;
    if (!fs::is_regular_file(Folder / "tournament.sqlite", Error))
      throw EUsage(Format("В папке \"%s\" нет турнира (tournament.sqlite).", Folder.string()));
    TJson Options, Players;
    {
      TStore Store((Folder / "tournament.sqlite").string());
      const auto StoredOptions = Store.Option("options"), StoredPlayers = Store.Option("players");
      if (!StoredOptions || !StoredPlayers)
        throw EUsage(Format("В папке \"%s\" нет турнира (tournament.sqlite).", Folder.string()));
      Options = TJson::parse(*StoredOptions, nullptr, false);
      Players = TJson::parse(*StoredPlayers, nullptr, false);
    }
    TSetup Setup;
    try {
      Setup = SetupFromStore(Options, Players);
    } catch (const nlohmann::json::exception&) {
      throw Exception(Format("База турнира в папке \"%s\" повреждена.", Folder.string()));
    }
    Setup.Dir = Folder;
    MakeSchedule(Setup);
    Out << "Партий в турнире: " << Setup.Schedule.size() << "\n";
    TSession Session(std::move(Setup), Out, Err);
    Session.Open(false);
    Session.Collect();
    if (!Session.Changed().empty()) throw EUsage(Session.Changed());
    return Session.Standings();
  });
}

}  // namespace zv
