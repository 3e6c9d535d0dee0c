/*
 * Runs private PostgreSQL servers by building bash command lines for helper scripts and turning a
 * nonzero exit into an exception. A constructor picks a directory name and has a script set up a
 * primary or a standby there; the destructor has another script stop it. In between, the control
 * methods and the connection strings all refer to that same directory, which also holds the
 * socket.
 */
#include "testing/postgres/PrivateServer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#ifndef USERIDEA_PG_SCRIPTS
#error "USERIDEA_PG_SCRIPTS names the folder of start-server.sh and its companions"
#endif

namespace testing_pg {

namespace {

// Runs one of the scripts beside this file's source with `arguments` (shell
// words already) and `redirect`, after the variable assignments `environment`.
void RunScript(std::string_view script, const std::string& arguments, std::string_view redirect,
               const std::string& environment = {}) {
  // The command is plain shell text, so callers quote each argument themselves, and `environment`
  // must end in a space: LANGUAGE='de' bash '...'.
  std::string command = environment + "bash " +
                        ShellWord(std::string(USERIDEA_PG_SCRIPTS) + "/" + std::string(script));
  command += ' ';
  command += arguments;
  command += ' ';
  command += redirect;
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Percent-encodes everything but unreserved characters, for a URI part.
std::string UriPart(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : value) {
    // Without the cast, a byte above 0x7F could be negative as a char and index outside kHex. Byte
    // 0xE5 gives 14 and 5, so "%E5".
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
        u == '.' || u == '_' || u == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[u >> 4];
      encoded += kHex[u & 15];
    }
  }
  return encoded;
}

// prefix-<process>-<random>: not created here, start-server.sh makes it,
// owned by the server's user.
std::string NewDirectory(std::string_view prefix) {
  std::random_device random;
  return "/tmp/" + std::string(prefix) + "-" + std::to_string(getpid()) + "-" +
         std::to_string(random() % 100000);
}

}  // namespace

std::string ShellWord(std::string_view text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote added
      // and the word reopened: it's becomes 'it'\''s'.
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

std::string ConninfoPair(std::string_view key, std::string_view value) {
  std::string pair(key);
  pair += "='";
  for (const char c : value) {
    // libpq reads a backslash inside the quotes as an escape, so both characters need one: a'b
    // becomes 'a\'b'.
    if (c == '\'' || c == '\\') pair += '\\';
    pair += c;
  }
  pair += '\'';
  return pair;
}

PrivateServer::PrivateServer(std::string_view prefix, int port, Log log)
    : dir_(NewDirectory(prefix)), port_(port), log_(log) {
  RunScript("start-server.sh",
            ShellWord(dir_) + " " + std::to_string(port_) + " " + ShellWord(kSuperuser),
            ">/dev/null");
}

// The standby can share the primary's port number because each socket lies in its own directory.
PrivateServer::PrivateServer(StandbyOf standby, std::string_view prefix, Log log)
    : dir_(NewDirectory(prefix)), port_(standby.primary.Port()), log_(log) {
  RunScript("start-standby.sh",
            ShellWord(standby.primary.Directory()) + " " + ShellWord(dir_) + " " +
                std::to_string(port_) + " " + ShellWord(kSuperuser) + " " + ShellWord(standby.name),
            ">/dev/null");
}

PrivateServer::~PrivateServer() {
  // An exception leaving the destructor would end the test program, so a failed stop is only
  // printed.
  try {
    const bool keep = log_ == Log::Keep;
    RunScript("stop-server.sh",
              ShellWord(dir_) + " " + ShellWord(keep ? dir_ + ".log" : "/dev/null"),
              keep ? ">&2" : ">/dev/null");
  } catch (const std::exception& error) {  // nothing left to do about it in a destructor
    std::fprintf(stderr, "stopping the PostgreSQL server in %s: %s\n", dir_.c_str(), error.what());
  }
}

void PrivateServer::Stop(std::string_view mode) {
  RunScript("pg-ctl.sh", ShellWord(dir_) + " stop " + ShellWord(mode), "");
}

void PrivateServer::Start(std::string_view language) {
  // With no language there is no assignment, and the script inherits any LANGUAGE this process
  // has.
  RunScript("pg-ctl.sh", ShellWord(dir_) + " start", "",
            language.empty() ? std::string() : "LANGUAGE=" + ShellWord(language) + " ");
}

void PrivateServer::Promote() { RunScript("pg-ctl.sh", ShellWord(dir_) + " promote", ""); }

void PrivateServer::BeginStop() { RunScript("pg-ctl.sh", ShellWord(dir_) + " begin-stop", ""); }

std::string PrivateServer::SuperuserConninfo(std::string_view database) const {
  // A host that begins with a slash makes libpq use the Unix socket in that directory.
  return ConninfoPair("host", dir_) + ' ' + ConninfoPair("port", std::to_string(port_)) + ' ' +
         ConninfoPair("user", kSuperuser) + ' ' + ConninfoPair("dbname", database);
}

std::string PrivateServer::Uri(std::string_view database, std::string_view role,
                               std::string_view password) const {
  // The host part stays empty because the socket directory contains slashes; it goes in the query,
  // where /tmp becomes %2Ftmp.
  return "postgresql://" + UriPart(role) + ":" + UriPart(password) + "@/" + UriPart(database) +
         "?host=" + UriPart(dir_) + "&port=" + std::to_string(port_);
}

}  // namespace testing_pg
