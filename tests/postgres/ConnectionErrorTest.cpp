// How the PostgreSQL store tells failures apart: each refusal of a
// connection and each failed statement by the server's SQLSTATE, so the
// operator's message is the same whatever language the server speaks, and
// holds none of the server's or libpq's words, which are its detail; and a
// session lost inside a transaction is not silently replaced by a new one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/postgres/PgConnection.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/PrivatePostgresServer.h"

namespace postgres_test {
namespace {

using server::postgres::PostgresError;
using Kind = PostgresError::Kind;
using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

constexpr const char* kPassword = "operator-pw";

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::Other:
      return "Other";
    case Kind::Unreachable:
      return "Unreachable";
    case Kind::WrongPassword:
      return "WrongPassword";
    case Kind::LoginRefused:
      return "LoginRefused";
    case Kind::NotOperator:
      return "NotOperator";
    case Kind::NoSuchDatabase:
      return "NoSuchDatabase";
    case Kind::TooManyConnections:
      return "TooManyConnections";
    case Kind::ServerUnavailable:
      return "ServerUnavailable";
    case Kind::ConnectionLost:
      return "ConnectionLost";
    case Kind::PermissionDenied:
      return "PermissionDenied";
    case Kind::LockTimeout:
      return "LockTimeout";
    case Kind::Conflict:
      return "Conflict";
    case Kind::Cancelled:
      return "Cancelled";
    case Kind::InvalidText:
      return "InvalidText";
    case Kind::Refused:
      return "Refused";
  }
  return "?";
}

// What an attempt failed with.
struct Failure {
  std::string kind = "none";
  std::string state;
  std::string message;
  std::string detail;
};
Failure Attempt(const std::function<void()>& attempt) {
  try {
    attempt();
  } catch (const PostgresError& error) {
    return {Name(error.ErrorKind()), error.SqlState(), error.what(), error.Detail()};
  } catch (const std::exception& error) {
    return {"not a PostgresError", "", error.what(), ""};
  }
  return {};
}

// libpq's and the server's words, which the operator is never shown.
bool HoldsServerText(const std::string& text) {
  for (const char* word :
       {"FATAL", "ERROR", "connection to server", "socket", "failed:", "server closed"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

void Exec(PGconn* connection, const std::string& sql) {
  const ResultPtr result(PQexec(connection, sql.c_str()), &PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  ASSERT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
      << sql << ": " << PQerrorMessage(connection);
}

// A store on a server of the test's own, which it stops and starts again
// with its messages in German: operator 8001 on a role of its own, entry 1
// waiting for a reply.
class ConnectionErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = Admin().CreateDatabase();
    operator_ = Admin().CreateRole("op_err", kPassword);
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}};
    seed.operators = {{"8001", "甲", "01", operator_}};
    seed.subscribers = {{"13800000001", "01"}};
    seed.entries.push_back({1, vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0), "13800000001",
                            "小鱼", "问一", std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt});
    server::InitializeStore(database_.conninfo, {})->Seed(seed);
  }

  PostgresTestServer& Admin() { return pg_.Admin(); }
  std::string As(const std::string& role, const std::string& password = kPassword) {
    return pg_.Admin().Conninfo(database_.name, role, password) + " passfile=/dev/null";
  }

  PrivatePostgresServer pg_;
  TestDatabase database_;
  std::string operator_;
};

