// The live desk against its own operators: an operator's login used by
// hand (as psql sends its statements) to hold rows in a transaction left
// open, to claim every entry or entries that are not there, or to change
// faster than the store's rate from many sessions at once. Colleagues' replies
// and claims go through as they would without it, and the store's limits
// hold exactly.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "protocol/LiveProtocol.h"
#include "protocol/ReplyTemplates.h"
#include "server/postgres/SchemaSettings.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/Statements.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";
constexpr const char* kSecondChange = "UIB01";
constexpr const char* kTooFast = "UIR01";
constexpr const char* kTooManyClaims = "UIC01";
constexpr const char* kValueRefused = "UIV01";
constexpr int kEntries = 60;

// Operators 8001 (the one who tries) and 8002 (a colleague), each on a role
// of their own, and kEntries entries nobody replied to.
class LiveDeskGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = server_.CreateDatabase();
    tries_ = server_.CreateRole("op_tries", kPassword);
    colleague_ = server_.CreateRole("op_colleague", kPassword);
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}};
    seed.operators = {{"8001", "甲", "01", tries_}, {"8002", "乙", "01", colleague_}};
    seed.subscribers = {{"13800000001", "01"}};
    const vcl::TDateTime day = vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0);
    for (std::int64_t id = 1; id <= kEntries; ++id) {
      seed.entries.push_back({id, day, "13800000001", "小鱼", "问" + std::to_string(id),
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    }
    server::InitializeStore(database_.conninfo, {})->Seed(seed);
    admin_ = Connect(database_.conninfo);
  }

  Connection Login(const std::string& role) {
    Connection connection =
        Connect(server_.Conninfo(database_.name, role, kPassword) + " passfile=/dev/null");
    EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    // Had a statement waited for a lock in vain, it would have been refused
    // after the functions' lock wait; this bounds one that waits for
    // anything else.
    Sql(connection.get(), "SET statement_timeout = '20s'");
    return connection;
  }

  // The SQLSTATE `sql` failed with on `connection`, empty when it succeeded.
  static std::string Failure(PGconn* connection, const std::string& sql) {
    const ResultPtr result = Query(connection, sql);
    return Succeeded(result.get()) ? "" : ErrorField(result.get(), PG_DIAG_SQLSTATE);
  }

  std::string AsAdmin(const std::string& sql) { return Sql(admin_.get(), sql); }

  PostgresTestServer server_;
  TestDatabase database_;
  std::string tries_;
  std::string colleague_;
  Connection admin_;
};

// Held open: a transaction that ended a claim (whose end once numbered the
// entry, in the row every reply's trigger writes), and one that claimed an
// entry and announced it (which once held the pace of the announcements).
// The colleague's reply, claim and announcement meet none of it, and the
// pace still holds back the next notification.
TEST_F(LiveDeskGuard, TransactionLeftOpenHoldsNothingColleaguesNeed) {
  const Connection tries = Login(tries_);
  const Connection held = Login(tries_);
  const Connection colleague = Login(colleague_);
  const Connection listener = Connect(database_.conninfo);
  Sql(tries.get(), "SELECT count(*) FROM useridea.claim_entry(1, true)");
  Sql(held.get(), "BEGIN");
  Sql(held.get(), "SELECT useridea.end_claim(1)");
  Sql(held.get(), "SELECT pg_sleep(0.1)");
  EXPECT_EQ(Sql(colleague.get(), "SELECT r_outcome FROM useridea.reply_to_entry(1, 1, '好', '01')"),
            "applied");
  Sql(held.get(), "ROLLBACK");

  Sql(listener.get(), "LISTEN useridea_changes");
  AsAdmin("SELECT setval('useridea.announced_at', 0, false)");
  Sql(held.get(), "BEGIN");
  Sql(held.get(), "SELECT count(*) FROM useridea.claim_entry(2, true)");
  // The pace it moved is everyone's at once, though its transaction is open.
  EXPECT_EQ(AsAdmin("SELECT is_called AND to_timestamp(last_value / 1000.0) > "
                    "clock_timestamp() - interval '10 s' FROM useridea.announced_at"),
            "t");
  EXPECT_EQ(Failure(colleague.get(), "SELECT count(*) FROM useridea.claim_entry(3, false)"), "");
  EXPECT_EQ(Sql(colleague.get(), "SELECT r_outcome FROM useridea.reply_to_entry(3, 1, '好', '01')"),
            "applied");
  // Past the pace, the colleague's announcement wakes the listener.
  std::this_thread::sleep_for(std::chrono::milliseconds(protocol::kAnnouncePaceMs + 100));
  EXPECT_EQ(Failure(colleague.get(), "SELECT useridea.announce_change()"), "");
  pollfd socket{PQsocket(listener.get()), POLLIN, 0};
  ASSERT_EQ(poll(&socket, 1, 5000), 1);
  PQconsumeInput(listener.get());
  PGnotify* notify = PQnotifies(listener.get());
  ASSERT_NE(notify, nullptr);
  PQfreemem(notify);
  Sql(held.get(), "ROLLBACK");
}

