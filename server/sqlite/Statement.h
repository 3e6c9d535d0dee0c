#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/store/Store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace server {

// One prepared statement, finalised when it goes. Values are bound to named
// parameters (":id"), so request text only ever reaches SQLite as a value.
// Failures throw StoreError with SQLite's message.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(const char* name, std::string_view text);
  Statement& Bind(const char* name, std::int64_t value);
  Statement& BindNull(const char* name);

  // Moves to the next result row; false once there are no more.
  bool Step();
  // Runs a statement that returns no rows.
  void Run();
  // Makes the statement ready to run again with new values.
  void Reset();

  bool IsNull(int column) const;
  std::string Text(int column) const;  // empty for NULL
  // The column's text in place, valid until the next step; empty for NULL.
  std::optional<std::string_view> View(int column) const;
  std::int64_t Integer(int column) const;

 private:
  int ParameterIndex(const char* name) const;
  [[noreturn]] void Fail(std::string_view what) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A failure SQLite reported: besides the message and SQLite's own text as
// its detail, its extended result code and the operating system's error
// number behind it (0 when there is none), from which the cause is decided,
// never from SQLite's wording.
class SqliteError : public StoreError {
 public:
  SqliteError(const std::string& message, int code, int systemError, std::string detail)
      : StoreError(message, std::move(detail)), code_(code), systemError_(systemError) {}

  int Code() const { return code_; }
  int SystemError() const { return systemError_; }

 private:
  int code_;
  int systemError_;
};

// What a failure says about the database file or where it lies, rather than
// about the statement that met it.
enum class FileFault {
  None,          // the statement's own failure
  NotADatabase,  // SQLITE_NOTADB: no SQLite database at all
  Corrupt,       // SQLITE_CORRUPT: damaged, cut short
  Full,          // SQLITE_FULL, or an I/O error of a full disk or quota
  SideFiles,     // the journal, -wal or -shm cannot be made or written
  ReadOnly,      // SQLITE_READONLY: the file cannot be written
  Io,            // any other I/O error
};
FileFault FaultOf(int extendedCode, int systemError);
FileFault FaultOf(const SqliteError& error);

// Whether a failure shows the database file itself damaged: SQLITE_CORRUPT of
// any kind, SQLITE_NOTADB, or a read of the file that failed or came back
// short. A store's handle that meets one runs nothing more (see OwnedHandle).
bool IsDamage(int extendedCode);

// Throws SqliteError: `what` and the cause in Chinese, SQLite's own text as
// its detail.
// A damage (IsDamage) met on a store's handle marks the handle and throws
// what it says from then on.
[[noreturn]] void ThrowStoreError(sqlite3* db, std::string_view what);

// Runs fixed SQL text (one or more statements) that takes no values.
void Execute(sqlite3* db, const char* sql);

// Runs a script of one or more statements in turn, binding each named
// parameter a statement takes (":epoch") from `values`; a parameter with
// no value is an error, before the statement runs.
struct ScriptValue {
  const char* name;
  std::int64_t value;
};
void RunScript(sqlite3* db, std::string_view script,
               std::initializer_list<ScriptValue> values = {});

// Rows the last INSERT, UPDATE or DELETE changed.
int ChangedRows(sqlite3* db);

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();

 private:
  sqlite3* db_;
  bool open_ = true;
};

}  // namespace server
