#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/store/OwnerThread.h"
#include "server/store/Store.h"
#include "server/store/StoreKind.h"

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace server::postgres {

// A failure of the PostgreSQL store. Besides the operator's message and the
// server's text as its detail it keeps
// the server's SQLSTATE (empty when libpq found the failure out itself, as
// for a server that does not answer) and the kind decided from that code,
// never from the server's wording, which follows its lc_messages.
class PostgresError : public StoreError {
 public:
  enum class Kind {
    Other,
    Unreachable,         // no server answered: wrong address, server down
    WrongPassword,       // 28P01, or no password given
    LoginRefused,        // 28000: a role that may not log in, or no pg_hba.conf rule for it
    NotOperator,         // 42501 at connect (no CONNECT right), or a role without a worker
    NoSuchDatabase,      // 3D000
    TooManyConnections,  // 53300 (server's, database's or role's limit), 53400
    ServerUnavailable,   // 57P03 at connect: starting up, shutting down, in recovery
    ConnectionLost,      // the session is gone (class 08, 57P01, 57P02, or libpq saw it break)
    PermissionDenied,    // 42501 on a statement
    LockTimeout,         // 55P03: lock_timeout ran out
    Conflict,            // 40001, 40P01: serialization failure or deadlock
    Cancelled,           // Connection::Cancel stopped the statement (57014), or it was not sent
    InvalidText,         // 22021: a value not in the database's encoding, or with NUL
    // Class UI, the store's own: a change function refused a value, a
    // second change in one transaction or a burst of changes; the message is
    // the function's, in Chinese.
    Refused,
  };
  // `detail`: the server's or libpq's own text, kept apart from the message.
  PostgresError(Kind kind, std::string sqlState, const std::string& message,
                std::string detail = {})
      : StoreError(message, std::move(detail),
                   kind == Kind::WrongPassword ? Reason::WrongPassword : Reason::Other),
        kind_(kind),
        sqlState_(std::move(sqlState)) {}

  Kind ErrorKind() const { return kind_; }
  const std::string& SqlState() const { return sqlState_; }

 private:
  Kind kind_;
  std::string sqlState_;
};

// The kind a SQLSTATE names: of a refused connection when `connecting`,
// else of a failed statement on a live connection.
PostgresError::Kind KindOfSqlState(std::string_view sqlState, bool connecting);

// The SQLSTATE of the server's refusal in libpq's message of a failed
// connection made with PQERRORS_VERBOSE; empty when the message holds none
// (libpq's own failures). See the comment at its definition.
std::string SqlStateOfConnectFailure(std::string_view message);

// One result of a statement, cleared when it goes.
class Result {
 public:
  explicit Result(pg_result* result) : result_(result) {}
  ~Result();
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result& operator=(Result&&) = delete;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  int Rows() const;
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;  // empty for NULL
  std::optional<std::string> OptionalText(int row, int column) const;
  // The cell in place, valid while the result lives; empty for NULL.
  std::optional<std::string_view> View(int row, int column) const;
  // Cells of a binary-format result.
  std::int64_t BinaryInt64(int row, int column) const;
  // A binary timestamp (microseconds since 2000-01-01) as a date-time.
  vcl::TDateTime BinaryTimestamp(int row, int column) const;
  // A text-format timestamp ("yyyy-MM-dd hh:mm:ss").
  vcl::TDateTime Timestamp(int row, int column) const;
  std::int64_t Int64(int row, int column) const;  // text format

 private:
  pg_result* result_;
};

// A statement parameter in text form; empty is SQL NULL.
using Param = std::optional<std::string>;
Param Number(std::int64_t value);
Param Moment(vcl::TDateTime value);  // "yyyy-MM-dd hh:mm:ss"

// A libpq connection. Every statement is sent with its values as separate
// parameters, and a commit returns once it is durable on the server (the
// store's change functions and the Transaction guard see to it per
// transaction, no session setting is relied on). A
// connection the server dropped fails the statement that finds it out, with
// a clear message, and is re-established by the next one — but never inside
// a Transaction: its transaction went with the session, so every further
// statement of it fails too, and only the first statement after the guard
// ends connects again. A session that ended while idle (its server
// restarted, or died and a standby took over) is found out before the next
// statement outside a transaction and replaced, so that statement goes
// through. Each (re)connection tries the target's hosts in turn; a host
// that lets connect_timeout run out is passed over.
// The thread that makes a connection is the only one that may use it,
// until it is gone (see OwnerThread); Cancel and Resume are for the others.
class Connection {
 public:
  // Throws PostgresError: unreachable server, wrong password, no such database.
  Connection(const std::string& target, const PasswordPrompt& askPassword);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Result Exec(std::string_view sql, const std::vector<Param>& params = {}, bool binary = false);
  // Runs fixed SQL text (one or more statements) that takes no values.
  void Run(const char* sql);
  // Sends rows in COPY text format to `copySql` ("COPY t (...) FROM STDIN").
  void Copy(const char* copySql, const std::string& data);

  // From any thread: the statement running now is cancelled on the server
  // (libpq's cancel request) and every later one fails before it is sent,
  // until Resume(). A cancel that finds no statement running does nothing.
  void Cancel();
  void Resume() { cancelled_ = false; }

  std::string Login() const;  // the role the connection logged in as
  // "user@host:port/database" of the server the session is on.
  std::string Server() const;

  // A second connection with the same parameters (the password included),
  // for a session that listens while this one works.
  // With `target`, its settings replace this connection's (a host, a port)
  // and the rest, the login included unless it names one, stays.
  std::unique_ptr<Connection> Another(const std::string& target = {}) const;
  // Listening: the socket to watch, and whether notifications arrived
  // since the last call (they are read and dropped; -1 and true once the
  // connection is lost, which the next Exec re-establishes).
  int Socket() const;
  bool TakeNotifications();
  bool InTransaction() const { return inTransaction_; }
  // The password the operator typed when the server asked for one.
  const std::optional<std::string>& PromptedPassword() const { return password_; }

  // One line for the operator, once, after the session was re-established
  // by itself before a statement: on the same server, or on another one
  // the target picked (a failover).
  std::optional<std::string> TakeNotice();

 private:
  friend class Transaction;
  explicit Connection(pg_conn* conn) : conn_(conn) {}
  void EnsureConnected();
  bool Broken();  // the session is gone, as far as libpq can tell without a statement
  void RollBackQuietly();
  void Prepare();  // session settings of a new or re-established connection
  void RequireNotCancelled() const;
  void RefreshCancel();  // the cancel key of a new or re-established connection
  [[noreturn]] void Fail(std::string_view what, pg_result* result);

  std::string target_;
  std::optional<std::string> password_;  // typed by the operator, kept for reconnecting
  pg_conn* conn_ = nullptr;
  bool inTransaction_ = false;  // a Transaction guard is open
  std::atomic<bool> cancelled_{false};
  std::mutex cancelMutex_;  // guards cancel_, which Cancel uses from other threads
  pg_cancel* cancel_ = nullptr;
  std::optional<std::string> notice_;
  OwnerThread owner_;
};

// One transaction on a connection: BEGIN when made, COMMIT by Commit(),
// ROLLBACK when it goes uncommitted (an exception on the way out). A
// rollback that fails because the connection is gone is let go: the server
// ended the transaction with the session. Guards do not nest.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();

 private:
  Connection& connection_;
};

// Escapes one value for COPY text format; NULL is "\N".
void AppendCopyValue(std::string& line, const std::optional<std::string>& value);

}  // namespace server::postgres