// One statement over every entry, a claim and a change in one transaction,
// entries that are not there, more claims at once than one operator holds
// and faster than the store's rate: each refused or left unclaimed, and
// what every list's question reads stays a few rows.
TEST_F(LiveDeskGuard, ClaimsHaveLimitsTheDatabaseEnforces) {
  const Connection tries = Login(tries_);
  const Connection second = Login(tries_);
  EXPECT_EQ(Failure(tries.get(),
                    "SELECT count(*) FROM useridea.user_idea u, "
                    "LATERAL useridea.claim_entry(u.id, true)"),
            kSecondChange);
  EXPECT_EQ(Failure(tries.get(),
                    "BEGIN; SELECT count(*) FROM useridea.claim_entry(1, true); "
                    "SELECT r_outcome FROM useridea.reply_to_entry(2, 1, '好', '01')"),
            kSecondChange);
  Sql(tries.get(), "ROLLBACK");
  EXPECT_EQ(AsAdmin("SELECT count(*) FROM useridea.entry_claims"), "0");

  // Entries that are not there, never or no more, are not claimed.
  Sql(tries.get(), "SELECT r_outcome FROM useridea.delete_entry(5, 1)");
  for (const char* id : {"5", "100000", "-1"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Failure(tries.get(),
                      std::string("SELECT count(*) FROM useridea.claim_entry(") + id + ", true)"),
              "");
  }
  EXPECT_EQ(AsAdmin("SELECT count(*) FROM useridea.entry_claims"), "0");

  // At most kMaxOpenClaims at a time over the operator's sessions; a
  // renewal is no new claim, and an ended claim makes room.
  const int most = server::postgres::kMaxOpenClaims;
  for (int id = 1; id <= most; ++id) {
    PGconn* session = id % 2 == 0 ? second.get() : tries.get();
    EXPECT_EQ(Failure(session, "SELECT count(*) FROM useridea.claim_entry(" + std::to_string(id) +
                                   ", true)"),
              "");
  }
  const std::string next =
      "SELECT count(*) FROM useridea.claim_entry(" + std::to_string(most + 1) + ", true)";
  EXPECT_EQ(Failure(second.get(), next), kTooManyClaims);
  EXPECT_EQ(Failure(tries.get(), "SELECT count(*) FROM useridea.claim_entry(1, true)"), "");
  Sql(tries.get(), "SELECT useridea.end_claim(1)");
  EXPECT_EQ(Failure(second.get(), next), "");
  EXPECT_EQ(AsAdmin("SELECT count(*) FROM useridea.live_claims WHERE staffno = '8001'"),
            std::to_string(most));

  // A renewal from another session of the same operator is a claim of its
  // own: the session that made a claim alone keeps it alive.
  const std::string renewed =
      "SELECT renewed FROM useridea.entry_claims WHERE id = 2 AND session_pid = " +
      Sql(second.get(), "SELECT pg_backend_pid()");
  const std::string before = AsAdmin(renewed);
  Sql(tries.get(), "SELECT useridea.end_claim(3)");
  EXPECT_EQ(Failure(tries.get(), "SELECT count(*) FROM useridea.claim_entry(2, true)"), "");
  EXPECT_EQ(AsAdmin(renewed), before);
  EXPECT_EQ(AsAdmin("SELECT count(*) FROM useridea.entry_claims WHERE id = 2 AND NOT ended"), "2");

  // Claims past the minute's limit are refused, from any session.
  AsAdmin("UPDATE useridea.store_settings SET value = 0 WHERE name = 'claims_per_minute'");
  EXPECT_EQ(Failure(second.get(), "SELECT count(*) FROM useridea.claim_entry(2, true)"), kTooFast);
  EXPECT_EQ(Failure(tries.get(), "SELECT useridea.end_claim(2)"), kTooFast);

  // What a list's question reads is the few claims there are, whatever
  // was tried.
  EXPECT_LE(std::stoi(Sql(tries.get(),
                          "SELECT count(*) FROM useridea.entry_news(0, '2024-01-01', "
                          "'2025-01-01', NULL, NULL) WHERE r_claim_staffno IS NOT NULL")),
            most + 1);
}

