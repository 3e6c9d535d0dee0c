#include "tests/postgres/PrivatePostgresServer.h"

namespace postgres_test {

PrivatePostgresServer::PrivatePostgresServer()
    : server_("useridea-pg-own"),
      admin_(std::make_unique<PostgresTestServer>(server_.Directory(),
                                                  std::to_string(server_.Port()),
                                                  std::string(testing_pg::kSuperuser))) {}

// Members go in reverse order: the admin drops its databases and roles
// before the server stops.
PrivatePostgresServer::~PrivatePostgresServer() = default;

void PrivatePostgresServer::Stop(const std::string& mode) { server_.Stop(mode); }

void PrivatePostgresServer::Start(const std::string& language) { server_.Start(language); }

void PrivatePostgresServer::BeginStop() { server_.BeginStop(); }

}  // namespace postgres_test
