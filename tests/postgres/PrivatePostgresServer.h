#pragma once

#include <memory>
#include <string>

#include "testing/postgres/PrivateServer.h"
#include "tests/postgres/PostgresTestServer.h"

namespace postgres_test {

// A PostgreSQL server of one test's own, for what the suite's shared server
// must not suffer: being stopped and started again under open sessions. Set
// up like the suite's, by the same scripts (testing/postgres/PrivateServer.h:
// a fresh cluster in a directory of its own under /tmp, Unix socket only, the
// superuser trusted, everyone else by password) and removed when the object
// goes. Admin() makes databases and roles on it as PostgresTestServer does on
// the suite's.
class PrivatePostgresServer {
 public:
  PrivatePostgresServer();  // throws std::runtime_error when it does not start
  ~PrivatePostgresServer();
  PrivatePostgresServer(const PrivatePostgresServer&) = delete;
  PrivatePostgresServer& operator=(const PrivatePostgresServer&) = delete;

  PostgresTestServer& Admin() { return *admin_; }
  // "fast" ends every session and rolls back what they had not committed;
  // "immediate" kills the server as a crash would, and the start recovers.
  void Stop(const std::string& mode);
  // Starts it again; with a gettext language ("de", "fr", ...) the server
  // writes its messages in it: the cluster's lc_messages is C.UTF-8, under
  // which gettext follows LANGUAGE in the server's environment, so no
  // locale of that language need be installed, only PostgreSQL's catalog
  // (/usr/share/locale/LANG/LC_MESSAGES/postgres-15.mo).
  void Start(const std::string& language = {});
  // A smart shutdown, not waited for: while sessions are open the server
  // refuses new ones as shutting down (57P03); Stop("fast") finishes it.
  void BeginStop();

 private:
  testing_pg::PrivateServer server_;
  std::unique_ptr<PostgresTestServer> admin_;
};

}  // namespace postgres_test