// Five sessions of one login change at once: the store counts every one of
// them, so exactly the minute's limit is applied.
TEST_F(LiveDeskGuard, RateCountsEverySessionOfALoginExactly) {
  constexpr int kLimit = 12;
  constexpr int kSessions = 5;
  constexpr int kTries = kEntries / kSessions;
  AsAdmin("UPDATE useridea.store_settings SET value = " + std::to_string(kLimit) +
          " WHERE name = 'changes_per_minute'");
  std::vector<Connection> sessions;
  for (int i = 0; i < kSessions; ++i) sessions.push_back(Login(tries_));
  std::atomic<int> applied{0};
  std::atomic<int> refused{0};
  std::atomic<int> other{0};
  std::barrier start(kSessions);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSessions; ++i) {
    threads.emplace_back([&, i] {
      PGconn* session = sessions[static_cast<std::size_t>(i)].get();
      start.arrive_and_wait();
      for (int n = 0; n < kTries; ++n) {
        const std::string id = std::to_string(i * kTries + n + 1);
        const ResultPtr result = Query(
            session, "SELECT r_outcome FROM useridea.reply_to_entry(" + id + ", 1, '好', '01')");
        if (Succeeded(result.get()) && std::string(PQgetvalue(result.get(), 0, 0)) == "applied") {
          ++applied;
        } else if (ErrorField(result.get(), PG_DIAG_SQLSTATE) == kTooFast) {
          ++refused;
        } else {
          ++other;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(applied.load(), kLimit);
  EXPECT_EQ(refused.load(), kSessions * kTries - kLimit);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(AsAdmin("SELECT count(*) FROM useridea.user_idea WHERE answ IS NOT NULL"),
            std::to_string(kLimit));
}

// Own templates: under a reply's value rules and a count, refused when
// saved, one per statement.
TEST_F(LiveDeskGuard, OwnTemplatesHaveTheRulesOfAReplyAndACount) {
  const Connection tries = Login(tries_);
  AsAdmin("UPDATE useridea.store_settings SET value = 1000 WHERE name = 'changes_per_minute'");
  const std::string save = "SELECT useridea.add_own_template";
  const struct {
    const char* what;
    std::string sql;
  } refused[] = {
      {"a title holding ~", save + "('致~歉', '敬请谅解')"},
      {"a text holding ~", save + "('致歉', '敬请~谅解')"},
      {"a text longer than a reply", save + "('致歉', repeat('谅', 501))"},
      {"many in one statement", save + "('致歉' || g, '敬请谅解') FROM generate_series(1, 2) g"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(Failure(tries.get(), c.sql), "");
  }
  EXPECT_EQ(Failure(tries.get(), refused[0].sql), kValueRefused);
  EXPECT_EQ(Failure(tries.get(), refused[3].sql), kSecondChange);
  const auto most = static_cast<int>(protocol::kMaxOwnTemplates);
  for (int i = 1; i <= most; ++i) {
    ASSERT_EQ(Failure(tries.get(), save + "('致歉" + std::to_string(i) + "', '敬请谅解')"), "");
  }
  const std::string one_more = save + "('再一条', '敬请谅解')";
  EXPECT_EQ(Failure(tries.get(), one_more), kValueRefused);
  EXPECT_EQ(AsAdmin("SELECT count(*) FROM useridea.reply_templates WHERE staffno = '8001'"),
            std::to_string(most));
  Sql(tries.get(),
      "SELECT useridea.remove_own_template(max(r_id)) FROM "
      "useridea.my_reply_templates() WHERE r_owner = '8001'");
  EXPECT_EQ(Failure(tries.get(), one_more), "");
}

}  // namespace
}  // namespace postgres_test
