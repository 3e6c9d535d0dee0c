#include "server/postgres/PgConnection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "server/store/Store.h"

namespace server::postgres {

namespace {

// The date-time epoch is 1899-12-30; PostgreSQL's is 2000-01-01, 36526 days later.
constexpr double kPostgresEpochDays = 36526.0;
constexpr double kMicrosecondsPerDay = 86400.0 * 1e6;

// The server's or libpq's text on one line: its lines joined by a space.
std::string Detail(const char* text) {
  std::string detail;
  bool lineBreak = false;
  for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
    if (*c == '\n') {
      lineBreak = true;
    } else if (lineBreak && (*c == ' ' || *c == '\t')) {
      continue;
    } else {
      if (lineBreak && !detail.empty()) detail += ' ';
      lineBreak = false;
      detail += *c;
    }
  }
  while (!detail.empty() && detail.back() == ' ') detail.pop_back();
  return detail;
}

// "user@host:port/database" as libpq resolved the target: names the server
// in messages and the password prompt without any password the target holds.
std::string ServerName(pg_conn* conn) {
  const auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
  std::string name = text(PQuser(conn)) + "@" + text(PQhost(conn));
  if (const std::string port = text(PQport(conn)); !port.empty()) name += ":" + port;
  return name + "/" + text(PQdb(conn));
}

bool Says(const std::string& detail, std::string_view phrase) {
  return detail.find(phrase) != std::string::npos;
}

// The server's reason decides the message (libpq gives no error code for a
// refused connection); a server that words its reasons in another language
// still gets the password and reachability apart.
[[noreturn]] void ConnectFailed(pg_conn* conn) {
  const std::string detail = Detail(PQerrorMessage(conn));
  const std::string user = PQuser(conn) != nullptr ? PQuser(conn) : "";
  if (Says(detail, "permission denied for database")) {
    throw StoreError("数据库角色“" + user +
                     "”没有连接此数据库的权限，不是用户心语的操作员，无法登录。详细信息：" +
                     detail);
  }
  if (Says(detail, "password authentication failed") || Says(detail, "no password supplied") ||
      PQconnectionUsedPassword(conn) != 0 || PQconnectionNeedsPassword(conn) != 0) {
    if (!Says(detail, "does not exist")) {
      throw StoreError("数据库登录失败：用户名或密码不正确。详细信息：" + detail);
    }
  }
  if (Says(detail, "does not exist")) {
    throw StoreError("数据库登录失败：数据库或用户不存在。详细信息：" + detail);
  }
  throw StoreError("无法连接数据库服务器“" + ServerName(conn) +
                   "”，请检查服务器是否运行、地址是否正确。详细信息：" + detail);
}

pg_conn* ConnectWithPassword(const std::string& target, const std::string* password) {
  const char* keywords[] = {"dbname", password != nullptr ? "password" : nullptr, nullptr};
  const char* values[] = {target.c_str(), password != nullptr ? password->c_str() : nullptr,
                          nullptr};
  return PQconnectdbParams(keywords, values, 1);
}

std::uint64_t BigEndian64(const char* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

}  // namespace

Result::~Result() { PQclear(result_); }
int Result::Rows() const { return PQntuples(result_); }
bool Result::IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }

std::string Result::Text(int row, int column) const {
  return std::string(View(row, column).value_or(std::string_view()));
}

std::optional<std::string> Result::OptionalText(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  return Text(row, column);
}

std::optional<std::string_view> Result::View(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  return std::string_view(PQgetvalue(result_, row, column),
                          static_cast<std::size_t>(PQgetlength(result_, row, column)));
}

std::int64_t Result::BinaryInt64(int row, int column) const {
  return static_cast<std::int64_t>(BigEndian64(PQgetvalue(result_, row, column)));
}

vcl::TDateTime Result::BinaryTimestamp(int row, int column) const {
  const auto micros = static_cast<double>(BinaryInt64(row, column));
  return vcl::TDateTime(kPostgresEpochDays + micros / kMicrosecondsPerDay);
}

vcl::TDateTime Result::Timestamp(int row, int column) const {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(PQgetvalue(result_, row, column), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi,
                  &s) != 6) {
    throw StoreError("数据库中的时间“" + Text(row, column) + "”格式不正确");
  }
  return vcl::TDateTime::FromParts(y, mo, d, h, mi, s);
}

std::int64_t Result::Int64(int row, int column) const {
  return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}

Param Number(std::int64_t value) { return std::to_string(value); }

