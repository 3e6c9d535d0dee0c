/*
 * Runs a throwaway database server through two shell scripts: the constructor starts it, the
 * destructor stops it, and the script's exit status decides success. The strings for connecting
 * are built from the same directory and port, with one quoting for the key=value form and another
 * for URIs. MakeDurable changes settings through its own superuser connections and returns once a
 * new session sees fsync on.
 */
#include "bench/centre/PrivateServer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "server/postgres/PgConnection.h"

#ifndef USERIDEA_PG_SCRIPTS
#error "USERIDEA_PG_SCRIPTS names the folder of start-server.sh and stop-server.sh"
#endif

namespace centre_bench {

namespace {

constexpr const char* kSuperuser = "postgres";

void RunScript(const std::string& command) {
  // Nonzero covers a script that failed as well as a shell that could not start.
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("command failed: " + command);
  }
}

// Quotes a value for a key=value connection string: it's becomes 'it\'s', so a quote inside can't
// end it early.
std::string Quoted(std::string_view value) {
  std::string quoted = "'";
  for (const char c : value) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// Percent-encodes everything but unreserved characters, for a URI part.
std::string UriPart(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : value) {
    // Unsigned, because a byte above 127 can be negative as char and would index outside kHex.
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
        u == '.' || u == '_' || u == '~') {
      encoded += c;
    } else {
      encoded += '%';
      // The high four bits come first: @ is 0x40 and gives %40, / gives %2F.
      encoded += kHex[u >> 4];
      encoded += kHex[u & 15];
    }
  }
  return encoded;
}

}  // namespace

PrivateServer::PrivateServer(int port)
    : dir_("/tmp/useridea-centrebench-" + std::to_string(getpid())), port_(port) {
  RunScript("bash " USERIDEA_PG_SCRIPTS "/start-server.sh " + dir_ + " " + std::to_string(port_) +
            " " + kSuperuser + " >&2");
}

PrivateServer::~PrivateServer() {
  const std::string log = dir_ + ".log";
  // A failure is only printed, since a destructor must not throw.
  if (std::system(
          ("bash " USERIDEA_PG_SCRIPTS "/stop-server.sh " + dir_ + " " + log + " >&2").c_str()) !=
      0) {
    std::fprintf(stderr, "stopping the server in %s failed\n", dir_.c_str());
  }
}

std::string PrivateServer::SuperuserConninfo(std::string_view database) const {
  return "host=" + Quoted(dir_) + " port=" + std::to_string(port_) + " user=" + kSuperuser +
         " dbname=" + Quoted(database);
}

// The socket directory goes in the host parameter, leaving the host after @ empty.
std::string PrivateServer::OperatorUri(std::string_view database, std::string_view role,
                                       std::string_view password) const {
  return "postgresql://" + UriPart(role) + ":" + UriPart(password) + "@/" + UriPart(database) +
         "?host=" + UriPart(dir_) + "&port=" + std::to_string(port_);
}

void PrivateServer::MakeDurable() {
  server::postgres::Connection admin(SuperuserConninfo("postgres"), {});
  // One statement each: ALTER SYSTEM runs outside any transaction block.
  admin.Run("ALTER SYSTEM SET fsync = on");
  admin.Run("ALTER SYSTEM SET synchronous_commit = on");
  admin.Run("ALTER SYSTEM SET full_page_writes = on");
  admin.Run("SELECT pg_reload_conf()");
  // The postmaster rereads its configuration asynchronously; new sessions
  // must start with it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Up to 100 tries 20 ms apart wait about two seconds, plus the time to connect.
    server::postgres::Connection probe(SuperuserConninfo("postgres"), {});
    if (probe.Exec("SHOW fsync").Text(0, 0) == "on") return;
    usleep(20'000);
  }
  throw std::runtime_error("the server did not take up fsync = on");
}

}  // namespace centre_bench
