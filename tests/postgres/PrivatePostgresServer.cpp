#include "tests/postgres/PrivatePostgresServer.h"

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace postgres_test {
namespace {

constexpr const char* kPort = "5432";  // names the socket only; the directory is private
constexpr const char* kSuperuser = "postgres";

// Runs one of the server scripts beside this file's source.
void RunScript(const std::string& script, const std::string& arguments,
               const std::string& environment = {}) {
  const std::string command =
      environment + std::string("bash ") + USERIDEA_TEST_PGSCRIPTS + "/" + script + " " + arguments;
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

PrivatePostgresServer::PrivatePostgresServer() {
  // Not created here: start-server.sh makes it, owned by the server's user.
  std::random_device random;
  dir_ =
      "/tmp/useridea-pg-own-" + std::to_string(getpid()) + "-" + std::to_string(random() % 100000);
  RunScript("start-server.sh", dir_ + " " + kPort + " " + kSuperuser + " >/dev/null");
  admin_ = std::make_unique<PostgresTestServer>(dir_, kPort, kSuperuser);
}

PrivatePostgresServer::~PrivatePostgresServer() {
  admin_.reset();
  try {
    RunScript("stop-server.sh", dir_ + " /dev/null >/dev/null");
  } catch (const std::exception&) {  // nothing left to do about it in a destructor
  }
}

void PrivatePostgresServer::Stop(const std::string& mode) {
  RunScript("pg-ctl.sh", dir_ + " stop " + mode);
}

void PrivatePostgresServer::Start(const std::string& language) {
  // The language is a name the test gives, such as "de"; it goes into the
  // command as it is.
  RunScript("pg-ctl.sh", dir_ + " start", language.empty() ? "" : "LANGUAGE=" + language + " ");
}

void PrivatePostgresServer::BeginStop() { RunScript("pg-ctl.sh", dir_ + " begin-stop"); }

}  // namespace postgres_test
