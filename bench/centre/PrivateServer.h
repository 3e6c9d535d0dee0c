#pragma once

#include <string>
#include <string_view>

namespace centre_bench {

// A PostgreSQL 15 server of the benchmark's own: a fresh cluster in a
// directory under /tmp, reachable only on its Unix socket, started with the
// test suite's scripts (as the postgres system user when run as root) and
// stopped, directory and all, when the object goes.
class PrivateServer {
 public:
  explicit PrivateServer(int port);
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  const std::string& Directory() const { return dir_; }

  // key=value connection string of the superuser, trusted on the socket.
  std::string SuperuserConninfo(std::string_view database) const;
  // postgresql:// URI of a role logging in with its password, as an
  // operator's workstation would be started with.
  std::string OperatorUri(std::string_view database, std::string_view role,
                          std::string_view password) const;

  // Makes commits durable again (fsync, synchronous commit, full pages):
  // the scripts turn them off for throwaway test clusters.
  void MakeDurable();

 private:
  std::string dir_;
  int port_;
};

}  // namespace centre_bench
