/*
 * Plays the missing games of a match as child processes, keeps their outcomes in a store and turns
 * the scores into a summary and an exit code. RunMatch checks the options, then builds a TMatch,
 * opens it and runs it, in that order. Open loads earlier games into Scores_; Run feeds the others
 * to RunJobs, whose callback saves a finished game, adds its score to Scores_ and calls Count.
 * Count rebuilds the totals and the decision from Scores_ alone, and that decision ends the
 * feeding, so a resumed match follows the same path as an uninterrupted one.
 */
#include "match/Match.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <thread>

#include "base/ExitCode.h"
#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"
#include "sim/GameMeta.h"
#include "sim/MapChoice.h"
#include "sim/PlayerOptions.h"
#include "tournament/ChildGame.h"
#include "tournament/FileHash.h"
#include "tournament/GameResult.h"
#include "tournament/Runner.h"
#include "tournament/Store.h"

namespace zv {

namespace {

namespace fs = std::filesystem;
using TJson = nlohmann::ordered_json;

std::string CheckOptions(const TMatchOptions& o) {
  if (o.Size < 3 || o.Size > 99) return "Размер игрового поля должен быть от 3 до 99.";
  if (o.Size % 2 == 0) return "Размер игрового поля должен быть нечётным.";
  if (o.Ants < 1 || o.Ants > 50) return "Муравьёв в муравейнике должно быть от 1 до 50.";
  if (o.Turns < 1 || o.Turns > 10000) return "Продолжительность партии должна быть от 1 до 10000.";
  if (o.Pairs < 1 || o.Pairs > 1000000) return "Пар партий (--pairs) должно быть от 1 до 1000000.";
  if (o.Jobs < 0) return "Партий одновременно (--jobs) должно быть больше нуля.";
  if (!o.Opponents.empty() && o.Opponents.size() != 2)
    return "Соперников (--opponents) должно быть два: они занимают места 3 и 4.";
  if (o.GameTimeout <= 0) return "Время на партию (--game-timeout) должно быть больше нуля.";
  if (o.Sprt) {
    const TSprt& t = *o.Sprt;
    if (!(t.Elo0 < t.Elo1)) return "В --sprt ELO0 ELO1 первое число должно быть меньше второго.";
    // A sum below 1 keeps the bounds of the test on either side of zero: with 0.05 and 0.05 they
    // are ln(0.05 / 0.95) = -2.94 and ln(0.95 / 0.05) = 2.94. With a sum of 1 or more they would
    // meet or cross.
    if (!(t.Alpha > 0 && t.Alpha < 1 && t.Beta > 0 && t.Beta < 1 && t.Alpha + t.Beta < 1))
      return "--alpha и --beta должны быть больше 0, а их сумма меньше 1.";
  }
  return {};
}

// One game of the match: pair P (from 0), game G (0: the new version in seat 1, 1: in
// seat 2).
struct TMatchGame {
  int32_t Pair = 0, Game = 0;
  // Pair and game are written from 1, so pair 11, game 1 gives "00012-2". Five digits are only a
  // minimum: pair 999999 gives "1000000-1", and such ids no longer sort in pair order as strings,
  // so code that needs the order must go by Pair, as Count does.
  std::string Id() const {
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%05d-%d", Pair + 1, Game + 1);
    return Buffer;
  }
  // A new seed per pair; both games of a pair are played on its map.
  TMapChoice Map() const { return *ParseMapChoice("random:" + std::to_string(Pair + 1)); }
  // The game of an Id made by Id().
  static TMatchGame Of(const std::string& Id) {
    // Undoes both offsets of Id(): "00012-2" becomes pair 11, game 1. std::stoi reads base 10 by
    // default, so leading zeros do not matter.
    const size_t Dash = Id.find('-');
    return {std::stoi(Id.substr(0, Dash)) - 1, std::stoi(Id.substr(Dash + 1)) - 1};
  }
};

// What a finished game gave: the new version's score, or why it could not be played.
struct TGameScore {
  bool Played = false;
  double Score = 0;    // 1 above the old version, 0.5 level, 0 below
  std::string Reason;  // why it could not be played
};

// Needs Open() before Run(): Open creates Store_, which Run writes to, and fills Scores_, from
// which Run learns what is left to play. The fields from Counts_ to Decision_ are derived from
// Scores_ by Count() and are stale after a change to Scores_ until it runs again.
class TMatch {
 public:
  TMatch(const TMatchOptions& o, std::ostream& Out, std::ostream& Err)
      : O_(o), Out_(Out), Err_(Err) {
    // hardware_concurrency() may return 0 when the number of cores is unknown, hence the floor of
    // 1.
    Jobs_ =
        o.Jobs ? o.Jobs : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    Dir_ = fs::absolute(o.Dir).lexically_normal();
  }

