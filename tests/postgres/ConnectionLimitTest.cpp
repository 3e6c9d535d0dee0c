// An operator's role holds a limited number of connections at once: set by
// --add-operator (5 unless said otherwise), refused past it with the
// message of a full server, and open again once one of them ends.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/postgres/PostgresStore.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";

std::string RefusalOfOpen(const std::string& target) {
  try {
    server::OpenStore(target);
  } catch (const server::postgres::PostgresError& error) {
    EXPECT_EQ(error.ErrorKind(), server::postgres::PostgresError::Kind::TooManyConnections);
    EXPECT_EQ(error.SqlState(), "53300");
    return error.what();
  } catch (const std::exception& error) {
    return std::string("not a PostgresError: ") + error.what();
  }
  return {};
}

TEST(ConnectionLimit, OperatorsRoleIsRefusedPastItsLimit) {
  PostgresTestServer server;
  const TestDatabase database = server.CreateDatabase();
  const std::string usual = server.CreateRole("op_usual", kPassword);
  const std::string narrow = server.CreateRole("op_narrow", kPassword);
  // A role that --add-operator creates itself gets the limit too.
  const std::string created = server.NewRoleName("op_created");
  {
    const std::unique_ptr<server::PostgresAdministration> admin =
        server::PostgresAdministration::Initialize(database.conninfo, {});
    admin->AddOperator({"8001", "甲", "", usual});
    admin->AddOperator({"8002", "乙", "", narrow}, 2);
    admin->AddOperator({"8003", "丙", "", created});
  }
  const Connection admin = Connect(database.conninfo);
  const std::unique_ptr<PGresult, decltype(&PQclear)> limits(
      PQexec(admin.get(),
             ("SELECT string_agg(rolconnlimit::text, ',' ORDER BY rolname = '" + usual +
              "' DESC, rolname = '" + narrow + "' DESC) FROM pg_roles WHERE rolname IN ('" + usual +
              "', '" + narrow + "', '" + created + "')")
                 .c_str()),
      &PQclear);
  ASSERT_EQ(PQresultStatus(limits.get()), PGRES_TUPLES_OK) << PQerrorMessage(admin.get());
  EXPECT_STREQ(PQgetvalue(limits.get(), 0, 0), "5,2,5");

  struct Case {
    std::string role;
    std::size_t limit;
  };
  for (const Case& c : {Case{usual, 5}, Case{narrow, 2}}) {
    SCOPED_TRACE(c.role);
    const std::string target =
        server.Conninfo(database.name, c.role, kPassword) + " passfile=/dev/null";
    std::vector<std::unique_ptr<server::Store>> open;
    for (std::size_t i = 0; i < c.limit; ++i) {
      ASSERT_NO_THROW(open.push_back(server::OpenStore(target))) << "connection " << i + 1;
    }
    const std::string refusal = RefusalOfOpen(target);
    EXPECT_NE(refusal.find("数据库服务器的连接数已满，暂时无法登录，请稍后再试。"),
              std::string::npos)
        << refusal;
    // A connection that ends frees its place as soon as its server process
    // is gone, a moment after the client closed it.
    open.pop_back();
    bool reopened = false;
    for (int tries = 0; tries < 200 && !reopened; ++tries) {
      try {
        open.push_back(server::OpenStore(target));
        reopened = true;
      } catch (const server::StoreError&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    EXPECT_TRUE(reopened);
  }
}

}  // namespace
}  // namespace postgres_test
