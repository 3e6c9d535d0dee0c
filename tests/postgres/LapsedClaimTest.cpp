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

TEST(LapsedClaims, CountForNobodyAndGoWithTheNextClaimThatEnds) {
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
  const auto claims = [&] {
    return Sql(admin.get(), "SELECT count(*) FROM useridea.entry_claims");
  };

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
  EXPECT_EQ(claims(), "4");
  store->EndClaim(2, "8002");
  // 8002's claim on entry 1 is live and stays; the lapsed ones are gone.
  EXPECT_EQ(
      Sql(admin.get(), "SELECT string_agg(id || ' ' || staffno, ',') FROM useridea.entry_claims"),
      "1 8002");
}

}  // namespace
}  // namespace postgres_test