  // Creates the folder and its store, or checks that its store holds this very match.
  void Open() {
    std::error_code Error;
    fs::create_directories(Dir_ / "results", Error);
    // Tried only when the first call succeeded, as this one would overwrite its error in the same
    // variable.
    if (!Error) fs::create_directories(Dir_ / "logs", Error);
    if (Error)
      throw Exception(Format("Не удалось создать папку матча \"%s\": %s", Dir_.string(),
                             SystemErrorText(Error)));
    Store_ = std::make_unique<TStore>((Dir_ / "match.sqlite").string());
    const std::string Setup = SetupJson().dump();
    if (const auto Stored = Store_->Option("match")) {
      // Only what SetupJson lists must agree. A match may be resumed with other values of Pairs,
      // Jobs, Sprt or GameTimeout, for example 500 pairs after 200, and the stored games then
      // count toward the new limit.
      if (*Stored != Setup)
        throw EUsage(
            Format("Папка \"%s\" хранит другой матч (другие игроки, их файлы, места или "
                   "параметры партий): укажите другую папку --out.",
                   Dir_.string()));
    } else {
      Store_->SetOption("match", Setup);
    }
    // Must follow the check above: ScoreOf reads a stored result against the current size, seats,
    // ants and turns, which are known to fit only once the setups match. Games stored as failed
    // are loaded too, so they are not played again.
    for (const auto& [Id, Game] : Store_->Games()) Scores_[Id] = ScoreOf(TMatchGame::Of(Id), Game);
  }

