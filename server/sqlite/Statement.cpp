/*
 * Runs SQL through the SQLite C API and turns its failures into exceptions that carry a message
 * for the user. A statement is prepared on construction, bound by parameter name, then stepped row
 * by row or run to its end, and finalized on destruction; columns may be read only after a step
 * that returned a row. Failures are described from the connection's own error state, so no other
 * call on that connection may come between a failure and its report. A transaction that goes out
 * of scope without a commit is rolled back.
 */
#include "server/sqlite/Statement.h"

#include <sqlite3.h>

#include <cerrno>
#include <memory>

#include "server/sqlite/OwnedHandle.h"

namespace server {

// An extended code holds its primary code in the low byte, so the special cases must be tested
// first: SQLITE_READONLY_DIRECTORY is 1544, and 1544 & 0xff is 8, plain SQLITE_READONLY, which
// would blame the file itself.
FileFault FaultOf(int extendedCode, int systemError) {
  switch (extendedCode) {
    case SQLITE_READONLY_DIRECTORY:  // a rollback journal in a folder that cannot be written
    case SQLITE_READONLY_CANTINIT:   // no -shm could be made, or it cannot be written
    case SQLITE_READONLY_CANTLOCK:
      return FileFault::SideFiles;
    default:
      break;
  }
  switch (extendedCode & 0xff) {
    case SQLITE_NOTADB:
      return FileFault::NotADatabase;
    case SQLITE_CORRUPT:
      return FileFault::Corrupt;
    case SQLITE_FULL:
      return FileFault::Full;
    case SQLITE_CANTOPEN:  // the file itself is open by then: a journal, -wal or -shm
      return FileFault::SideFiles;
    case SQLITE_READONLY:
      return FileFault::ReadOnly;
    case SQLITE_IOERR:
      // A full disk or used-up quota can surface as a failed write, and only errno tells it from
      // other I/O errors.
      return systemError == ENOSPC || systemError == EDQUOT ? FileFault::Full : FileFault::Io;
    default:
      return FileFault::None;
  }
}

FileFault FaultOf(const SqliteError& error) { return FaultOf(error.Code(), error.SystemError()); }

// Failed and short reads count as damage too, though FaultOf sorts them by their primary code as
// I/O errors; a failed write does not. Those two are compared whole, since their low byte is
// shared by every I/O error.
bool IsDamage(int extendedCode) {
  const int primary = extendedCode & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ||
         extendedCode == SQLITE_IOERR_READ || extendedCode == SQLITE_IOERR_SHORT_READ;
}

void ThrowStoreError(sqlite3* db, std::string_view what) {
  // All three are copied first, because a later call on the connection may overwrite them.
  const int code = sqlite3_extended_errcode(db);
  const int systemError = sqlite3_system_errno(db);
  std::string detail = sqlite3_errmsg(db);
  if (IsDamage(code)) {
    // When MarkDamaged returns null, the general message below is built instead, which is why the
    // switch still words the damage cases.
    if (const SqliteError* damage = MarkDamaged(db, code, systemError, detail)) throw *damage;
  }
  std::string message = "数据库操作失败（";
  message += what;
  message += "）";
  const int primary = code & 0xff;
  // Tested before FaultOf, which has no value for a lock conflict and would return None.
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    message += "：数据库正忙，请稍后再试";
  } else {
    switch (FaultOf(code, systemError)) {
      case FileFault::ReadOnly:
        message += "：数据库是只读的，修改无法保存，请检查文件权限";
        break;
      case FileFault::SideFiles:
        message += "：无法建立或写入数据库旁的日志文件，请检查数据库所在文件夹的写权限";
        break;
      case FileFault::Full:
        message += "：磁盘已满，请腾出磁盘空间后重试";
        break;
      case FileFault::Corrupt:
      case FileFault::NotADatabase:
        message += "：数据库文件已损坏，请用备份恢复";
        break;
      case FileFault::Io:
        message += "：磁盘读写出错，请检查磁盘后重试";
        break;
      case FileFault::None:
        message += "，本次操作没有完成，请稍后再试；如果一再出现，请联系管理员";
        break;
    }
  }
  message += "。";
  throw SqliteError(message, code, systemError, std::move(detail));
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // The length is passed because a string_view need not end in a zero. Only the first statement in
  // sql is compiled; the tail is dropped.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    Fail("准备语句");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// SQLite numbers parameters from 1 and answers 0 for an unknown name. The name includes its
// prefix, as in ":id".
int Statement::ParameterIndex(const char* name) const {
  const int index = sqlite3_bind_parameter_index(stmt_, name);
  if (index == 0) {
    throw StoreError(std::string("语句中没有参数 ") + name);
  }
  return index;
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view may end before Step. A
// view whose data() is null binds NULL, not an empty text.
Statement& Statement::Bind(const char* name, std::string_view text) {
  if (sqlite3_bind_text64(stmt_, ParameterIndex(name), text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    Fail("绑定参数");
  }
  return *this;
}

Statement& Statement::Bind(const char* name, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, ParameterIndex(name), value) != SQLITE_OK) Fail("绑定参数");
  return *this;
}

Statement& Statement::BindNull(const char* name) {
  if (sqlite3_bind_null(stmt_, ParameterIndex(name)) != SQLITE_OK) Fail("绑定参数");
  return *this;
}

bool Statement::Step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      Fail("执行语句");
  }
}

