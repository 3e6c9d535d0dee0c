// A change whose connection breaks before its answer: the session asks the
// store, under the request key the change carried, what became of it, and
// reports that. Driven through a proxy that drops the connection with the
// call (the server never gets it) or right after passing it on (the server
// runs and commits it, the answer goes nowhere), many times over: every
// outcome the session reports is the store's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "server/store/OpenStore.h"
#include "tests/postgres/DroppingProxy.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/Statements.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";
constexpr const char* kNotDone = "与数据库服务器的连接已断开，本次操作没有完成";
constexpr int kEntries = 120;

std::string ServerSocket() {
  const char* host = std::getenv("USERIDEA_TEST_PGHOST");
  const char* port = std::getenv("USERIDEA_TEST_PGPORT");
  if (host == nullptr || port == nullptr) throw std::runtime_error("run through ctest");
  return std::string(host) + "/.s.PGSQL." + port;
}

class BrokenCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = server_.CreateDatabase();
    role_ = server_.CreateRole("op_broken", kPassword);
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}};
    seed.operators = {{"8001", "甲", "01", role_}};
    seed.subscribers = {{"13800000001", "01"}};
    for (std::int64_t id = 1; id <= kEntries; ++id) {
      seed.entries.push_back({id, vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0), "13800000001",
                              "小鱼", "问", std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt});
    }
    server::InitializeStore(database_.conninfo, {})->Seed(seed);
    // The operator's burst here is the test's own: no rate.
    server_.Exec(database_.name, "DELETE FROM useridea.store_settings");
    admin_ = Connect(database_.conninfo);
  }

  PostgresTestServer server_;
  TestDatabase database_;
  std::string role_;
  Connection admin_;
};

TEST_F(BrokenCommit, EveryReportedOutcomeIsTheStores) {
  DroppingProxy proxy(ServerSocket());
  const std::string target = server_.Conninfo(database_.name, role_, kPassword) +
                             " host=127.0.0.1 port=" + std::to_string(proxy.Port()) +
                             " passfile=/dev/null sslmode=disable";
  const std::unique_ptr<server::Store> store = server::OpenStore(target);
  std::mt19937 random(20261224);
  int reportedDone = 0, reportedNotDone = 0;
  for (std::int64_t id = 1; id <= kEntries; ++id) {
    SCOPED_TRACE("entry " + std::to_string(id));
    const bool remove = id % 4 == 0;
    const auto drop = random() % 2 == 0 ? DroppingProxy::Drop::BeforeForwarding
                                        : DroppingProxy::Drop::AfterForwarding;
    proxy.Arm(remove ? "useridea.delete_entry" : "useridea.reply_to_entry", drop,
              std::chrono::microseconds(random() % 3000));
    const std::string answ = "回复" + std::to_string(id);
    bool done = false;
    std::int64_t version = 0;
    try {
      const server::ChangeOutcome outcome =
          remove ? store->Delete({id, 1, "8001"}) : store->Reply({id, 1, "8001"}, answ, "01");
      ASSERT_EQ(outcome.kind, server::ChangeOutcome::Kind::Applied);
      done = true;
      version = outcome.version;
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(kNotDone), std::string::npos) << error.what();
    }
    EXPECT_TRUE(proxy.Fired());
    (done ? reportedDone : reportedNotDone) += 1;

    // What the store holds, as the administrator reads it.
    const std::string stored = Sql(
        admin_.get(),
        "SELECT coalesce(max(u.version)::text, '-') || '/' || "
        "(SELECT count(*) FROM useridea.reply_history h WHERE h.entry_id = " +
            std::to_string(id) +
            ") || '/' || (SELECT count(*) FROM useridea.deleted_entries d "
            "WHERE d.id = " +
            std::to_string(id) + ") FROM useridea.user_idea u WHERE u.id = " + std::to_string(id));
    if (remove) {
      EXPECT_EQ(stored, done ? "-/0/1" : "1/0/0");
      if (done) {
        EXPECT_EQ(version, 1);
      }
    } else {
      EXPECT_EQ(stored, done ? "2/1/0" : "1/0/0");
      if (done) {
        EXPECT_EQ(version, 2);
      }
    }
    // The operator goes on from what they were told: a change not done is
    // sent again and applies; one done is followed by the next on its new
    // version, never refused as changed by themselves.
    if (!remove) {
      const server::ChangeOutcome next =
          done ? store->Reply({id, version, "8001"}, answ + "改", "01")
               : store->Reply({id, 1, "8001"}, answ, "01");
      EXPECT_EQ(next.kind, server::ChangeOutcome::Kind::Applied) << next.by;
    } else if (!done) {
      EXPECT_EQ(store->Delete({id, 1, "8001"}).kind, server::ChangeOutcome::Kind::Applied);
    }
  }
  // Both outcomes came up, so both paths were tried.
  EXPECT_GT(reportedDone, kEntries / 8);
  EXPECT_GT(reportedNotDone, kEntries / 8);
  std::cout << "reported done " << reportedDone << ", not done " << reportedNotDone << " of "
            << kEntries << ", each as stored\n";
}

}  // namespace
}  // namespace postgres_test