  int Run(const std::function<int()>& Signal) {
    Count();
    if (Counted_ > 0) Err_ << Format("Уже сыграно пар: %d\n", static_cast<int>(Counted_));
    std::deque<TJob> Queue;
    std::map<std::string, TMatchGame> ById;
    std::map<std::string, int32_t> Attempts;
    // The pair at which Count stopped. With the games of pairs 0, 1 and 3 stored, Counted_ is 2,
    // so pair 2 is queued and pair 3 is passed over by the Scores_ check in Feed.
    int32_t NextPair = Counted_;
    // Keeps a little more than the runner can start, so that it never waits for work.
    const auto Feed = [&](std::deque<TJob>& Q) {
      // The size is checked before each pair, not each game, so the queue can end above the mark:
      // with 4 jobs the mark is 6, and a queue of 5 still takes a pair and grows to 7.
      while (!Decided() && NextPair < O_.Pairs && static_cast<int32_t>(Q.size()) < Jobs_ + 2) {
        for (int32_t g = 0; g < 2; ++g) {
          const TMatchGame Game{NextPair, g};
          // A pair may be half stored after a stop; then only its other game is queued.
          if (Scores_.count(Game.Id())) continue;
          std::error_code Ignored;
          // A result file left by an unfinished earlier run could otherwise be read as the outcome
          // of this game if the new process wrote none.
          fs::remove(ResultFile(Game), Ignored);
          ById[Game.Id()] = Game;
          Q.push_back({Game.Id(), PlayArgv(Game), ErrFile(Game).string()});
        }
        ++NextPair;
      }
    };
    Feed(Queue);
    bool Drawn = false;
    const auto Draw = [&] {
      if (!O_.Progress) return;
      Err_ << "\r" << ProgressLine() << "   " << std::flush;
      Drawn = true;
    };
    Draw();
    size_t Killed = 0;
    RunJobs(
        std::move(Queue), Jobs_, O_.GameTimeout,
        [&](const TJob& Job, const TJobEnd& End, std::deque<TJob>& Again) {
          // A Ctrl+C reaches the games too: what ends after it is discarded.
          if (Signal() != 0) return;
          const TMatchGame& Game = ById.at(Job.Id);
          const int32_t Tried = ++Attempts[Job.Id];
          TStoredGame Stored{Job.Id, false, ReadWholeFile(ResultFile(Game)), {}, Tried};
          TGameScore Score = ScoreOf(Game, Stored);
          // An unplayed game returns to the front of the queue until its attempts reach
          // kGameAttempts, and only then is it stored as failed. Until that is settled Scores_
          // lacks it, so Count stops at its pair.
          if (!Score.Played) {
            if (Tried < kGameAttempts) {
              Again.push_front(Job);
              return;
            }
            Stored.Failed = true;
            Stored.Result.clear();
            Stored.Reason =
                Score.Reason.empty() ? DescribeJobEnd(End, O_.GameTimeout) : Score.Reason;
            // Keeps Scores_ equal to what Open would load from the store later, so a resumed match
            // lists the voided pair with the same reason.
            Score.Reason = Stored.Reason;
          }
          // Saved before it is counted, so the figures never rest on a game that a resumed run
          // would not find.
          Store_->SaveGame(Stored);
          Scores_[Job.Id] = Score;
          if (!Stored.Failed && !O_.KeepLogs && !Stopped(Stored)) RemoveLog(Game);
          Count();
          // Drops the waiting games once the outcome is settled; Feed then adds none, as it checks
          // Decided() first.
          if (Decided()) Again.clear();
          Feed(Again);
        },
        Draw, {}, -1, [&] { return Decided() || Signal() != 0; }, &Killed);
    if (Drawn) Err_ << "\n";
    const int Stop = Signal();
    for (const auto& [Id, Game] : ById)
      if (!Scores_.count(Id) && !O_.KeepLogs) RemoveLog(Game);
    if (Stop != 0 && Killed > 0)
      Err_ << Format("Партий, прерванных в игре и отброшенных: %d.\n", static_cast<int>(Killed));
    else if (Killed + static_cast<size_t>(Beyond()) > 0)
      Err_ << Format(
          "Решение принято; партий, прерванных или сыгранных после него и не "
          "засчитанных: %d.\n",
          static_cast<int>(Killed) + Beyond());
    Summary();
    // A voided pair outranks the test's verdict in the exit code, but a signal outranks the voided
    // pair: with Stop set the reasons are still printed and the signal's code is returned below.
    if (!Voided_.empty()) {
      for (const TVoided& v : Voided_)
        Err_ << Format("Пара %d не засчитана: %s\n", v.Pair + 1, v.Reason);
      if (Stop == 0) return kExitFailed;
    }
    if (Stop != 0) {
      Err_ << Format(
          "Матч остановлен сигналом; та же команда с той же папкой --out продолжит "
          "его.\n");
      return kExitSignalBase + Stop;
    }
    if (!O_.Sprt) return kExitDone;
    switch (Decision_) {
      case TSprtDecision::H1:
        return kExitDone;
      case TSprtDecision::H0:
        return kExitDifferent;
      case TSprtDecision::None:
        return kExitUndecided;
    }
    return kExitUndecided;
  }

 private:
  struct TVoided {
    int32_t Pair = 0;
    std::string Reason;
  };

  // Open compares this document as text, so a key added, removed or reordered here makes existing
  // folders count as another match. The ordered JSON type keeps keys in the order they are set.
  // The path is recorded beside the hash, so the same player under another path differs too; an
  // unset limit is written as null.
  TJson SetupJson() const {
    TJson Doc;
    const auto Player = [](const std::string& File) {
      return TJson{{"file", File}, {"sha256", Sha256OfFile(File)}};
    };
    Doc["new"] = Player(O_.New);
    Doc["old"] = Player(O_.Old);
    Doc["opponents"] = TJson::array();
    for (const std::string& f : O_.Opponents) Doc["opponents"].push_back(Player(f));
    Doc["size"] = O_.Size;
    Doc["ants"] = O_.Ants;
    Doc["turns"] = O_.Turns;
    const TChildGameLimits& l = O_.Limits;
    Doc["call_timeout"] = l.CallTimeoutMs ? TJson(*l.CallTimeoutMs) : TJson();
    Doc["player_time"] = l.PlayerTimeS ? TJson(*l.PlayerTimeS) : TJson();
    Doc["player_memory"] = l.PlayerMemoryMb ? TJson(*l.PlayerMemoryMb) : TJson();
    Doc["in_process"] = l.InProcess;
    return Doc;
  }

