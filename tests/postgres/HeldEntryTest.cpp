// A reply or delete that meets its entry held by another session: the
// store's functions give up the wait after their own lock timeout, which no
// setting of the caller's lifts, and say who holds the entry, an operator by
// worker number, any other session by its database role. Once the holder
// lets go, the change goes through.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/ChangeRefusal.h"
#include "server/FeedbackServer.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/Statements.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";
using Kind = server::ChangeOutcome::Kind;

// What the handlers tell the operator for an outcome; empty when applied.
std::string Told(const server::ChangeOutcome& outcome, std::int64_t id) {
  try {
    server::RequireApplied(outcome, id);
  } catch (const server::RequestError& error) {
    return error.what();
  }
  return {};
}

// Operator 8001 (the one changing entries, through the store) and 8003
// (holding them, on a connection of its own); entries 1 to 4 unanswered.
class HeldEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = server_.CreateDatabase();
    changer_ = server_.CreateRole("op_changer", kPassword);
    holder_ = server_.CreateRole("op_holder", kPassword);
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}};
    seed.operators = {{"8001", "甲", "01", changer_}, {"8003", "丙", "01", holder_}};
    seed.subscribers = {{"13800000001", "01"}};
    const vcl::TDateTime day = vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0);
    for (std::int64_t id = 1; id <= 4; ++id) {
      seed.entries.push_back({id, day, "13800000001", "小鱼", "问" + std::to_string(id),
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    }
    server::InitializeStore(database_.conninfo, {})->Seed(seed);
    // The store's functions wait 3 s for a lock before they refuse; here, as
    // a DBA may tune them, a tenth of a second, so that the cases do not
    // wait on the product's own interval.
    server_.Exec(
        database_.name,
        "DO $$ DECLARE f regprocedure; BEGIN "
        "FOR f IN SELECT p.oid FROM pg_proc p WHERE p.pronamespace = 'useridea'::regnamespace "
        "AND EXISTS (SELECT 1 FROM unnest(p.proconfig) c WHERE c LIKE 'lock_timeout=%') "
        "LOOP EXECUTE format('ALTER FUNCTION %s SET lock_timeout = %L', f, '100ms'); "
        "END LOOP; END $$");
    // The changer's own settings would let it wait for ever.
    server_.Exec(database_.name, "ALTER ROLE " + changer_ + " SET lock_timeout = 0; ALTER ROLE " +
                                     changer_ + " SET statement_timeout = 0");
    store_ = server::OpenStore(As(changer_));
  }

  std::string As(const std::string& role) const {
    return server_.Conninfo(database_.name, role, kPassword) + " passfile=/dev/null";
  }

  PostgresTestServer server_;
  TestDatabase database_;
  std::string changer_, holder_;
  std::unique_ptr<server::Store> store_;
};

TEST_F(HeldEntry, ChangeIsRefusedNamingTheHolderAndGoesThroughOnceItLetsGo) {
  struct Case {
    const char* what;
    bool byOperator;  // else by the superuser, a DBA's session
    std::vector<std::string> hold;
    std::int64_t id;
    Kind kind;
    std::string told;
  };
  const std::string dba = server_.Superuser();
  const std::vector<Case> cases = {
      {"an operator's reply not yet committed",
       true,
       {"BEGIN", "SELECT r_outcome FROM useridea.reply_to_entry(1, 1, '丙的回复', '01')"},
       1,
       Kind::Locked,
       "该留言正被工号 8003 修改，请稍后再试"},
      {"an operator's delete not yet committed",
       true,
       {"BEGIN", "SELECT r_outcome FROM useridea.delete_entry(2, 1)"},
       2,
       Kind::Locked,
       "该留言正被工号 8003 修改，请稍后再试"},
      {"a DBA's row lock",
       false,
       {"BEGIN", "SELECT id FROM useridea.user_idea WHERE id = 3 FOR UPDATE"},
       3,
       Kind::LockedBySession,
       "该留言正被其他数据库会话（角色 " + dba + "）锁定，请稍后再试"},
      {"a DBA's shared row lock",
       false,
       {"BEGIN", "SELECT id FROM useridea.user_idea WHERE id = 4 FOR SHARE"},
       4,
       Kind::LockedBySession,
       "该留言正被其他数据库会话（角色 " + dba + "）锁定，请稍后再试"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Connection holder = Connect(c.byOperator ? As(holder_) : database_.conninfo);
    ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK) << PQerrorMessage(holder.get());
    for (const std::string& sql : c.hold) Sql(holder.get(), sql);

    const server::ChangeOutcome reply = store_->Reply({c.id, 1, "8001"}, "甲的回复", "01");
    EXPECT_EQ(reply.kind, c.kind);
    EXPECT_EQ(Told(reply, c.id), c.told);
    const server::ChangeOutcome removal = store_->Delete({c.id, 1, "8001"});
    EXPECT_EQ(removal.kind, c.kind);
    EXPECT_EQ(Told(removal, c.id), c.told);

    // The holder gives up; the same reply now applies, once.
    Sql(holder.get(), "ROLLBACK");
    const server::ChangeOutcome later = store_->Reply({c.id, 1, "8001"}, "甲的回复", "01");
    EXPECT_EQ(later.kind, Kind::Applied) << Told(later, c.id);
    EXPECT_EQ(later.version, 2);
  }
  const Connection admin = Connect(database_.conninfo);
  EXPECT_EQ(Sql(admin.get(),
                "SELECT string_agg(entry_id || '/' || staffno, ',' ORDER BY seq) "
                "FROM useridea.reply_history"),
            "1/8001,2/8001,3/8001,4/8001");
}

TEST_F(HeldEntry, CallersOwnSettingsDoNotLiftTheWaitLimit) {
  const Connection holder = Connect(As(holder_));
  Sql(holder.get(), "BEGIN");
  Sql(holder.get(), "SELECT r_outcome FROM useridea.reply_to_entry(1, 1, '丙的回复', '01')");
  // An operator calling the function itself, with every timeout of its
  // session lifted.
  const Connection changer = Connect(As(changer_));
  Sql(changer.get(), "SET lock_timeout = 0");
  Sql(changer.get(), "SET statement_timeout = 0");
  EXPECT_EQ(Sql(changer.get(),
                "SELECT r_outcome || '/' || r_by FROM useridea.reply_to_entry(1, 1, '甲', '01')"),
            "locked/8003");
  // Nor can it change the functions' settings.
  const ResultPtr reset(
      PQexec(changer.get(),
             "ALTER FUNCTION useridea.reply_to_entry(bigint, bigint, text, text) RESET ALL"),
      &PQclear);
  EXPECT_STREQ(PQresultErrorField(reset.get(), PG_DIAG_SQLSTATE), "42501");
  Sql(holder.get(), "COMMIT");
  // The holder's reply came first: the changer's listed version is gone.
  EXPECT_EQ(Sql(changer.get(),
                "SELECT r_outcome || '/' || r_by FROM useridea.reply_to_entry(1, 1, '甲', '01')"),
            "replied/8003");
}

}  // namespace
}  // namespace postgres_test
