#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postgres_test {

// A PgBouncer of one test's own in front of a PostgreSQL server, in
// transaction pooling, as a centre runs it past a few hundred operators:
// started by testing/postgres/start-pgbouncer.sh (a directory of its own
// under /tmp, Unix socket only, run as the server's user; at most three server
// connections per database and role, handed out in turn), stopped and
// removed when the object goes. Clients log in with the passwords given
// here, which PgBouncer logs in to the server with too. Failures throw
// std::runtime_error.
class PgBouncer {
 public:
  using Login = std::pair<std::string, std::string>;  // role, password
  PgBouncer(std::string_view serverHost, std::string_view serverPort,
            const std::vector<Login>& logins);
  ~PgBouncer();
  PgBouncer(const PgBouncer&) = delete;
  PgBouncer& operator=(const PgBouncer&) = delete;

  // A libpq connection string to `database` through PgBouncer.
  std::string Conninfo(std::string_view database, std::string_view role,
                       std::string_view password) const;

 private:
  std::string dir_;
  int port_;
};

}  // namespace postgres_test
