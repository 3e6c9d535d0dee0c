#include "server/postgres/PgConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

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

bool IsStateChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// libpq's message of a refused connection made verbose, without what only
// the verbose form adds: the SQLSTATE after the severity and the LOCATION
// line (the server's source file and line) that ends each server message.
std::string ConnectDetail(std::string_view message) {
  std::string text;
  std::size_t start = 0;
  while (start < message.size()) {
    std::size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    std::string_view line = message.substr(start, end - start);
    start = end + 1;
    // "LOCATION:  function, file.c:123" (the label is libpq's, in the client's language)
    const std::size_t file = line.rfind(".c:");
    if (file != std::string_view::npos && line.find(":  ") != std::string_view::npos &&
        file + 3 < line.size() &&
        line.substr(file + 3).find_first_not_of("0123456789") == std::string_view::npos) {
      continue;
    }
    text.append(line);
    text += '\n';
  }
  const std::string state = SqlStateOfConnectFailure(text);
  if (!state.empty()) {
    const std::size_t at = text.rfind(":  " + state + ": ");
    text.erase(at + 3, state.size() + 2);
  }
  return Detail(text.c_str());
}

// The password libpq holds for the connection (from the target, PGPASSWORD
// or the password file), empty for none.
std::string PasswordOf(pg_conn* conn) {
  std::string password;
  PQconninfoOption* options = PQconninfo(conn);
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr) password = o->val;
  }
  PQconninfoFree(options);
  return password;
}

// `detail` with every occurrence of `password` masked: libpq's messages may
// quote parts of the connection string.
std::string WithoutPassword(std::string detail, const std::string& password) {
  if (password.empty()) return detail;
  for (std::size_t at = detail.find(password); at != std::string::npos;
       at = detail.find(password, at + 6)) {
    detail.replace(at, password.size(), "******");
  }
  return detail;
}

// A target libpq cannot read as a connection string is refused before any
// attempt, without libpq's words: they quote the string where it went wrong,
// which may be inside the password. libpq reads a target as one when it is
// a URI or holds "=" (otherwise it is a database name).
void RequireReadableTarget(const std::string& target) {
  if (!target.starts_with("postgresql://") && !target.starts_with("postgres://") &&
      target.find('=') == std::string::npos) {
    return;
  }
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(target.c_str(), &error);
  PQfreemem(error);
  if (options != nullptr) {
    PQconninfoFree(options);
    return;
  }
  throw PostgresError(PostgresError::Kind::Other, "",
                      "PostgreSQL 连接串的写法不正确，无法连接：请检查 URI 或 key=value 的格式"
                      "（URI 中的特殊字符须按百分号编码，如“%”写成“%25”、“@”写成“%40”）。"
                      "连接串中可能有密码，故不显示其内容。");
}

enum class Attempt { Connect, Reconnect };

