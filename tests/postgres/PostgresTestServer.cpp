/*
 * Makes uniquely named databases and roles on a running PostgreSQL server and drops them again at
 * the end. The public methods build a conninfo string, open a short-lived superuser connection
 * through ConnectOrThrow and send their SQL through ExecOn; UniqueName supplies the names and
 * Escaped makes them fit to stand in SQL text. Created names collect in databases_ and roles_,
 * which the destructor works through. Errors travel as exceptions up to the test, except in the
 * destructor, which turns them into a test failure.
 */
#include "tests/postgres/PostgresTestServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <utility>

#include "testing/postgres/PrivateServer.h"

namespace postgres_test {
namespace {

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as missing, so the constructor throws here instead of passing
  // an empty setting on to libpq.
  if (value == nullptr || *value == '\0')
    throw std::runtime_error(std::string(name) +
                             " is not set: run PostgreSQL tests through ctest, which starts the "
                             "server for them");
  return value;
}

using testing_pg::ConninfoPair;

// Connect returns a refused login as an ordinary object, so the status is checked here. The
// database name serves the error message alone.
Connection ConnectOrThrow(const std::string& conninfo, std::string_view database) {
  Connection connection = Connect(conninfo);
  if (PQstatus(connection.get()) != CONNECTION_OK)
    throw std::runtime_error("cannot connect to the test server's database " +
                             std::string(database) + ": " + PQerrorMessage(connection.get()));
  return connection;
}

// Several statements in one string run as one transaction unless they contain their own BEGIN or
// COMMIT, and PQexec hands back the last result. Rows are discarded.
void ExecOn(PGconn* connection, std::string_view sql) {
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection, std::string(sql).c_str()),
                                                       &PQclear);
  // PQresultStatus reports a null result as PGRES_FATAL_ERROR, so a lost connection also ends in
  // the throw below.
  ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error("SQL failed: " + std::string(PQerrorMessage(connection)) +
                             "in: " + std::string(sql));
}

// The result includes its quotes: as a literal, o'k becomes 'o''k'. The escape functions need the
// connection for its encoding and return null on failure, such as invalid multibyte text.
std::string Escaped(PGconn* connection, std::string_view text,
                    char* (*escape)(PGconn*, const char*, size_t)) {
  std::unique_ptr<char, decltype(&PQfreemem)> escaped(escape(connection, text.data(), text.size()),
                                                      &PQfreemem);
  if (!escaped) throw std::runtime_error(PQerrorMessage(connection));
  return escaped.get();
}

constexpr std::string_view kAdminDatabase = "postgres";

// prefix_<process>_<count>_<random>: the process id keeps parallel test
// processes apart, the random part a later process that reuses an id from
// databases a crashed one left behind. Names stay within PostgreSQL's 63 bytes.
std::string UniqueName(std::string_view prefix) {
  static std::mt19937 random{std::random_device{}()};
  static int created = 0;
  // The longest suffix is 42 characters (three underscores, 20 for the process id, 11 for the
  // count, 8 hex digits), so it fits with its terminator.
  std::array<char, 48> suffix{};
  std::snprintf(suffix.data(), suffix.size(), "_%ld_%d_%08x", static_cast<long>(getpid()),
                ++created, static_cast<unsigned>(random()));
  constexpr std::size_t kMaxName = 63;
  std::string_view tail(suffix.data());
  // The prefix is cut, not the tail that makes the name unique. A tail of _1234_1_0a1b2c3d takes
  // 16 bytes and leaves 47 for the prefix.
  std::string name(prefix.substr(0, kMaxName - tail.size()));
  return name.append(tail);
}

}  // namespace

Connection Connect(const std::string& conninfo) {
  Connection connection(PQconnectdb(conninfo.c_str()));
  if (!connection) throw std::runtime_error("libpq could not allocate a connection");
  return connection;
}