TEST_F(ConnectionErrors, EachRefusalIsToldByItsCodeInEnglishAndInGerman) {
  // No CONNECT right on the store's database; CONNECT but nothing in the
  // schema; in the schema's rights but not in its map of logins.
  const std::string stranger = Admin().CreateRole("op_stranger", kPassword);
  const std::string outsider = Admin().CreateRole("op_outsider", kPassword);
  Admin().Exec(database_.name, "GRANT CONNECT ON DATABASE " + database_.name + " TO " + outsider);
  const std::string former = Admin().CreateRole("op_former", kPassword);
  Admin().Exec(database_.name, "SELECT useridea.add_login('" + former + "')");
  // A role that may not log in, with its right password.
  const std::string nologin = Admin().CreateRole("op_nologin", kPassword);
  Admin().Exec("postgres", "ALTER ROLE " + nologin + " NOLOGIN");
  // A role whose one connection is taken.
  const std::string limited = Admin().CreateRole("op_limited", kPassword);
  Admin().Exec("postgres", "ALTER ROLE " + limited + " CONNECTION LIMIT 1");

  struct Case {
    const char* what;
    std::function<void()> attempt;
    Kind kind;
    std::string state;
    std::string message;  // the operator's message contains it
    std::string english;  // the detail contains it, and not the message
    std::string german;   // so, with the server in German
  };
  const auto connect = [](std::string target) {
    return [target] { server::postgres::Connection(target, {}); };
  };
  const auto open = [](std::string target) { return [target] { server::OpenStore(target); }; };
  const std::vector<Case> cases = {
      {"a wrong password", connect(As(operator_, "wrong")), Kind::WrongPassword, "28P01",
       "数据库登录失败：用户名或密码不正确。", "password authentication failed",
       "Passwort-Authentifizierung"},
      {"no password", connect(As(operator_, "")), Kind::WrongPassword, "", "用户名或密码不正确",
       "no password supplied", ""},
      {"a role that may not log in", connect(As(nologin)), Kind::LoginRefused, "28000",
       "数据库服务器不允许角色“" + nologin + "”这样登录", "not permitted to log in",
       "Berechtigung zum Einloggen"},
      {"a role that may not connect", connect(As(stranger)), Kind::NotOperator, "42501",
       "没有连接此数据库的权限，不是用户心语的操作员", "permission denied", "keine Berechtigung"},
      {"a role without the schema's rights", open(As(outsider)), Kind::NotOperator, "42501",
       "数据库角色“" + outsider + "”不是用户心语的操作员", "permission denied", ""},
      {"a role not in the map", open(As(former)), Kind::NotOperator, "", "没有对应的工号", "", ""},
      {"no such database", connect(Admin().Conninfo("no_such_database")), Kind::NoSuchDatabase,
       "3D000", "数据库或用户不存在", "does not exist", "existiert nicht"},
      {"a role at its connection limit", connect(As(limited)), Kind::TooManyConnections, "53300",
       "数据库服务器的连接数已满，暂时无法登录，请稍后再试。", "too many connections",
       "zu viele Verbindungen"},
      {"no server at the address", connect("host=/tmp/no-such-server dbname=x"), Kind::Unreachable,
       "", "无法连接数据库服务器", "No such file or directory", ""},
      // A held entry is an outcome of its own (HeldEntryTest); a held table is not.
      {"a work order while another session holds the table",
       [this] {
         const std::unique_ptr<server::Store> store = server::OpenStore(As(operator_));
         store->RecordWorkOrder({"8001", "13800000001", "问一", {"a"}, "2024-05-01 10:00:00"});
       },
       Kind::LockTimeout, "55P03", "等待超时，本次操作没有完成，请稍后再试", "lock timeout",
       "Sperre"},
  };

  for (const std::string language : {"", "de"}) {
    SCOPED_TRACE(language.empty() ? "server in English" : "server in German");
    if (!language.empty()) {
      pg_.Stop("fast");
      pg_.Start(language);
    }
    const Connection holder = Connect(Admin().Conninfo("postgres", limited, kPassword));
    ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK) << PQerrorMessage(holder.get());
    const Connection locker = Connect(database_.conninfo);
    Exec(locker.get(), "BEGIN");
    Exec(locker.get(), "LOCK TABLE useridea.work_orders IN ACCESS EXCLUSIVE MODE");

    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const Failure failure = Attempt(c.attempt);
      EXPECT_EQ(failure.kind, Name(c.kind)) << failure.message;
      EXPECT_EQ(failure.state, c.state) << failure.message;
      EXPECT_NE(failure.message.find(c.message), std::string::npos) << failure.message;
      EXPECT_FALSE(HoldsServerText(failure.message)) << failure.message;
      const std::string& words = language.empty() ? c.english : c.german;
      if (!words.empty()) {
        EXPECT_NE(failure.detail.find(words), std::string::npos) << failure.detail;
        EXPECT_EQ(failure.message.find(words), std::string::npos) << failure.message;
      }
      // The detail is the server's text, without what only the verbose
      // form of libpq's message adds.
      EXPECT_EQ(failure.detail.find("LOCATION"), std::string::npos) << failure.detail;
      if (!c.state.empty()) {
        EXPECT_EQ(failure.detail.find(c.state + ":"), std::string::npos) << failure.detail;
      }
    }

    // A server shutting down, which waits for the open sessions to end.
    Exec(locker.get(), "ROLLBACK");
    pg_.BeginStop();
    // pg_ctl returns once it signalled the server, which turns to refusing
    // new sessions a moment later.
    Failure stopping;
    for (int tries = 0; tries < 250 && stopping.kind == "none"; ++tries) {
      stopping = Attempt(connect(As(operator_)));
      if (stopping.kind == "none") std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(stopping.kind, Name(Kind::ServerUnavailable)) << stopping.message;
    EXPECT_EQ(stopping.state, "57P03") << stopping.message;
    EXPECT_NE(stopping.message.find("数据库服务器正在启动或关闭，暂时不接受连接，请稍后再试。"),
              std::string::npos)
        << stopping.message;
    EXPECT_FALSE(HoldsServerText(stopping.message)) << stopping.message;
    EXPECT_NE(stopping.detail.find(language.empty() ? "shutting down" : "fährt herunter"),
              std::string::npos)
        << stopping.detail;
    pg_.Stop("fast");
    pg_.Start(language);
  }
}

