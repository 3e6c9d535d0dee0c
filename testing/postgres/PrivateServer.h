#pragma once

#include <string>
#include <string_view>

namespace testing_pg {

// The superuser of every server these scripts set up, trusted on the socket.
inline constexpr std::string_view kSuperuser = "postgres";

// The text as one shell word, in single quotes.
std::string ShellWord(std::string_view text);

// key='value' for a libpq connection string, the value quoted.
std::string ConninfoPair(std::string_view key, std::string_view value);

// A PostgreSQL server of its own: a fresh cluster in a new directory under
// /tmp (its name starts with `prefix`), reachable only on its Unix socket,
// the superuser trusted and every other role by password. start-server.sh
// sets it up with the settings of the suite's shared server; when run as
// root, the server runs as the postgres system user. It is stopped and its
// directory removed when the object goes. Failures throw std::runtime_error.
class PrivateServer {
 public:
  // What becomes of the server's log when it stops: gone with the directory,
  // or kept beside it as Directory() + ".log" (and said so on stderr).
  enum class Log { Discard, Keep };
  // `port` only names the socket.
  explicit PrivateServer(std::string_view prefix, int port = 5432, Log log = Log::Discard);
  // A streaming standby of `primary` (start-standby.sh), made from its base
  // backup, on a socket of its own with the same port number, which the
  // primary names in synchronous_standby_names as `name`: a commit the
  // primary reports done (synchronous_commit on) is on this server too.
  struct StandbyOf {
    const PrivateServer& primary;
    std::string_view name = "standby1";
  };
  PrivateServer(StandbyOf standby, std::string_view prefix, Log log = Log::Discard);
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  const std::string& Directory() const { return dir_; }  // also the socket's directory
  int Port() const { return port_; }

  // "fast" ends every session and rolls back what they had not committed;
  // "immediate" kills the server as a crash would, and Start recovers.
  void Stop(std::string_view mode);
  // Starts the stopped server again on the cluster it had; with a gettext
  // language ("de", "fr", ...) the server writes its messages in it (the
  // cluster's lc_messages is C.UTF-8, under which gettext follows LANGUAGE in
  // the server's environment: only PostgreSQL's catalog of that language
  // need be installed, no locale).
  void Start(std::string_view language = {});
  // A smart shutdown, not waited for: while sessions are open the server
  // refuses new ones as shutting down; Stop("fast") finishes it.
  void BeginStop();
  // Ends a standby's recovery: it takes changes once this returns.
  void Promote();

  // The superuser's key=value connection string, and a role's with its
  // password as a postgresql:// URI, as an operator's workstation is started
  // with.
  std::string SuperuserConninfo(std::string_view database) const;
  std::string Uri(std::string_view database, std::string_view role,
                  std::string_view password) const;

 private:
  std::string dir_;
  int port_;
  Log log_;
};

}  // namespace testing_pg