Param Moment(vcl::TDateTime value) {
  const vcl::TDateTime::Parts p = value.Decode();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return std::string(text);
}

Connection::Connection(const std::string& target, const PasswordPrompt& askPassword) {
  conn_ = ConnectWithPassword(target, nullptr);
  if (PQstatus(conn_) != CONNECTION_OK && PQconnectionNeedsPassword(conn_) != 0 && askPassword) {
    if (const std::optional<std::string> password = askPassword(ServerName(conn_))) {
      PQfinish(conn_);
      conn_ = ConnectWithPassword(target, &*password);
    }
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    // The failed handle goes with the message read from it.
    const std::unique_ptr<pg_conn, decltype(&PQfinish)> failed(conn_, &PQfinish);
    conn_ = nullptr;
    ConnectFailed(failed.get());
  }
  try {
    Prepare();
  } catch (...) {
    PQfinish(conn_);
    throw;
  }
}

Connection::~Connection() { PQfinish(conn_); }

std::string Connection::Login() const { return PQuser(conn_); }

void Connection::EnsureConnected() {
  if (PQstatus(conn_) == CONNECTION_OK) return;
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK) {
    throw StoreError("无法重新连接数据库服务器，请稍后再试。详细信息：" +
                     Detail(PQerrorMessage(conn_)));
  }
  Prepare();
}

void Connection::Prepare() {
  PQsetClientEncoding(conn_, "UTF8");
  // A change is reported done only once its commit is on the server's disk,
  // even on a server that lets commits return before that (synchronous_commit
  // off); any stricter setting, such as waiting for a standby, is kept.
  Run("SELECT set_config('synchronous_commit', 'on', false) "
      "WHERE current_setting('synchronous_commit') = 'off'");
}

void Connection::Fail(std::string_view what, pg_result* result) {
  std::string detail =
      Detail(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
  if (detail.empty()) detail = Detail(PQerrorMessage(conn_));
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string sqlState = state != nullptr ? state : "";
  PQclear(result);
  if (PQstatus(conn_) != CONNECTION_OK) {
    throw StoreError("与数据库服务器的连接已断开，本次操作没有完成，请稍后再试。详细信息：" +
                     detail);
  }
  std::string message = "数据库操作失败（";
  message += what;
  message += "）";
  if (sqlState == "42501") {
    message += "：数据库拒绝了此操作，当前登录没有这项权限";
  } else if (sqlState.starts_with("08")) {
    message += "：与数据库服务器的连接出错";
  } else if (sqlState == "40001" || sqlState == "40P01") {
    message += "：与其他操作冲突，请重试";
  }
  message += "。详细信息：" + detail;
  throw StoreError(message);
}

Result Connection::Exec(std::string_view sql, const std::vector<Param>& params, bool binary) {
  EnsureConnected();
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
  const std::string text(sql);
  pg_result* result = PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr,
                                   values.data(), nullptr, nullptr, binary ? 1 : 0);
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail("执行语句", result);
  return Result(result);
}

void Connection::Run(const char* sql) {
  EnsureConnected();
  pg_result* result = PQexec(conn_, sql);
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail("执行语句", result);
  PQclear(result);
}

void Connection::Copy(const char* copySql, const std::string& data) {
  EnsureConnected();
  pg_result* start = PQexec(conn_, copySql);
  if (start == nullptr || PQresultStatus(start) != PGRES_COPY_IN) Fail("写入数据", start);
  PQclear(start);
  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t pos = 0; pos < data.size(); pos += kChunk) {
    const std::size_t size = std::min(kChunk, data.size() - pos);
    if (PQputCopyData(conn_, data.data() + pos, static_cast<int>(size)) != 1) {
      Fail("写入数据", nullptr);
    }
  }
  if (PQputCopyEnd(conn_, nullptr) != 1) Fail("写入数据", nullptr);
  pg_result* end = PQgetResult(conn_);
  if (end == nullptr || PQresultStatus(end) != PGRES_COMMAND_OK) Fail("写入数据", end);
  PQclear(end);
  while (pg_result* more = PQgetResult(conn_)) PQclear(more);
}

void AppendCopyValue(std::string& line, const std::optional<std::string>& value) {
  if (!value) {
    line += "\\N";
    return;
  }
  for (const char c : *value) {
    switch (c) {
      case '\\':
        line += "\\\\";
        break;
      case '\t':
        line += "\\t";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      default:
        line += c;
    }
  }
}

}  // namespace server::postgres