PostgresTestServer::PostgresTestServer()
    : host_(FromEnvironment("USERIDEA_TEST_PGHOST")),
      port_(FromEnvironment("USERIDEA_TEST_PGPORT")),
      superuser_(FromEnvironment("USERIDEA_TEST_PGSUPERUSER")) {}

PostgresTestServer::PostgresTestServer(std::string host, std::string port, std::string superuser)
    : host_(std::move(host)), port_(std::move(port)), superuser_(std::move(superuser)) {}

PostgresTestServer::~PostgresTestServer() {
  // With nothing created there is no need to connect, so the server may already be stopped.
  if (databases_.empty() && roles_.empty()) return;
  try {
    // The session is on another database because PostgreSQL cannot drop the one it is connected
    // to. FORCE ends sessions a test left open, which would otherwise block the drop.
    Connection admin = ConnectOrThrow(Conninfo(kAdminDatabase), kAdminDatabase);
    // Databases first: a role cannot go while it holds anything in one.
    for (const std::string& database : databases_)
      ExecOn(admin.get(), "DROP DATABASE IF EXISTS " +
                              Escaped(admin.get(), database, &PQescapeIdentifier) +
                              " WITH (FORCE)");
    // IF EXISTS matters for names from NewRoleName, whose role may never have been created.
    for (const std::string& role : roles_)
      ExecOn(admin.get(), "DROP ROLE IF EXISTS " + Escaped(admin.get(), role, &PQescapeIdentifier));
  } catch (const std::exception& error) {
    ADD_FAILURE() << "cleaning up the test server: " << error.what();
  }
}

std::string PostgresTestServer::Conninfo(std::string_view database) const {
  return ConninfoPair("host", host_) + ' ' + ConninfoPair("port", port_) + ' ' +
         ConninfoPair("user", superuser_) + ' ' + ConninfoPair("dbname", database);
}

std::string PostgresTestServer::Conninfo(std::string_view database, std::string_view role,
                                         std::string_view password) const {
  return ConninfoPair("host", host_) + ' ' + ConninfoPair("port", port_) + ' ' +
         ConninfoPair("user", role) + ' ' + ConninfoPair("password", password) + ' ' +
         ConninfoPair("dbname", database);
}

TestDatabase PostgresTestServer::CreateDatabase() {
  std::string name = UniqueName("test");
  Connection admin = ConnectOrThrow(Conninfo(kAdminDatabase), kAdminDatabase);
  // template0 accepts no connections, so parallel tests copying it are not refused because of a
  // session in the template.
  ExecOn(admin.get(), "CREATE DATABASE " + Escaped(admin.get(), name, &PQescapeIdentifier) +
                          " TEMPLATE template0");
  databases_.push_back(name);
  return {name, Conninfo(name)};
}

std::string PostgresTestServer::CreateRole(std::string_view prefix, std::string_view password) {
  std::string name = UniqueName(prefix);
  Connection admin = ConnectOrThrow(Conninfo(kAdminDatabase), kAdminDatabase);
  // CREATE ROLE takes no bound parameters, so name and password go into the text, one quoted as an
  // identifier, the other as a literal.
  ExecOn(admin.get(), "CREATE ROLE " + Escaped(admin.get(), name, &PQescapeIdentifier) +
                          " LOGIN PASSWORD " + Escaped(admin.get(), password, &PQescapeLiteral));
  roles_.push_back(name);
  return name;
}

std::string PostgresTestServer::NewRoleName(std::string_view prefix) {
  std::string name = UniqueName(prefix);
  // Recorded before the role exists, so it is dropped even if the test fails right after creating
  // it.
  roles_.push_back(name);
  return name;
}

void PostgresTestServer::Exec(std::string_view database, std::string_view sql) const {
  // A new session for each call: temporary tables, SET values and an unfinished transaction do not
  // reach the next one.
  Connection connection = ConnectOrThrow(Conninfo(database), database);
  ExecOn(connection.get(), sql);
}

}  // namespace postgres_test
