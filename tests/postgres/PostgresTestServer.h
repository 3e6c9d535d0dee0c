#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace postgres_test {

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

// Opens a connection; the caller checks PQstatus (a refused login is a
// connection in CONNECTION_BAD with the server's reason in PQerrorMessage).
Connection Connect(const std::string& conninfo);

// A database of its own for one test, on the suite's server.
struct TestDatabase {
  std::string name;
  std::string conninfo;  // as the superuser
};

// The PostgreSQL server the test fixture started for this run, found through
// USERIDEA_TEST_PGHOST (its socket directory), USERIDEA_TEST_PGPORT and
// USERIDEA_TEST_PGSUPERUSER (a superuser who logs in without a password).
//
// Test processes run in parallel on the one server, so every database and
// role made here gets a name no other process uses; they are dropped again
// when the object goes. Failures throw std::runtime_error with the server's
// message, which GoogleTest reports as the failure of the test. Use it from
// one thread; the sessions of a test may run on others.
class PostgresTestServer {
 public:
  PostgresTestServer();
  // Another server than the suite's (see PrivatePostgresServer).
  PostgresTestServer(std::string host, std::string port, std::string superuser);
  ~PostgresTestServer();
  PostgresTestServer(const PostgresTestServer&) = delete;
  PostgresTestServer& operator=(const PostgresTestServer&) = delete;

  const std::string& Superuser() const { return superuser_; }

  // Connection strings to the given database, as the superuser or as a role
  // logging in with a password.
  std::string Conninfo(std::string_view database) const;
  std::string Conninfo(std::string_view database, std::string_view role,
                       std::string_view password) const;

  // An empty database from template0 with a unique name.
  TestDatabase CreateDatabase();

  // A LOGIN role with the given password and a unique name that starts with
  // prefix; returns the name. Roles belong to the whole server, not one
  // database, hence the unique names.
  std::string CreateRole(std::string_view prefix, std::string_view password);

  // A unique role name that starts with prefix, for a role something else
  // creates (the code under test); dropped with the others when this goes.
  std::string NewRoleName(std::string_view prefix);

  // Runs SQL (one or more statements, no parameters) as the superuser in the
  // given database.
  void Exec(std::string_view database, std::string_view sql) const;

 private:
  std::string host_;
  std::string port_;
  std::string superuser_;
  std::vector<std::string> databases_;
  std::vector<std::string> roles_;
};

}  // namespace postgres_test
