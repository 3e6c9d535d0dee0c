#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/StoreKind.h"

struct pg_conn;
struct pg_result;

namespace server::postgres {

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
// parameters, and a commit returns once it is durable on the server. A
// connection the server dropped fails the statement that finds it out, with
// a clear message, and is re-established by the next one.
class Connection {
 public:
  // Throws StoreError: unreachable server, wrong password, no such database.
  Connection(const std::string& target, const PasswordPrompt& askPassword);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Result Exec(std::string_view sql, const std::vector<Param>& params = {}, bool binary = false);
  // Runs fixed SQL text (one or more statements) that takes no values.
  void Run(const char* sql);
  // Sends rows in COPY text format to `copySql` ("COPY t (...) FROM STDIN").
  void Copy(const char* copySql, const std::string& data);

  std::string Login() const;  // the role the connection logged in as

 private:
  void EnsureConnected();
  void Prepare();  // session settings of a new or re-established connection
  [[noreturn]] void Fail(std::string_view what, pg_result* result);

  pg_conn* conn_ = nullptr;
};

// Escapes one value for COPY text format; NULL is "\N".
void AppendCopyValue(std::string& line, const std::optional<std::string>& value);

}  // namespace server::postgres