  fs::path ResultFile(const TMatchGame& g) const { return Dir_ / "results" / (g.Id() + ".json"); }
  fs::path LogFile(const TMatchGame& g) const { return Dir_ / "logs" / (g.Id() + ".log"); }
  fs::path ErrFile(const TMatchGame& g) const { return Dir_ / "logs" / (g.Id() + ".err"); }

  // The files of a game's seats: the new version in seat 1 of the first game of a pair
  // and in seat 2 of the second; the opponents keep seats 3 and 4.
  std::vector<std::string> Seats(const TMatchGame& g) const {
    std::vector<std::string> s =
        g.Game == 0 ? std::vector{O_.New, O_.Old} : std::vector{O_.Old, O_.New};
    s.insert(s.end(), O_.Opponents.begin(), O_.Opponents.end());
    return s;
  }

  // The zv:: prefix is needed: inside the class the plain name finds this member, which hides the
  // function of the namespace.
  std::vector<std::string> PlayArgv(const TMatchGame& g) const {
    return zv::PlayArgv(O_.Program,
                        TChildGame{O_.Size, O_.Ants, O_.Turns, g.Map(), ResultFile(g).string(),
                                   LogFile(g).string(), Seats(g)},
                        O_.Limits);
  }

  // The new version's score in a stored game: by the places of the result, which put a
  // player whose error stopped the game last.
  TGameScore ScoreOf(const TMatchGame& g, const TStoredGame& Stored) const {
    TGameScore s;
    if (Stored.Failed) {
      s.Reason = Stored.Reason;
      return s;
    }
    if (Stored.Result.empty()) {
      s.Reason = "партия не записала файла итогов";
      return s;
    }
    // Rebuilds the game as it was scheduled, for ParseGameResult to read the text against. Each
    // seat holds its own index into Files.
    TScheduledGame Game;
    Game.Id = g.Id();
    Game.Size = O_.Size;
    Game.Map = g.Map();
    const std::vector<std::string> Files = Seats(g);
    for (size_t i = 0; i < Files.size(); ++i) Game.Seats.push_back(static_cast<int32_t>(i));
    try {
      const TGameOutcome Outcome = ParseGameResult(Stored.Result, Game, Files, O_.Ants, O_.Turns);
      // The indexes follow Seats(): the new version is at 0 in game 0 and at 1 in game 1. A lower
      // place is better, and only these two are compared, so places 2 and 4 among four players
      // give 1.0.
      const int32_t New = Outcome.Seats[g.Game == 0 ? 0 : 1].Place;
      const int32_t Old = Outcome.Seats[g.Game == 0 ? 1 : 0].Place;
      s.Played = true;
      s.Score = New < Old ? 1.0 : New == Old ? 0.5 : 0.0;
    } catch (const Exception& e) {
      s.Reason = e.Message();
    }
    return s;
  }

  // With exceptions off, unparsable text yields a discarded value, for which contains() is false,
  // so it counts as not stopped.
  bool Stopped(const TStoredGame& Stored) const {
    return nlohmann::json::parse(Stored.Result, nullptr, false).contains("error");
  }

  // Removes the log and its metadata, plain or gzipped, but keeps a player's output and the .err
  // file when they hold text. On an error file_size returns the largest value, not 0, so a file of
  // unknown size stays.
  void RemoveLog(const TMatchGame& g) const {
    std::error_code Ignored;
    const std::string Log = LogFile(g).string();
    fs::remove(Log, Ignored);
    fs::remove(TGameMeta::PathFor(Log), Ignored);
    fs::remove(TGameMeta::PathFor(Log) + ".gz", Ignored);
    for (int32_t Seat = 0; Seat < 4; ++Seat) {
      const std::string OutFile = PlayerOutputFile(Log, Seat);
      if (fs::is_regular_file(OutFile, Ignored) && fs::file_size(OutFile, Ignored) == 0)
        fs::remove(OutFile, Ignored);
    }
    if (fs::is_regular_file(ErrFile(g), Ignored) && fs::file_size(ErrFile(g), Ignored) == 0)
      fs::remove(ErrFile(g), Ignored);
  }