[[noreturn]] void ConnectFailed(pg_conn* conn, Attempt attempt) {
  const std::string message = PQerrorMessage(conn);
  const std::string state = SqlStateOfConnectFailure(message);
  std::string detail = ConnectDetail(message);
  if (detail.empty()) detail = "服务器在连接超时（connect_timeout）之前没有回应";
  const std::string user = PQuser(conn) != nullptr ? PQuser(conn) : "";
  using Kind = PostgresError::Kind;
  Kind kind = KindOfSqlState(state, true);
  // No password was given where the server asked for one: libpq stops
  // before the server could answer, so there is no SQLSTATE.
  if (state.empty() && PQconnectionNeedsPassword(conn) != 0) kind = Kind::WrongPassword;
  std::string text;
  switch (kind) {
    case Kind::NotOperator:
      text = "数据库角色“" + user + "”没有连接此数据库的权限，不是用户心语的操作员，无法登录。";
      break;
    case Kind::WrongPassword:
      text = "数据库登录失败：用户名或密码不正确。";
      break;
    case Kind::LoginRefused:
      text = "数据库服务器不允许角色“" + user +
             "”这样登录（该角色不可登录，或服务器的访问规则 pg_hba.conf 没有允许它的一条），"
             "请联系管理员。";
      break;
    case Kind::NoSuchDatabase:
      text = "数据库登录失败：数据库或用户不存在。";
      break;
    case Kind::TooManyConnections:
      text = "数据库服务器的连接数已满，暂时无法登录，请稍后再试。";
      break;
    case Kind::ServerUnavailable:
      text = "数据库服务器正在启动或关闭，暂时不接受连接，请稍后再试。";
      break;
    case Kind::Unreachable:
      text = attempt == Attempt::Reconnect ? std::string("无法重新连接数据库服务器，请稍后再试。")
                                           : "无法连接数据库服务器“" + ServerName(conn) +
                                                 "”，请检查服务器是否运行、地址是否正确。";
      break;
    default:
      text = "数据库服务器“" + ServerName(conn) + "”拒绝了连接，请联系管理员。";
  }
  // The server's name too: a password may also be part of its address.
  const std::string password = PasswordOf(conn);
  throw PostgresError(kind, state, WithoutPassword(text, password),
                      WithoutPassword(detail, password));
}

// The connection string's connect_timeout in seconds, 0 for none; libpq
// takes less than 2 as 2.
int ConnectTimeout(pg_conn* conn) {
  int seconds = 0;
  PQconninfoOption* options = PQconninfo(conn);
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val != nullptr) {
      seconds = std::atoi(o->val);
    }
  }
  PQconninfoFree(options);
  return seconds <= 0 ? 0 : std::max(seconds, 2);
}

// Drives a connection begun with PQconnectStartParams to its end. Done by
// hand rather than by PQconnectdbParams so that the connection is verbose
// while the server's answer to the login is read (see
// SqlStateOfConnectFailure); the verbosity is back at its default once
// connected. A connect_timeout bounds each wait for the server; false when
// it ran out (the caller moves on to the next host), true otherwise, the
// connection made or failed. With `stop`, the waits are cut into slices,
// and the attempt ends (true, the connection not made) once it is set.
bool Complete(pg_conn* conn, int timeout, const std::atomic<bool>* stop) {
  if (PQstatus(conn) == CONNECTION_BAD) return true;
  PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
  constexpr int kSliceMs = 100;
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  while (state == PGRES_POLLING_READING || state == PGRES_POLLING_WRITING) {
    pollfd wait{PQsocket(conn),
                static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    if (wait.fd < 0) break;
    int left = timeout > 0 ? timeout * 1000 : -1;  // ms of this wait; -1: no end
    int ready = 0;
    do {
      if (stop != nullptr && stop->load()) return true;
      const int slice = stop == nullptr ? left : (left < 0 ? kSliceMs : std::min(left, kSliceMs));
      ready = ::poll(&wait, 1, slice);
      if (ready == 0 && left > 0) left -= slice;
    } while ((ready == 0 && left != 0) || (ready < 0 && errno == EINTR));
    if (ready == 0) return false;
    state = PQconnectPoll(conn);
  }
  PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
  return true;
}

std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (std::size_t comma = text.find(','); comma != std::string::npos;
       comma = text.find(',', start)) {
    items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  items.push_back(text.substr(start));
  return items;
}

std::string JoinCommas(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) text += (i > 0 ? "," : "") + items[i];
  return text;
}

// The hosts of one connection attempt, as libpq lists them: host, hostaddr
// and port each empty, one value for all hosts, or one per host.
struct HostList {
  std::vector<std::string> host, hostaddr, port;