void Statement::Run() {
  while (Step()) {
  }
}

// sqlite3_reset alone keeps the old bindings; once cleared, a parameter not bound again is NULL.
// The result of the reset is ignored because it only repeats the error of the last step, which
// Step has thrown.
void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// NULL reads as an empty string; use IsNull or View to tell them apart. The text is fetched before
// its byte count, since fetching may convert the value and change its length.
std::string Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

// The view points into SQLite's memory and ends with the next Step, Reset or the statement's
// destruction.
std::optional<std::string_view> Statement::View(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return std::nullopt;
  return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t Statement::Integer(int column) const { return sqlite3_column_int64(stmt_, column); }

void Statement::Fail(std::string_view what) const { ThrowStoreError(db_, what); }

void Execute(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    ThrowStoreError(db, "执行语句");
  }
}

// Statements run one by one, so those before a failure keep their effect unless the caller has
// opened a transaction.
void RunScript(sqlite3* db, std::string_view script, std::initializer_list<ScriptValue> values) {
  const std::string text(script);
  const char* next = text.c_str();
  while (*next != '\0') {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, next, -1, &stmt, &tail) != SQLITE_OK) {
      ThrowStoreError(db, "准备语句");
    }
    // Moved on before the test for an empty statement, or a trailing comment would be prepared
    // again forever.
    next = tail;
    if (stmt == nullptr) continue;  // only blanks or comments were left
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(stmt,
                                                                               &sqlite3_finalize);
    int bound = 0;
    for (const ScriptValue& value : values) {
      if (const int index = sqlite3_bind_parameter_index(stmt, value.name); index > 0) {
        sqlite3_bind_int64(stmt, index, value.value);
        ++bound;
      }
    }
    // A value this statement does not use is skipped, but a parameter without a value would run as
    // NULL. With :a and :b in the statement and only :a given, bound is 1 against 2, and it throws
    // before stepping.
    if (bound != sqlite3_bind_parameter_count(stmt)) {
      throw StoreError("数据库操作失败（执行语句）：语句的参数没有值，请联系管理员。",
                       sqlite3_sql(stmt));
    }
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) ThrowStoreError(db, "执行语句");
  }
}

int ChangedRows(sqlite3* db) { return sqlite3_changes(db); }

// IMMEDIATE takes the write lock now, not at the first write, so what is read inside still holds
// when writing. Transactions do not nest: a second BEGIN fails.
Transaction::Transaction(sqlite3* db) : db_(db) { Execute(db_, "BEGIN IMMEDIATE"); }

// Also after a damaged file's failure: in a write-ahead log a rollback writes
// nothing to the file or the log, and it lets go of the write lock that
// other seats on the file wait for.
Transaction::~Transaction() {
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  Execute(db_, "COMMIT");
  // Reached only when COMMIT succeeded; if it throws, open_ stays true and the destructor rolls
  // back.
  open_ = false;
}

}  // namespace server