  // Counts the pairs in order, each once both of its games are stored, up to the first
  // pair not yet complete or the test's decision; so the figures do not depend on the
  // order in which games finish.
  void Count() {
    Counts_ = {};
    Wins_ = Draws_ = Losses_ = 0;
    Counted_ = 0;
    Voided_.clear();
    Decision_ = TSprtDecision::None;
    for (int32_t p = 0; p < O_.Pairs; ++p) {
      const auto a = Scores_.find(TMatchGame{p, 0}.Id());
      const auto b = Scores_.find(TMatchGame{p, 1}.Id());
      // The first gap ends the count: with pairs 0 and 2 complete and pair 1 missing, Counted_ is
      // 1. Otherwise pairs of quick games would be counted ahead of slow ones and could tip the
      // test.
      if (a == Scores_.end() || b == Scores_.end()) break;
      const TGameScore& First = a->second;
      const TGameScore& Second = b->second;
      ++Counted_;
      // A voided pair uses up one of the O_.Pairs but enters neither Counts_ nor the wins, draws
      // and losses, so a playable half never counts alone.
      if (!First.Played || !Second.Played) {
        Voided_.push_back({p, !First.Played ? First.Reason : Second.Reason});
        continue;
      }
      for (const double s : {First.Score, Second.Score}) {
        if (s == 1.0)
          ++Wins_;
        else if (s == 0.5)
          ++Draws_;
        else
          ++Losses_;
      }
      // The two scores add up to a multiple of 0.5, so doubling gives an index from 0 to 4: a win
      // and a draw give (1 + 0.5) * 2 = 3.
      ++Counts_.Pairs[static_cast<size_t>(std::lround((First.Score + Second.Score) * 2))];
      if (O_.Sprt) {
        // Tested after each scored pair, and the count ends at the first decision, so later stored
        // pairs cannot reverse it; Beyond() reports their games instead.
        Decision_ = SprtDecide(Counts_, *O_.Sprt);
        if (Decision_ != TSprtDecision::None) break;
      }
    }
  }

  bool Decided() const { return Decision_ != TSprtDecision::None || Counted_ >= O_.Pairs; }

  // The stored games of pairs past the counted ones: played while the decision came, or
  // the other half of a pair whose game was in flight at a stop.
  int32_t Beyond() const {
    int32_t n = 0;
    for (const auto& [Id, Score] : Scores_)
      if (TMatchGame::Of(Id).Pair >= Counted_) ++n;
    return n;
  }

  std::string Figures() const {
    // The interval's ends come through the Elo curve and need not lie evenly about the middle, so
    // the figure after ± is half the width: 10 to 50 prints 20.0.
    const TMatchFigures f = MatchFigures(Counts_);
    return Format("%s ± %s", Number(f.Elo, 1), Number((f.EloHigh - f.EloLow) / 2, 1));
  }

  static std::string Number(double Value, int Digits) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.*f", Digits, Value);
    return Buffer;
  }

  std::string ProgressLine() const {
    std::string Line =
        Format("Пар %d: +%d =%d −%d, Эло %s", static_cast<int>(Counted_), static_cast<int>(Wins_),
               static_cast<int>(Draws_), static_cast<int>(Losses_), Figures());
    if (O_.Sprt)
      Line += Format(", LLR %s [%s, %s]", Number(SprtLlr(Counts_, *O_.Sprt), 2),
                     Number(O_.Sprt->LowerBound(), 2), Number(O_.Sprt->UpperBound(), 2));
    return Line;
  }