  static HostList Of(pg_conn* conn) {
    HostList hosts;
    PQconninfoOption* options = PQconninfo(conn);
    for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
      if (o->val == nullptr || o->val[0] == '\0') continue;
      const std::string_view key = o->keyword;
      if (key == "host") hosts.host = CommaList(o->val);
      if (key == "hostaddr") hosts.hostaddr = CommaList(o->val);
      if (key == "port") hosts.port = CommaList(o->val);
    }
    PQconninfoFree(options);
    return hosts;
  }
  std::size_t Count() const { return std::max({host.size(), hostaddr.size(), std::size_t{1}}); }
  static const std::string& At(const std::vector<std::string>& list, std::size_t i) {
    static const std::string kNone;
    return list.empty() ? kNone : list[list.size() == 1 ? 0 : i];
  }
  // The position of the host libpq is trying on `conn`.
  std::size_t Current(pg_conn* conn) const {
    const std::string name = PQhost(conn) != nullptr ? PQhost(conn) : "";
    const std::string number = PQport(conn) != nullptr ? PQport(conn) : "";
    for (std::size_t i = 0; i < Count(); ++i) {
      const bool named = At(host, i) == name || (At(host, i).empty() && At(hostaddr, i) == name);
      if (named && (At(port, i).empty() || At(port, i) == number)) return i;
    }
    return 0;
  }
  void Remove(std::size_t i) {
    for (std::vector<std::string>* list : {&host, &hostaddr, &port}) {
      if (list->size() > 1) list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
};

// Connects to the target, with `password` when given. libpq moves on to the
// next host of a list when one refuses or does not match
// target_session_attrs, but a host that lets its connect_timeout run out
// would end the whole attempt here (the wait is this file's, not libpq's):
// such a host is left out and the attempt begins again with the others, so
// a primary cut off without a word is passed over like a dead one.
pg_conn* ConnectWithPassword(const std::string& target, const std::string* password,
                             const std::atomic<bool>* stop = nullptr) {
  std::optional<HostList> hosts;  // the hosts left, once one has timed out
  std::string hostValue, hostaddrValue, portValue;
  for (;;) {
    std::vector<const char*> keywords{"dbname"};
    std::vector<const char*> values{target.c_str()};
    if (password != nullptr) {
      keywords.push_back("password");
      values.push_back(password->c_str());
    }
    if (hosts) {
      hostValue = JoinCommas(hosts->host);
      hostaddrValue = JoinCommas(hosts->hostaddr);
      portValue = JoinCommas(hosts->port);
      for (const auto& [key, value] :
           {std::pair{"host", &hostValue}, std::pair{"hostaddr", &hostaddrValue},
            std::pair{"port", &portValue}}) {
        if (value->empty()) continue;
        keywords.push_back(key);
        values.push_back(value->c_str());
      }
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    pg_conn* conn = PQconnectStartParams(keywords.data(), values.data(), 1);
    if (conn == nullptr) throw StoreError("无法分配数据库连接：内存不足。");
    if (Complete(conn, ConnectTimeout(conn), stop)) return conn;
    HostList left = HostList::Of(conn);
    if (left.Count() <= 1) return conn;  // the last host: the attempt ends in its timeout
    const std::size_t current = left.Current(conn);
    left.Remove(current);
    hosts = std::move(left);
    PQfinish(conn);
  }
}

std::uint64_t BigEndian64(const char* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

}  // namespace

PostgresError::Kind KindOfSqlState(std::string_view sqlState, bool connecting) {
  using Kind = PostgresError::Kind;
  if (sqlState == "28P01") return Kind::WrongPassword;
  if (sqlState == "28000") return Kind::LoginRefused;
  if (sqlState == "42501") return connecting ? Kind::NotOperator : Kind::PermissionDenied;
  if (sqlState == "3D000") return Kind::NoSuchDatabase;
  if (sqlState == "53300" || sqlState == "53400") return Kind::TooManyConnections;
  if (sqlState == "57P03") return Kind::ServerUnavailable;
  if (sqlState == "57P01" || sqlState == "57P02" || sqlState.starts_with("08")) {
    return Kind::ConnectionLost;
  }
  if (sqlState == "55P03") return Kind::LockTimeout;
  if (sqlState == "40001" || sqlState == "40P01") return Kind::Conflict;
  if (sqlState == "22021") return Kind::InvalidText;
  if (sqlState.starts_with("UI")) return Kind::Refused;
  if (sqlState.empty() && connecting) return Kind::Unreachable;
  return Kind::Other;
}

// libpq gives no result object for a refused connection, only its message:
// "connection to server ... failed: " (libpq's words, in the client's
// language), then the server's ErrorResponse. With PQERRORS_VERBOSE set
// before the answer is read, libpq writes that response as
// "SEVERITY:  SQLSTATE: primary text" (fe-protocol3.c, pqBuildErrorMessage3:
// the severity, two spaces, the five-character code and ": " — fixed format
// strings, not translated), so the code stands right after the first
// ":  " that is followed by five code characters and ": ". Only the
// severity and the text are in the server's language. With several hosts
// the message holds one refusal per host tried, and the last one is the one
// that ended the attempt.
std::string SqlStateOfConnectFailure(std::string_view message) {
  std::string state;
  for (std::size_t at = message.find(":  "); at != std::string_view::npos;
       at = message.find(":  ", at + 1)) {
    const std::string_view rest = message.substr(at + 3);
    if (rest.size() >= 7 && std::all_of(rest.begin(), rest.begin() + 5, IsStateChar) &&
        rest.substr(5, 2) == ": ") {
      state = std::string(rest.substr(0, 5));
    }
  }
  return state;
}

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

Connection::Connection(const std::string& target, const PasswordPrompt& askPassword)
    : target_(target) {
  RequireReadableTarget(target);
  conn_ = ConnectWithPassword(target, nullptr);
  if (PQstatus(conn_) != CONNECTION_OK && PQconnectionNeedsPassword(conn_) != 0 && askPassword) {
    if (std::optional<std::string> password = askPassword(ServerName(conn_))) {
      PQfinish(conn_);
      conn_ = ConnectWithPassword(target, &*password);
      password_ = std::move(password);
    }
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    // The failed handle goes with the message read from it.
    const std::unique_ptr<pg_conn, decltype(&PQfinish)> failed(conn_, &PQfinish);
    conn_ = nullptr;
    ConnectFailed(failed.get(), Attempt::Connect);
  }
  try {
    Prepare();
  } catch (...) {
    PQfinish(conn_);
    throw;
  }
  RefreshCancel();
}

Connection::~Connection() {
  owner_.Require("PostgreSQL");
  PQfreeCancel(cancel_);
  PQfinish(conn_);
}

void Connection::RefreshCancel() {
  const std::lock_guard<std::mutex> lock(cancelMutex_);
  PQfreeCancel(cancel_);
  cancel_ = PQgetCancel(conn_);
}

void Connection::Cancel() {
  cancelled_ = true;
  const std::lock_guard<std::mutex> lock(cancelMutex_);
  if (cancel_ == nullptr) return;
  char error[256];
  PQcancel(cancel_, error, sizeof error);  // a failed request leaves the flag to stop the rest
}

void Connection::RequireNotCancelled() const {
  if (cancelled_) {
    throw PostgresError(PostgresError::Kind::Cancelled, "", "操作已取消，本次操作没有完成。");
  }
}

std::unique_ptr<Connection> Connection::Another(const std::string& target) const {
  owner_.Require("PostgreSQL");
  const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfo(conn_),
                                                                             &PQconninfoFree);
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> replaced(nullptr, &PQconninfoFree);
  std::map<std::string, std::string> settings;
  for (const PQconninfoOption* o = options.get(); o != nullptr && o->keyword != nullptr; ++o) {
    if (o->val != nullptr && *o->val != '\0') settings[o->keyword] = o->val;
  }
  if (!target.empty()) {
    RequireReadableTarget(target);
    char* error = nullptr;
    replaced.reset(PQconninfoParse(target.c_str(), &error));
    PQfreemem(error);
    if (replaced == nullptr) settings["dbname"] = target;  // a database's name alone
  }
  for (const PQconninfoOption* o = replaced.get(); o != nullptr && o->keyword != nullptr; ++o) {
    if (o->val != nullptr && *o->val != '\0') settings[o->keyword] = o->val;
  }
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  for (const auto& [keyword, value] : settings) {
    keywords.push_back(keyword.c_str());
    values.push_back(value.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  pg_conn* conn = PQconnectdbParams(keywords.data(), values.data(), 0);
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::unique_ptr<pg_conn, decltype(&PQfinish)> failed(conn, &PQfinish);
    ConnectFailed(failed.get(), Attempt::Connect);
  }
  std::unique_ptr<Connection> another(new Connection(conn));
  another->Prepare();
  return another;
}

int Connection::Socket() const {
  owner_.Require("PostgreSQL");
  return PQstatus(conn_) == CONNECTION_OK ? PQsocket(conn_) : -1;
}

bool Connection::TakeNotifications() {
  owner_.Require("PostgreSQL");
  if (PQstatus(conn_) != CONNECTION_OK || PQconsumeInput(conn_) == 0) return true;
  bool any = false;
  while (PGnotify* notify = PQnotifies(conn_)) {
    PQfreemem(notify);
    any = true;
  }
  return any;
}

std::string Connection::Login() const {
  owner_.Require("PostgreSQL");
  return PQuser(conn_);
}

std::string Connection::Server() const {
  owner_.Require("PostgreSQL");
  return ServerName(conn_);
}

std::optional<std::string> Connection::TakeNotice() {
  owner_.Require("PostgreSQL");
  return std::exchange(notice_, std::nullopt);
}

bool Connection::Broken() {
  if (PQstatus(conn_) != CONNECTION_OK) return true;
  // Whatever the server sent while the session was idle (a notice, or the
  // message and end of a session it ended) is read now; the end of the
  // stream makes libpq mark the connection bad. A bounded number of reads:
  // an idle session gets little.
  for (int reads = 0; reads < 8; ++reads) {
    pollfd wait{PQsocket(conn_), POLLIN, 0};
    if (wait.fd < 0) return true;
    const int ready = ::poll(&wait, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (PQconsumeInput(conn_) == 0) break;
  }
  return PQstatus(conn_) != CONNECTION_OK;
}

void Connection::EnsureConnected() {
  // Outside a transaction a session found gone before its statement is
  // sent is replaced first: nothing of the request reached the server, so
  // it goes out on the new session, on whichever host the target now picks
  // (a promoted standby for target_session_attrs=read-write).
  if (inTransaction_ ? PQstatus(conn_) == CONNECTION_OK : !Broken()) return;
  if (inTransaction_) {
    // The transaction ended with the session: what it did is rolled back,
    // and a new session would run the rest of it on its own.
    throw PostgresError(PostgresError::Kind::ConnectionLost, "",
                        "与数据库服务器的连接已断开，本次操作没有完成，请稍后再试。",
                        Detail(PQerrorMessage(conn_)));
  }
  const std::string before = ServerName(conn_);
  pg_conn* fresh = ConnectWithPassword(target_, password_ ? &*password_ : nullptr, &cancelled_);
  if (PQstatus(fresh) != CONNECTION_OK) {
    // The broken session stays, to be replaced by the next statement.
    const std::unique_ptr<pg_conn, decltype(&PQfinish)> failed(fresh, &PQfinish);
    RequireNotCancelled();
    ConnectFailed(failed.get(), Attempt::Reconnect);
  }
  PQfinish(conn_);
  conn_ = fresh;
  Prepare();
  RefreshCancel();
  const std::string after = ServerName(conn_);
  notice_ = after == before
                ? "与数据库服务器“" + before + "”的连接曾断开，已自动重新连接，操作照常进行。"
                : "数据库服务器已切换：与“" + before + "”的连接已断开，已自动改连“" + after +
                      "”，操作照常进行。";
}

void Connection::Prepare() { PQsetClientEncoding(conn_, "UTF8"); }

void Connection::RollBackQuietly() {
  // A cancel meant for the transaction's statement may meet the rollback:
  // it is run again until the session is out of the transaction.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (PQstatus(conn_) != CONNECTION_OK) return;  // the server rolled it back with the session
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    PQclear(PQexec(conn_, "ROLLBACK"));
  }
}

void Connection::Fail(std::string_view what, pg_result* result) {
  std::string detail =
      Detail(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
  if (detail.empty()) detail = Detail(PQerrorMessage(conn_));
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string sqlState = state != nullptr ? state : "";
  const char* primary =
      result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const std::string primaryText = primary != nullptr ? primary : detail;
  PQclear(result);
  using Kind = PostgresError::Kind;
  if (sqlState == "57014" && cancelled_) {  // query_canceled, by Cancel
    throw PostgresError(Kind::Cancelled, sqlState, "操作已取消，本次操作没有完成。");
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    throw PostgresError(Kind::ConnectionLost, sqlState,
                        "与数据库服务器的连接已断开，本次操作没有完成，请稍后再试。", detail);
  }
  const Kind kind = KindOfSqlState(sqlState, false);
  // The store's own refusal says everything in its primary text.
  if (kind == Kind::Refused) throw PostgresError(kind, sqlState, primaryText, detail);
  std::string message = "数据库操作失败（";
  message += what;
  message += "）";
  switch (kind) {
    case Kind::PermissionDenied:
      message += "：数据库拒绝了此操作，当前登录没有这项权限，请联系管理员";
      break;
    case Kind::ConnectionLost:
      message += "：与数据库服务器的连接出错，本次操作没有完成，请稍后再试";
      break;
    case Kind::Conflict:
      message += "：与其他操作冲突，请重试";
      break;
    case Kind::LockTimeout:
      message += "：要改的数据正被其他操作占用，等待超时，本次操作没有完成，请稍后再试";
      break;
    case Kind::InvalidText:
      message += "：数据库拒绝了含有无效字符编码或空字符的值，本次操作没有完成，请修改后再试";
      break;
    default:
      message += "，本次操作没有完成，请稍后再试；如果一再出现，请联系管理员";
      break;
  }
  throw PostgresError(kind, sqlState, message + "。", detail);
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
  if (connection_.inTransaction_) throw std::logic_error("transactions do not nest");
  // Its commit returns once it is on the server's disk, even on a server
  // that lets commits return before that (synchronous_commit off); a
  // stricter setting, such as waiting for a standby, is kept. Set for the
  // transaction rather than the session, which a pooler in transaction mode
  // does not keep; the store's change functions do the same for themselves.
  connection_.Run(
      "BEGIN; SELECT set_config('synchronous_commit', 'on', true) "
      "WHERE current_setting('synchronous_commit') = 'off'");
  connection_.inTransaction_ = true;
}

Transaction::~Transaction() {
  if (!connection_.inTransaction_) return;
  connection_.RollBackQuietly();
  connection_.inTransaction_ = false;
}

void Transaction::Commit() {
  connection_.Run("COMMIT");
  connection_.inTransaction_ = false;
}

Result Connection::Exec(std::string_view sql, const std::vector<Param>& params, bool binary) {
  owner_.Require("PostgreSQL");
  RequireNotCancelled();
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
  owner_.Require("PostgreSQL");
  RequireNotCancelled();
  EnsureConnected();
  pg_result* result = PQexec(conn_, sql);
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail("执行语句", result);
  PQclear(result);
}

void Connection::Copy(const char* copySql, const std::string& data) {
  owner_.Require("PostgreSQL");
  RequireNotCancelled();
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
