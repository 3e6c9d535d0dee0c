// Claims whose workstation stopped renewing them (closed by a crash, cut
// off) count no more once they lapse, and leave the store's table of claims
// with the next claim that ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "protocol/LiveProtocol.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/Statements.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";

TEST(LapsedClaims, CountForNobodyAndGoWithTheNextClaim) {
  PostgresTestServer server;
  const TestDatabase database = server.CreateDatabase();
  const std::string crashed = server.CreateRole("op_crashed", kPassword);
  const std::string working = server.CreateRole("op_working", kPassword);
  server::SeedData seed;
  seed.regions = {{"01", "甲市"}};
  seed.operators = {{"8001", "甲", "01", crashed}, {"8002", "乙", "01", working}};
  seed.subscribers = {{"13800000001", "01"}};
  for (std::int64_t id = 1; id <= 2; ++id) {
    seed.entries.push_back({id, vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0), "13800000001",
                            "小鱼", "问", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  }
  server::InitializeStore(database.conninfo, {})->Seed(seed);
  const auto open = [&](const std::string& role) {
    return server::OpenStore(server.Conninfo(database.name, role, kPassword) +
                             " passfile=/dev/null");
  };
  const Connection admin = Connect(database.conninfo);

  // 8001's workstation claims two entries and stops renewing them.
  const std::unique_ptr<server::Store> gone = open(crashed);
  gone->ClaimEntry(1, "8001", false);
  gone->ClaimEntry(2, "8001", false);
  const std::unique_ptr<server::Store> store = open(working);
  EXPECT_EQ(store->ClaimEntry(1, "8002", true).size(), 1u);  // claimed anyway, 8001 named
  Sql(admin.get(), "UPDATE useridea.entry_claims SET renewed = renewed - interval '" +
                       std::to_string(protocol::kClaimSeconds + 1) +
                       " seconds' "
                       "WHERE staffno = '8001'");

  EXPECT_TRUE(store->ClaimEntry(2, "8002", false).empty());
  // The lapsed claims went with that claim; 8002's two are live.
  const auto rows = [&] {
    return Sql(admin.get(),
               "SELECT string_agg(id || ' ' || staffno || ' ' || ended, ',' ORDER BY id) "
               "FROM useridea.entry_claims");
  };
  EXPECT_EQ(rows(), "1 8002 false,2 8002 false");
  // An ended claim stays a moment, ended, so that the lists see it end.
  store->EndClaim(2, "8002");
  EXPECT_EQ(rows(), "1 8002 false,2 8002 true");
  EXPECT_EQ(Sql(admin.get(), "SELECT string_agg(id::text, ',') FROM useridea.live_claims"), "1");
}

}  // namespace
}  // namespace postgres_test