TEST(ConnectFailureMessage, CodeIsReadFromItsPlaceWhateverTheLanguage) {
  struct Case {
    const char* message;
    const char* state;
  };
  const Case cases[] = {
      // As libpq wrote them from servers in English and German (captured
      // from PostgreSQL 15 with PQERRORS_VERBOSE).
      {"connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: FATAL:  28P01: password "
       "authentication failed for user \"r1\"\nLOCATION:  auth_failed, auth.c:334\n",
       "28P01"},
      {"connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: FATAL:  42501: keine "
       "Berechtigung für Datenbank »d1«\nDETAIL:  Benutzer hat das CONNECT-Privileg nicht.\n"
       "LOCATION:  CheckMyDatabase, postinit.c:363\n",
       "42501"},
      // Several hosts: the last refusal ended the attempt.
      {"connection to server at \"a\" failed: FATAL:  57P03: the database system is starting up\n"
       "connection to server at \"b\" failed: FATAL:  53300: too many connections for role \"r\"\n",
       "53300"},
      // libpq's own failures carry no code.
      {"connection to server on socket \"/tmp/none/.s.PGSQL.5432\" failed: No such file or "
       "directory\n\tIs the server running locally and accepting connections on that socket?\n",
       ""},
      {"connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: fe_sendauth: no password "
       "supplied\n",
       ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(server::postgres::SqlStateOfConnectFailure(c.message), c.state);
  }
}

// A plain table on the suite's server, and a connection to it as the
// superuser through the store's Connection.
class LostTransaction : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = server_.CreateDatabase();
    server_.Exec(database_.name, "CREATE TABLE notes (n int)");
    connection_ = std::make_unique<server::postgres::Connection>(database_.conninfo,
                                                                 server::PasswordPrompt{});
  }
  std::string Backend() { return connection_->Exec("SELECT pg_backend_pid()").Text(0, 0); }
  void Terminate(const std::string& backend) {
    server_.Exec(database_.name, "SELECT pg_terminate_backend(" + backend + ", 5000)");
  }
  std::string Notes() {
    return connection_->Exec("SELECT coalesce(string_agg(n::text, ',' ORDER BY n), '') FROM notes")
        .Text(0, 0);
  }

  PostgresTestServer server_;
  TestDatabase database_;
  std::unique_ptr<server::postgres::Connection> connection_;
};

