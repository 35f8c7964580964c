// The store of a tournament, DIR/tournament.sqlite: its options, its players, its
// schedule and one row per finished game, so that a tournament can be resumed and read
// while it runs (the database is in WAL mode). Every statement is prepared with its
// values bound, never built from text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace zv {

// A finished game: its result, or the reason it failed.
struct TStoredGame {
  std::string Id;
  bool Failed = false;
  std::string Result;  // the result file's text (empty when failed)
  std::string Reason;  // why it failed (empty when not)
  int32_t Attempts = 0;
};

class TStore {
 public:
  // Opens or creates the database Path. Raises Exception
  // "Не удалось открыть базу турнира \"%s\": %s".
  explicit TStore(const std::string& Path);
  ~TStore();
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;

  // The value stored under Key in the options table, or none.
  std::optional<std::string> Option(const std::string& Key);
  void SetOption(const std::string& Key, const std::string& Value);

  // The schedule: one row per game in id order, its description as JSON text.
  void SetSchedule(const std::vector<std::pair<std::string, std::string>>& Games);
  std::vector<std::pair<std::string, std::string>> Schedule();

  // Stores Game, replacing an earlier row of its id.
  void SaveGame(const TStoredGame& Game);
  // Every finished game by id.
  std::map<std::string, TStoredGame> Games();

  // Runs Work inside one transaction, committed when Work returns and rolled back when
  // it raises.
  template <class F>
  void InTransaction(F&& Work) {
    Execute("BEGIN IMMEDIATE");
    try {
      Work();
    } catch (...) {
      Execute("ROLLBACK");
      throw;
    }
    Execute("COMMIT");
  }

 private:
  void Execute(const char* Sql);
  [[noreturn]] void Fail(const std::string& What);

  std::string Path_;
  sqlite3* Db_ = nullptr;
};

}  // namespace zv