  void Summary() {
    const TMatchFigures f = MatchFigures(Counts_);
    // Scored pairs only, so it falls below Counted_ when pairs were voided: 10 counted with 1
    // voided gives 9 pairs and 18 games.
    const int64_t Pairs = Counts_.Total();
    if (O_.Json) {
      TJson Doc;
      Doc["pairs"] = Pairs;
      Doc["games"] = Wins_ + Draws_ + Losses_;
      Doc["wins"] = Wins_;
      Doc["draws"] = Draws_;
      Doc["losses"] = Losses_;
      Doc["pair_counts"] = Counts_.Pairs;
      Doc["prior"] = kPairPrior;
      Doc["score"] = f.Score;
      Doc["elo"] = f.Elo;
      Doc["elo_low"] = f.EloLow;
      Doc["elo_high"] = f.EloHigh;
      Doc["los"] = f.Los;
      if (O_.Sprt) {
        Doc["sprt"] = {{"elo0", O_.Sprt->Elo0},
                       {"elo1", O_.Sprt->Elo1},
                       {"alpha", O_.Sprt->Alpha},
                       {"beta", O_.Sprt->Beta},
                       {"llr", SprtLlr(Counts_, *O_.Sprt)},
                       {"lower", O_.Sprt->LowerBound()},
                       {"upper", O_.Sprt->UpperBound()},
                       {"decision", Decision_ == TSprtDecision::H1   ? TJson("H1")
                                    : Decision_ == TSprtDecision::H0 ? TJson("H0")
                                                                     : TJson()}};
      }
      Doc["voided"] = TJson::array();
      for (const TVoided& v : Voided_)
        Doc["voided"].push_back({{"pair", v.Pair + 1}, {"reason", v.Reason}});
      // The replace handler swaps invalid UTF-8 in a reason or elsewhere for the replacement
      // character; the default handler would throw and the summary would be lost.
      Out_ << Doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
      return;
    }
    Out_ << Format("Пар: %d, партий: %d (побед %d, ничьих %d, поражений %d)\n",
                   static_cast<int>(Pairs), static_cast<int>(Wins_ + Draws_ + Losses_),
                   static_cast<int>(Wins_), static_cast<int>(Draws_), static_cast<int>(Losses_));
    Out_ << Format("Пары по очкам нового (0, 0.5, 1, 1.5, 2): %d %d %d %d %d\n",
                   static_cast<int>(Counts_.Pairs[0]), static_cast<int>(Counts_.Pairs[1]),
                   static_cast<int>(Counts_.Pairs[2]), static_cast<int>(Counts_.Pairs[3]),
                   static_cast<int>(Counts_.Pairs[4]));
    Out_ << Format("Доля очков нового: %s\n", Number(f.Score * 100, 1) + " %");
    Out_ << Format("Разница Эло: %s (95 %%: от %s до %s)\n", Number(f.Elo, 1), Number(f.EloLow, 1),
                   Number(f.EloHigh, 1));
    Out_ << Format("Вероятность, что новый сильнее: %s\n", Number(f.Los * 100, 1) + " %");
    if (!O_.Sprt) return;
    Out_ << Format("SPRT [%s, %s]: LLR %s в границах [%s, %s]\n", Number(O_.Sprt->Elo0, 1),
                   Number(O_.Sprt->Elo1, 1), Number(SprtLlr(Counts_, *O_.Sprt), 2),
                   Number(O_.Sprt->LowerBound(), 2), Number(O_.Sprt->UpperBound(), 2));
    switch (Decision_) {
      case TSprtDecision::H1:
        Out_ << Format("Принята H1: новый сильнее старого не меньше чем на %s Эло.\n",
                       Number(O_.Sprt->Elo1, 1));
        break;
      case TSprtDecision::H0:
        Out_ << Format("Принята H0: новый сильнее старого не больше чем на %s Эло.\n",
                       Number(O_.Sprt->Elo0, 1));
        break;
      case TSprtDecision::None:
        Out_ << Format("Решения нет: сыграно %d пар из %d.\n", static_cast<int>(Counted_),
                       static_cast<int>(O_.Pairs));
        break;
    }
  }

  TMatchOptions O_;
  std::ostream& Out_;
  std::ostream& Err_;
  int32_t Jobs_ = 1;
  fs::path Dir_;
  // Null until Open() has run.
  std::unique_ptr<TStore> Store_;
  // The new version's score in every stored game, by id, worked out once as it is stored.
  std::map<std::string, TGameScore> Scores_;
  TPairCounts Counts_;
  int64_t Wins_ = 0, Draws_ = 0, Losses_ = 0;
  int32_t Counted_ = 0;  // pairs counted, voided ones included
  std::vector<TVoided> Voided_;
  TSprtDecision Decision_ = TSprtDecision::None;
};

}  // namespace

int RunMatch(const TMatchOptions& Options, std::ostream& Out, std::ostream& Err,
             const std::function<int()>& Signal) {
  try {
    // Comes before TMatch exists, so bad options neither create a folder nor hash a file.
    if (const std::string Problem = CheckOptions(Options); !Problem.empty()) throw EUsage(Problem);
    TMatch Match(Options, Out, Err);
    Match.Open();
    return Match.Run(Signal);
  } catch (const EUsage& e) {
    Err << e.Message() << "\n";
    return kExitBadInput;
  } catch (const std::exception& e) {
    // Handlers are tried in order: a folder of another match throws EUsage from Open and ends
    // above as bad input, while a folder that cannot be created ends here.
    Err << ErrorText(e) << "\n";
    return kExitFailed;
  }
}

}  // namespace zv