TEST_F(LostTransaction, StatementsAfterTheLossFailAndNothingReachesTheDatabase) {
  const std::string first = Backend();
  const Failure inside = Attempt([&] {
    server::postgres::Transaction transaction(*connection_);
    connection_->Exec("INSERT INTO notes VALUES (1)");
    Terminate(first);
    // Each further statement of the transaction fails as lost: none may
    // run alone on a new session.
    for (int n = 2; n <= 3; ++n) {
      const Failure statement =
          Attempt([&] { connection_->Exec("INSERT INTO notes VALUES ($1)", {std::to_string(n)}); });
      EXPECT_EQ(statement.kind, Name(Kind::ConnectionLost)) << statement.message;
      EXPECT_NE(statement.message.find("与数据库服务器的连接已断开，本次操作没有完成"),
                std::string::npos)
          << statement.message;
      EXPECT_FALSE(HoldsServerText(statement.message)) << statement.message;
      EXPECT_FALSE(statement.detail.empty());
    }
    transaction.Commit();
  });
  EXPECT_EQ(inside.kind, Name(Kind::ConnectionLost)) << inside.message;

  // After the guard, the next statement connects again.
  EXPECT_EQ(Notes(), "");
  EXPECT_NE(Backend(), first);
  EXPECT_FALSE(connection_->InTransaction());

  // Outside a transaction a session that ended while idle is found out
  // before the next statement goes out: that statement runs on a new
  // session, and the operator is told once.
  const std::string second = Backend();
  EXPECT_TRUE(connection_->TakeNotice());  // of the reconnection above
  Terminate(second);
  EXPECT_EQ(Attempt([&] { connection_->Exec("INSERT INTO notes VALUES (4)"); }).kind, "none");
  EXPECT_NE(Backend(), second);
  const std::optional<std::string> notice = connection_->TakeNotice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("已自动重新连接"), std::string::npos) << *notice;
  EXPECT_EQ(connection_->TakeNotice(), std::nullopt);
  connection_->Exec("INSERT INTO notes VALUES (5)");
  {
    server::postgres::Transaction transaction(*connection_);
    connection_->Exec("INSERT INTO notes VALUES (6)");
    transaction.Commit();
  }
  {
    server::postgres::Transaction rolledBack(*connection_);
    connection_->Exec("INSERT INTO notes VALUES (7)");
  }
  EXPECT_EQ(Notes(), "4,5,6");
}

TEST_F(LostTransaction, DeadlockIsAConflictToTryAgain) {
  server_.Exec(database_.name, "INSERT INTO notes VALUES (1), (2)");
  // This session finds the deadlock: it waits first and checks soonest.
  connection_->Run("SET deadlock_timeout = '50ms'");
  // The other session, on a thread of its own, holds row 2 and, once this
  // session waits for it, closes the circle.
  std::latch holding(1);
  ExecStatusType closed = PGRES_FATAL_ERROR;
  std::string closingError;
  std::thread other([&] {
    const Connection connection = Connect(database_.conninfo);
    Exec(connection.get(), "BEGIN");
    Exec(connection.get(), "UPDATE notes SET n = 20 WHERE n = 2");
    holding.count_down();
    const std::string waits =
        "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
        "wait_event_type = 'Lock'";
    for (int i = 0; i < 250; ++i) {
      const ResultPtr count(PQexec(connection.get(), waits.c_str()), &PQclear);
      if (std::string(PQgetvalue(count.get(), 0, 0)) == "1") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const ResultPtr closing(PQexec(connection.get(), "UPDATE notes SET n = 11 WHERE n = 1"),
                            &PQclear);
    closed = PQresultStatus(closing.get());
    closingError = PQerrorMessage(connection.get());
    Exec(connection.get(), "COMMIT");
  });
  holding.wait();
  const Failure failure = Attempt([&] {
    server::postgres::Transaction transaction(*connection_);
    connection_->Exec("UPDATE notes SET n = 10 WHERE n = 1");
    connection_->Exec("UPDATE notes SET n = 21 WHERE n = 2");  // waits for the other
    transaction.Commit();
  });
  other.join();
  EXPECT_EQ(closed, PGRES_COMMAND_OK) << closingError;
  EXPECT_EQ(failure.kind, Name(Kind::Conflict)) << failure.message;
  EXPECT_EQ(failure.state, "40P01") << failure.message;
  EXPECT_NE(failure.message.find("与其他操作冲突，请重试"), std::string::npos) << failure.message;
  EXPECT_EQ(Notes(), "11,20");
}

}  // namespace
}  // namespace postgres_test
