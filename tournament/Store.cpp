/*
 * Keeps a tournament's options, schedule and finished games in one SQLite file. The constructor
 * opens the connection and runs kSchema; after that each operation prepares its own TStatement,
 * binds values, steps it and reads the columns. A statement that could not be prepared is not
 * reported at once: its Step returns an error code, and the caller turns that into an exception
 * through Fail. The reason is read from the connection's last error, so Fail has to come before
 * any other call on Db_.
 */
#include "tournament/Store.h"

#include <sqlite3.h>

#include "base/Format.h"
#include "base/SystemError.h"
#include "base/ZuviranException.h"

namespace zv {

namespace {

// SQLite's reason for its last error on Db in the user's words, with the system's cause
// where SQLite kept one and SQLite's own words in parentheses.
std::string DbReason(sqlite3* Db) {
  if (Db == nullptr) return "не хватает памяти";
  const char* Words;
  // The low byte is the primary code, so an extended code lands in the same case: 778, a failed
  // write, is 10 + 3 * 256 and is handled as SQLITE_IOERR (10).
  switch (sqlite3_errcode(Db) & 0xFF) {
    case SQLITE_CANTOPEN:
      Words = "база не открывается";
      break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      Words = "файл повреждён или не является базой турнира";
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      Words = "база занята другим процессом";
      break;
    case SQLITE_FULL:
      Words = "на диске нет места";
      break;
    case SQLITE_IOERR:
      Words = "ошибка ввода-вывода";
      break;
    case SQLITE_READONLY:
      Words = "база доступна только для чтения";
      break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      Words = "нет доступа";
      break;
    case SQLITE_NOMEM:
      Words = "не хватает памяти";
      break;
    default:
      Words = "ошибка SQLite";
      break;
  }
  std::string Text = Words;
  if (const int Code = sqlite3_system_errno(Db); Code != 0) Text += ": " + SystemErrorText(Code);
  return Format("%s (%s)", Text, sqlite3_errmsg(Db));
}

// One prepared statement, finalized with itself.
class TStatement {
 public:
  TStatement(sqlite3* Db, const char* Sql) {
    // With a null statement Bind does nothing and Step returns SQLITE_ERROR, so callers need to
    // check only the result of Step. Only the first statement in Sql is compiled.
    if (sqlite3_prepare_v2(Db, Sql, -1, &Statement_, nullptr) != SQLITE_OK) Statement_ = nullptr;
  }
  ~TStatement() { sqlite3_finalize(Statement_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  bool Ok() const { return Statement_ != nullptr; }
  // Parameters count from 1, while the columns of Text and Int count from 0. SQLITE_TRANSIENT
  // makes SQLite copy the text, so it need not outlive the call.
  TStatement& Bind(int i, const std::string& Text) {
    if (Ok())
      sqlite3_bind_text(Statement_, i, Text.data(), static_cast<int>(Text.size()),
                        SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& Bind(int i, int64_t Value) {
    if (Ok()) sqlite3_bind_int64(Statement_, i, Value);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return Ok() ? sqlite3_step(Statement_) : SQLITE_ERROR; }
  std::string Text(int i) const {
    // The text is fetched before its size, so that the size is that of the UTF-8 form returned
    // here. A NULL column gives an empty string.
    const unsigned char* p = sqlite3_column_text(Statement_, i);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(Statement_, i)))
             : std::string();
  }
  int64_t Int(int i) const { return sqlite3_column_int64(Statement_, i); }

 private:
  sqlite3_stmt* Statement_ = nullptr;
};

// Run in this order at every open, one statement per entry. The busy timeout (10 seconds) and the
// synchronous mode belong to the connection and must be set each time. IF NOT EXISTS leaves
// present tables as they are, so a column added here does not reach an existing database.
const char* const kSchema[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA busy_timeout=10000",
    // In WAL mode a commit stays whole after a crash without waiting for the disk.
    "PRAGMA synchronous=NORMAL",
    "CREATE TABLE IF NOT EXISTS options (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS schedule (id TEXT PRIMARY KEY, game TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS games (id TEXT PRIMARY KEY, failed INTEGER NOT NULL, "
    "result TEXT NOT NULL, reason TEXT NOT NULL, attempts INTEGER NOT NULL, "
    "finished TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
};

}  // namespace

TStore::TStore(const std::string& Path) : Path_(Path) {
  if (sqlite3_open_v2(Path.c_str(), &Db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open can still hand back a connection, which holds the error message: read it
    // first, then close. The destructor does not run when the constructor throws.
    const std::string Why = DbReason(Db_);
    sqlite3_close(Db_);
    Db_ = nullptr;
    throw Exception(Format("Не удалось открыть базу турнира \"%s\": %s", Path, Why));
  }
  for (const char* Sql : kSchema) {
    TStatement Statement(Db_, Sql);
    int Status;
    while ((Status = Statement.Step()) == SQLITE_ROW) {
    }
    if (Status != SQLITE_DONE) {
      const std::string Why = DbReason(Db_);
      sqlite3_close(Db_);
      Db_ = nullptr;
      throw Exception(Format("Не удалось открыть базу турнира \"%s\": %s", Path, Why));
    }
  }
}

TStore::~TStore() {
  sqlite3_close(Db_);
}

void TStore::Fail(const std::string& What) {
  throw Exception(Format("Ошибка базы турнира \"%s\" (%s): %s", Path_, What, DbReason(Db_)));
}

// For statements that return no rows: a row would count as a failure too.
void TStore::Execute(const char* Sql) {
  TStatement Statement(Db_, Sql);
  if (Statement.Step() != SQLITE_DONE) Fail(Sql);
}

// None means only that the key is absent; an error raises, and a stored empty text comes back as
// such.
std::optional<std::string> TStore::Option(const std::string& Key) {
  TStatement Statement(Db_, "SELECT value FROM options WHERE key = ?1");
  const int Status = Statement.Bind(1, Key).Step();
  if (Status == SQLITE_ROW) return Statement.Text(0);
  if (Status != SQLITE_DONE) Fail("options");
  return std::nullopt;
}

void TStore::SetOption(const std::string& Key, const std::string& Value) {
  TStatement Statement(Db_, "INSERT OR REPLACE INTO options (key, value) VALUES (?1, ?2)");
  if (Statement.Bind(1, Key).Bind(2, Value).Step() != SQLITE_DONE) Fail("options");
}

void TStore::SetSchedule(const std::vector<std::pair<std::string, std::string>>& Games) {
  // The old schedule is replaced whole or kept: a failed insert, such as a repeated id, rolls back
  // the delete as well. SQLite does not nest BEGIN, so SetSchedule must not be called from inside
  // another InTransaction.
  InTransaction([&] {
    Execute("DELETE FROM schedule");
    for (const auto& [Id, Game] : Games) {
      TStatement Insert(Db_, "INSERT INTO schedule (id, game) VALUES (?1, ?2)");
      if (Insert.Bind(1, Id).Bind(2, Game).Step() != SQLITE_DONE) Fail("schedule");
    }
  });
}

std::vector<std::pair<std::string, std::string>> TStore::Schedule() {
  TStatement Statement(Db_, "SELECT id, game FROM schedule ORDER BY id");
  std::vector<std::pair<std::string, std::string>> Games;
  int Status;
  while ((Status = Statement.Step()) == SQLITE_ROW)
    Games.emplace_back(Statement.Text(0), Statement.Text(1));
  // An error ends the loop just as the last row does; this check keeps a partial list from being
  // returned.
  if (Status != SQLITE_DONE) Fail("schedule");
  return Games;
}

void TStore::SaveGame(const TStoredGame& Game) {
  // The finished column is left out, so it takes its default, the current time, again whenever a
  // row is replaced.
  TStatement Statement(Db_,
                       "INSERT OR REPLACE INTO games (id, failed, result, reason, attempts) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)");
  if (Statement.Bind(1, Game.Id)
          .Bind(2, int64_t{Game.Failed ? 1 : 0})
          .Bind(3, Game.Result)
          .Bind(4, Game.Reason)
          .Bind(5, int64_t{Game.Attempts})
          .Step() != SQLITE_DONE)
    Fail("games");
}

std::map<std::string, TStoredGame> TStore::Games() {
  TStatement Statement(Db_, "SELECT id, failed, result, reason, attempts FROM games");
  std::map<std::string, TStoredGame> Games;
  int Status;
  while ((Status = Statement.Step()) == SQLITE_ROW) {
    // The SELECT's column order must match the field order of TStoredGame.
    TStoredGame Game{Statement.Text(0), Statement.Int(1) != 0, Statement.Text(2), Statement.Text(3),
                     static_cast<int32_t>(Statement.Int(4))};
    Games.emplace(Game.Id, std::move(Game));
  }
  if (Status != SQLITE_DONE) Fail("games");
  return Games;
}

}  // namespace zv
