/*
 * Runs a PgBouncer for the life of one object by calling two shell scripts. The constructor writes
 * the logins to a temporary auth file, hands its path to the start script and deletes it again;
 * the destructor runs the stop script on the same directory. Conninfo builds connection strings
 * from the stored directory and port.
 */
#include "tests/postgres/PgBouncer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "testing/postgres/PrivateServer.h"

#ifndef USERIDEA_PG_SCRIPTS
#error "USERIDEA_PG_SCRIPTS names the folder of start-pgbouncer.sh"
#endif

namespace postgres_test {

using testing_pg::ShellWord;

namespace {

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string Script(std::string_view name) {
  return ShellWord(std::string(USERIDEA_PG_SCRIPTS) + "/" + std::string(name));
}

// A line of PgBouncer's auth file: both fields in double quotes, a double
// quote inside one doubled.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  // For example a"b becomes "a""b".
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

PgBouncer::PgBouncer(std::string_view serverHost, std::string_view serverPort,
                     const std::vector<Login>& logins) {
  std::random_device random;
  // The process id and a random number keep the directories of parallel runs and of several
  // objects apart.
  const std::string tag = std::to_string(getpid()) + "-" + std::to_string(random() % 100000);
  dir_ = "/tmp/useridea-pgbouncer-" + tag;
  port_ = 6432;
  const std::string userlist = "/tmp/useridea-pgbouncer-users-" + tag;
  {
    // The inner block closes the file, and so flushes it, before the script reads it.
    std::ofstream file(userlist);
    for (const auto& [role, password] : logins) {
      file << Quoted(role) << ' ' << Quoted(password) << '\n';
    }
    if (!file) throw std::runtime_error("cannot write " + userlist);
  }
  try {
    Run("bash " + Script("start-pgbouncer.sh") + " " + ShellWord(dir_) + " " +
        std::to_string(port_) + " " + ShellWord(serverHost) + " " + ShellWord(serverPort) + " " +
        ShellWord(userlist) + " >/dev/null");
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the file with the passwords is
    // removed here.
    std::remove(userlist.c_str());
    throw;
  }
  std::remove(userlist.c_str());
}

PgBouncer::~PgBouncer() {
  try {
    Run("bash " + Script("stop-pgbouncer.sh") + " " + ShellWord(dir_));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stopping PgBouncer in %s: %s\n", dir_.c_str(), error.what());
  }
}

std::string PgBouncer::Conninfo(std::string_view database, std::string_view role,
                                std::string_view password) const {
  using testing_pg::ConninfoPair;
  // libpq takes a host that starts with a slash as a socket directory.
  return ConninfoPair("host", dir_) + ' ' + ConninfoPair("port", std::to_string(port_)) + ' ' +
         ConninfoPair("user", role) + ' ' + ConninfoPair("password", password) + ' ' +
         ConninfoPair("dbname", database) + " passfile=/dev/null";
}

}  // namespace postgres_test
