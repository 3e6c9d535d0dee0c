// The suite's PostgreSQL server: who may log in over its socket, and the
// databases and roles the tests make on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/postgres/PostgresTestServer.h"

namespace postgres_test {
namespace {

// Checks the test server from outside, with plain libpq sessions. Each test makes its own
// PostgresTestServer, asks it for databases, roles and connection strings, and compares what the
// sessions report with what the object handed out. Single values come back as text through
// QueryValue, where a null field reads "NULL" and a failed query or any row count but one gives an
// empty string; catalog lookups go through Finds. The server object's lifetime matters: its
// databases and roles go when it does, so names needed afterwards are kept outside its scope.
std::string QueryValue(PGconn* connection, const char* sql) {
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection, sql), &PQclear);
  EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(connection);
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) return {};
  return PQgetisnull(result.get(), 0, 0) ? "NULL" : PQgetvalue(result.get(), 0, 0);
}

// Whether the query, given name as $1, finds a row.
bool Finds(PGconn* connection, const char* sql, const std::string& name) {
  // libpq takes an array of C strings; with one parameter the address of this pointer serves as
  // the array. It points into name, which outlives the call.
  const char* value = name.c_str();
  std::unique_ptr<PGresult, decltype(&PQclear)> result(
      PQexecParams(connection, sql, 1, nullptr, &value, nullptr, nullptr, 0), &PQclear);
  // A failed query has no rows and would read as "not found", so the failure is recorded here;
  // otherwise the checks for dropped databases could pass on a broken query.
  EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(connection);
  return PQntuples(result.get()) > 0;
}

TEST(Login, SuperuserNeedsNoPasswordOnTheSocket) {
  PostgresTestServer server;
  Connection admin = Connect(server.Conninfo("postgres"));
  ASSERT_EQ(PQstatus(admin.get()), CONNECTION_OK) << PQerrorMessage(admin.get());
  EXPECT_EQ(QueryValue(admin.get(), "SELECT current_user"), server.Superuser());
  EXPECT_EQ(QueryValue(admin.get(), "SELECT rolsuper FROM pg_roles WHERE rolname = current_user"),
            "t");
  // A Unix socket has no server address.
  EXPECT_EQ(QueryValue(admin.get(), "SELECT inet_server_addr()"), "NULL");
}

TEST(Login, OrdinaryRoleLogsInOnlyWithItsOwnPassword) {
  PostgresTestServer server;
  TestDatabase database = server.CreateDatabase();
  std::string role = server.CreateRole("operator", "s3cret 'quoted' \\ pass");
  // Only this role's password is used below, to show that one role's valid password does not open
  // another.
  server.CreateRole("other", "other-password");

  struct Case {
    const char* what;
    std::string password;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"its password", "s3cret 'quoted' \\ pass", true},
      {"a wrong password", "s3cret", false},
      {"another role's password", "other-password", false},
      {"no password", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No password file either, so an empty password stays empty.
    Connection connection =
        Connect(server.Conninfo(database.name, role, c.password) + " passfile=/dev/null");
    if (c.accepted) {
      ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
      EXPECT_EQ(QueryValue(connection.get(), "SELECT current_user"), role);
      EXPECT_EQ(QueryValue(connection.get(), "SELECT current_database()"), database.name);
      EXPECT_EQ(QueryValue(connection.get(), "SELECT inet_server_addr()"), "NULL");
    } else {
      EXPECT_EQ(PQstatus(connection.get()), CONNECTION_BAD);
      std::string reason = PQerrorMessage(connection.get());
      // Two wordings because the refusal has two sources: the server rejects a wrong password,
      // while libpq itself gives up when the server asks for one and none was given, as with the
      // empty string.
      EXPECT_TRUE(reason.find("password authentication failed for user \"" + role + "\"") !=
                      std::string::npos ||
                  reason.find("no password supplied") != std::string::npos)
          << reason;
    }
  }
}

TEST(TestDatabases, AreSeparateAndGoneWithTheServerObject) {
  // The select list is empty because Finds counts rows and reads no column.
  const char* kDatabase = "SELECT FROM pg_database WHERE datname = $1";
  const char* kRole = "SELECT FROM pg_roles WHERE rolname = $1";
  PostgresTestServer observer;
  Connection catalog = Connect(observer.Conninfo("postgres"));
  TestDatabase first, second;
  std::string role;
  Connection stillOpen;
  {
    PostgresTestServer server;
    first = server.CreateDatabase();
    second = server.CreateDatabase();
    role = server.CreateRole("operator", "pw");
    EXPECT_NE(first.name, second.name);

    server.Exec(first.name, "CREATE TABLE only_here (id int); INSERT INTO only_here VALUES (7)");
    stillOpen = Connect(first.conninfo);
    EXPECT_EQ(QueryValue(stillOpen.get(), "SELECT id FROM only_here"), "7");
    Connection inSecond = Connect(second.conninfo);
    // to_regclass gives null for an unknown name instead of an error, so a missing table reads as
    // "t".
    EXPECT_EQ(QueryValue(inSecond.get(), "SELECT to_regclass('only_here') IS NULL"), "t");

    EXPECT_TRUE(Finds(catalog.get(), kDatabase, first.name));
    EXPECT_TRUE(Finds(catalog.get(), kDatabase, second.name));
    EXPECT_TRUE(Finds(catalog.get(), kRole, role));
  }
  // Dropped although a session was still connected to the first one.
  EXPECT_FALSE(Finds(catalog.get(), kDatabase, first.name));
  EXPECT_FALSE(Finds(catalog.get(), kDatabase, second.name));
  EXPECT_FALSE(Finds(catalog.get(), kRole, role));
  // The session's database is gone, so only an error can come back; PQresultStatus reports a null
  // result as a fatal error too.
  std::unique_ptr<PGresult, decltype(&PQclear)> afterDrop(PQexec(stillOpen.get(), "SELECT 1"),
                                                          &PQclear);
  EXPECT_NE(PQresultStatus(afterDrop.get()), PGRES_TUPLES_OK);
}

TEST(TestDatabases, SqlErrorsThrowWithTheServersMessage) {
  PostgresTestServer server;
  TestDatabase database = server.CreateDatabase();
  try {
    server.Exec(database.name, "SELECT * FROM no_such_table");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("relation \"no_such_table\" does not exist"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace postgres_test
