// The store against its own operator going around the workstation: direct
// statements on the operator's login (as psql sends them) that break a
// limit of the feedback server, change many entries at once or in a burst,
// or use a right PUBLIC holds by default, are refused by the database with
// the server's Chinese message, and change nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "server/FeedbackServer.h"
#include "server/ValueLimits.h"
#include "server/postgres/PgConnection.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/Statements.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";
constexpr const char* kValueRefused = "UIV01";
constexpr const char* kSecondChange = "UIB01";
constexpr const char* kTooFast = "UIR01";
constexpr const char* kKeyUsed = "UIK01";
constexpr const char* kInvalidText = "22021";
constexpr const char* kInsufficientPrivilege = "42501";
constexpr const char* kSecondChangeMessage =
    "一次只能修改一条留言：同一事务中的第二次修改被拒绝，本事务中的修改都没有生效，请逐条修改";

// The feedback server's refusal of a value, as the handlers give it.
std::string ServerRefusal(std::string_view what, const std::string& value, std::size_t maxChars) {
  try {
    server::RequireText(what, value, maxChars);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<accepted by the server>";
}

std::string Repeat(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// Operator 8001 (under test, on role self_) and 8002, three entries of
// region 01, none replied.
class StoreGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = server_.CreateDatabase();
    self_ = server_.CreateRole("op_guard", kPassword);
    other_ = server_.CreateRole("op_guard_other", kPassword);
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}, {"02", "乙市"}};
    seed.operators = {{"8001", "甲", "01", self_}, {"8002", "乙", "02", other_}};
    seed.subscribers = {{"13800000001", "01"}};
    const vcl::TDateTime day = vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0);
    for (std::int64_t id = 1; id <= 3; ++id) {
      seed.entries.push_back({id, day, "13800000001", "小鱼", "问" + std::to_string(id),
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    }
    server::InitializeStore(database_.conninfo, {})->Seed(seed);
    self_connection_ = Login(self_);
  }

  std::string Target(const std::string& role) const {
    return server_.Conninfo(database_.name, role, kPassword) + " passfile=/dev/null";
  }

  Connection Login(const std::string& role) {
    Connection connection = Connect(Target(role));
    EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    return connection;
  }

  std::string AsSuperuser(const std::string& sql) {
    const Connection admin = Connect(database_.conninfo);
    return Sql(admin.get(), sql);
  }

  // Every row of every table of the store and the large objects, as one text.
  std::string Contents() {
    std::string contents;
    for (const char* table :
         {"regions", "operators", "operator_logins", "subscribers", "user_idea", "reply_history",
          "deleted_entries", "work_orders", "change_requests", "store_settings"}) {
      contents += table;
      contents += ": " +
                  AsSuperuser(std::string("SELECT coalesce(string_agg(t::text, ';' ORDER BY "
                                          "t::text), '') FROM useridea.") +
                              table + " t") +
                  "\n";
    }
    return contents + "large objects: " +
           AsSuperuser("SELECT count(*) FROM pg_catalog.pg_largeobject_metadata");
  }

  PostgresTestServer server_;
  TestDatabase database_;
  std::string self_, other_;
  Connection self_connection_;
};

TEST_F(StoreGuard, DirectStatementsPastTheServersLimitsAreRefusedWithItsMessages) {
  struct Case {
    std::string sql;
    std::string state;
    std::string message;  // the primary text; empty: the server's own wording
  };
  const std::string reply501 = Repeat("回", 501);
  const std::string quoteCut = "\t" + Repeat("长", 40);
  const std::string phone21 = Repeat("1", 21);
  const std::string message501 = Repeat("单", 501);
  const std::vector<Case> cases = {
      // The reply: its length in characters, the separator.
      {"SELECT * FROM useridea.reply_to_entry(1, 1, repeat('回', 501), '01')", kValueRefused,
       ServerRefusal("回复", reply501, server::kMaxReplyChars)},
      {"SELECT * FROM useridea.reply_to_entry(1, 1, repeat('x', 5000000), '01')", kValueRefused,
       ServerRefusal("回复", Repeat("x", 5000000), server::kMaxReplyChars)},
      {"SELECT * FROM useridea.reply_to_entry(1, 1, E'\\t' || repeat('长', 40) || repeat('x', "
       "500), '01')",
       kValueRefused, ServerRefusal("回复", quoteCut + Repeat("x", 500), server::kMaxReplyChars)},
      {"SELECT * FROM useridea.reply_to_entry(1, 1, '第一段~第二段', '01')", kValueRefused,
       "回复“第一段~第二段”含有分隔符“~”，请修改后再试"},
      // Text that is no UTF-8 or holds NUL never reaches a function.
      {"SELECT * FROM useridea.reply_to_entry(1, 1, convert_from('\\xff'::bytea, 'UTF8'), '01')",
       kInvalidText, ""},
      {"SELECT * FROM useridea.reply_to_entry(1, 1, E'a\\000b', '01')", kInvalidText, ""},
      // The region: its length, the separator, an existing one.
      {"SELECT * FROM useridea.reply_to_entry(1, 1, '好', '01234')", kValueRefused,
       ServerRefusal("发布区域", "01234", server::kMaxRegionChars)},
      {"SELECT * FROM useridea.reply_to_entry(1, 1, '好', '0~')", kValueRefused,
       "发布区域“0~”含有分隔符“~”，请修改后再试"},
      {"SELECT * FROM useridea.reply_to_entry(1, 1, '好', '99')", kValueRefused,
       "发布区域“99”不存在"},
      // A work order: the number, the message and the array the module gave.
      {"SELECT useridea.record_work_order('" + phone21 + "', '问', '{a}', '2020-01-01 00:00:00')",
       kValueRefused, ServerRefusal("手机号码", phone21, server::kMaxCallerNoChars)},
      {"SELECT useridea.record_work_order('13800000001', repeat('单', 501), '{a}', '')",
       kValueRefused, ServerRefusal("工单留言", message501, 500)},
      {"SELECT useridea.record_work_order('13800000001', '问', '{a,b,c,d,e,f}', '')", kValueRefused,
       "工单的参数过多（6 个），最多 5 个"},
      {"SELECT useridea.record_work_order('13800000001', '问', ARRAY[repeat('单', 501)], '')",
       kValueRefused, ServerRefusal("工单参数", message501, 500)},
      // The work-order form's order: the same rules, and the form's lengths.
      {"SELECT useridea.file_work_order(gen_random_uuid(), '13800000001', '问', '{a}', '投诉', "
       "'紧急', repeat('单', 501))",
       kValueRefused, ServerRefusal("工单描述", message501, 500)},
      {"SELECT useridea.file_work_order(gen_random_uuid(), '13800000001', '问', '{a}', "
       "repeat('类', 11), '紧急', '')",
       kValueRefused, ServerRefusal("工单类别", Repeat("类", 11), 10)},
      {"SELECT useridea.file_work_order(gen_random_uuid(), '" + phone21 +
           "', '问', '{a}', '投诉', '紧急', '')",
       kValueRefused, ServerRefusal("手机号码", phone21, server::kMaxCallerNoChars)},
      // An operator's own reply template: its title's and text's lengths.
      {"SELECT useridea.add_own_template('致谢', repeat('谢', 501))", kValueRefused,
       ServerRefusal("常用回复内容", Repeat("谢", 501), 500)},
      {"SELECT useridea.add_own_template(repeat('题', 21), '谢谢')", kValueRefused,
       ServerRefusal("常用回复标题", Repeat("题", 21), 20)},
      {"SELECT useridea.add_own_template(' ', '谢谢')", kValueRefused,
       "常用回复的标题和内容都不能为空"},
      // Many entries in one statement: every change of it is rolled back.
      {"SELECT r.* FROM useridea.user_idea u, "
       "LATERAL useridea.reply_to_entry(u.id, u.version, '群发', '01') r",
       kSecondChange, kSecondChangeMessage},
      {"SELECT r.* FROM useridea.user_idea u, "
       "LATERAL useridea.reply_to_entry(u.id, u.version, '', '') r",
       kSecondChange, kSecondChangeMessage},
      {"SELECT d.* FROM useridea.user_idea u, LATERAL useridea.delete_entry(u.id, u.version) d",
       kSecondChange, kSecondChangeMessage},
      {"SELECT useridea.record_work_order('13800000001', '问', '{a}', '') "
       "FROM generate_series(1, 3)",
       kSecondChange, kSecondChangeMessage},
      {"SELECT useridea.file_work_order(gen_random_uuid(), '13800000001', '问', '{a}', '投诉', "
       "'紧急', '') FROM generate_series(1, 3)",
       kSecondChange, kSecondChangeMessage},
      {"SELECT useridea.undo_delete(g) FROM generate_series(1, 3) g", kSecondChange,
       kSecondChangeMessage},
      // The guard's own parts: its helpers, its record, the rate.
      {"SELECT useridea.one_change_per_transaction(gen_random_uuid(), 'reply')",
       kInsufficientPrivilege, ""},
      {"SELECT useridea.finish_change(gen_random_uuid(), 'reply', '8002', 1, 'applied', 9, "
       "'8002', localtimestamp)",
       kInsufficientPrivilege, ""},
      {"SELECT useridea.require_text('回复', 'x', 1000, false)", kInsufficientPrivilege, ""},
      {"SELECT * FROM useridea.change_requests", kInsufficientPrivilege, ""},
      {"DELETE FROM useridea.change_requests", kInsufficientPrivilege, ""},
      {"UPDATE useridea.store_settings SET value = 1000000", kInsufficientPrivilege, ""},
      // Large objects, which any role may create and write by default.
      {"SELECT lo_create(0)", kInsufficientPrivilege, ""},
      {"SELECT lo_from_bytea(0, '\\x00'::bytea)", kInsufficientPrivilege, ""},
      {"SELECT lo_creat(-1)", kInsufficientPrivilege, ""},
  };
  const std::string before = Contents();
  PGconn* self = self_connection_.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql.substr(0, 160));
    const ResultPtr result = Query(self, c.sql);
    EXPECT_FALSE(Succeeded(result.get())) << "accepted";
    EXPECT_EQ(ErrorField(result.get(), PG_DIAG_SQLSTATE), c.state) << PQerrorMessage(self);
    if (!c.message.empty()) {
      EXPECT_EQ(ErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY), c.message);
    }
    ASSERT_EQ(PQstatus(self), CONNECTION_OK);
  }
  EXPECT_EQ(Contents(), before);
}

// One change per transaction: the second is refused and the transaction,
// the first change with it, ends rolled back; whatever the kinds of change.
TEST_F(StoreGuard, SecondChangeInOneTransactionRollsBackTheWholeTransaction) {
  const std::vector<std::vector<std::string>> transactions = {
      {"SELECT * FROM useridea.reply_to_entry(1, 1, '一', '01')",
       "SELECT * FROM useridea.reply_to_entry(2, 1, '二', '01')"},
      {"SELECT * FROM useridea.reply_to_entry(1, 1, '一', '01')",
       "SELECT * FROM useridea.reply_to_entry(1, 2, '又一', '01')"},
      {"SELECT * FROM useridea.delete_entry(1, 1)", "SELECT * FROM useridea.delete_entry(2, 1)"},
      {"SELECT * FROM useridea.reply_to_entry(3, 1, '一', '01')",
       "SELECT useridea.record_work_order('13800000001', '问', '{a}', '')"},
      // A refused first change (the version is not the entry's) counts too.
      {"SELECT * FROM useridea.reply_to_entry(1, 7, '旧版', '01')",
       "SELECT * FROM useridea.reply_to_entry(2, 1, '二', '01')"},
      // A reset of any session setting between the calls does not help.
      {"SELECT * FROM useridea.delete_entry(3, 1)", "RESET ALL; DISCARD PLANS",
       "SELECT * FROM useridea.delete_entry(2, 1)"},
  };
  const std::string before = Contents();
  PGconn* self = self_connection_.get();
  for (const std::vector<std::string>& statements : transactions) {
    SCOPED_TRACE(statements.front() + " / " + statements.back());
    Sql(self, "BEGIN");
    for (std::size_t i = 0; i + 1 < statements.size(); ++i) Sql(self, statements[i]);
    const ResultPtr second = Query(self, statements.back());
    EXPECT_EQ(ErrorField(second.get(), PG_DIAG_SQLSTATE), kSecondChange) << PQerrorMessage(self);
    EXPECT_EQ(ErrorField(second.get(), PG_DIAG_MESSAGE_PRIMARY), kSecondChangeMessage);
    const ResultPtr commit = Query(self, "COMMIT");
    EXPECT_STREQ(PQcmdStatus(commit.get()), "ROLLBACK");
    EXPECT_EQ(Contents(), before);
  }
  // One change per transaction goes through, one after the other.
  for (const char* sql : {"SELECT r_outcome FROM useridea.reply_to_entry(1, 1, '一', '01')",
                          "SELECT r_outcome FROM useridea.reply_to_entry(2, 1, '二', '01')"}) {
    EXPECT_EQ(Sql(self, sql), "applied");
  }
}

// The store's refusals reach the workstation as they are: the server's
// message, not a database error.
TEST_F(StoreGuard, StoreSessionGetsTheRefusalsInChinese) {
  const std::unique_ptr<server::Store> store = server::OpenStore(Target(self_));
  const auto failure = [](const std::function<void()>& change) -> std::string {
    try {
      change();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "<accepted>";
  };
  const std::string reply501 = Repeat("回", 501);
  EXPECT_EQ(failure([&] {
              store->Reply({1, 1, "8001"}, reply501, "01");
            }),
            ServerRefusal("回复", reply501, server::kMaxReplyChars));
  EXPECT_EQ(failure([&] { store->Reply({1, 1, "8001"}, "好", "99"); }), "发布区域“99”不存在");
  const std::string notUtf8 = "a\xFF";
  EXPECT_EQ(failure([&] {
              store->Reply({1, 1, "8001"}, notUtf8, "01");
            }).rfind("数据库操作失败（执行语句）：数据库拒绝了含有无效字符编码或空字符的值", 0),
            0u);
  EXPECT_EQ(AsSuperuser("SELECT version || coalesce(answ, '-') FROM useridea.user_idea "
                        "WHERE id = 1"),
            "1-");
}

TEST_F(StoreGuard, BurstBeyondTheAdministratorsRateIsRefusedAndLogged) {
  server_.Exec(database_.name,
               "UPDATE useridea.store_settings SET value = 3 WHERE name = 'changes_per_minute'");
  PGconn* self = self_connection_.get();
  for (const char* sql : {"SELECT r_outcome FROM useridea.reply_to_entry(1, 1, '一', '01')",
                          "SELECT r_outcome FROM useridea.reply_to_entry(2, 1, '二', '01')",
                          "SELECT r_outcome FROM useridea.reply_to_entry(1, 2, '三', '01')"}) {
    EXPECT_EQ(Sql(self, sql), "applied");
  }
  // The operator's pace holds the count of the minute.
  EXPECT_EQ(AsSuperuser("SELECT window_changes FROM useridea.operator_pace WHERE staffno = '8001'"),
            "3");
  const std::string before = Contents();
  const ResultPtr fourth = Query(self, "SELECT * FROM useridea.delete_entry(3, 1)");
  EXPECT_EQ(ErrorField(fourth.get(), PG_DIAG_SQLSTATE), kTooFast) << PQerrorMessage(self);
  EXPECT_EQ(ErrorField(fourth.get(), PG_DIAG_MESSAGE_PRIMARY),
            "修改过于频繁：工号 8001 一分钟内已修改 3 次，本次操作没有完成，请稍后再试");
  EXPECT_EQ(Contents(), before);

  // The administrator finds it in the server's log, with worker and role.
  const char* host = std::getenv("USERIDEA_TEST_PGHOST");
  ASSERT_NE(host, nullptr);
  std::ifstream log(std::string(host) + "/server.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("useridea: change refused, worker 8001 (role " + self_ +
                            ") made 3 changes within a minute"),
            std::string::npos);

  // Another operator has a rate of their own.
  const Connection other = Login(other_);
  EXPECT_EQ(Sql(other.get(), "SELECT r_outcome FROM useridea.delete_entry(3, 1)"), "applied");

  // A minute after the first change of the count, counting starts again.
  AsSuperuser(
      "UPDATE useridea.operator_pace SET window_start = window_start - interval '1 minute' "
      "WHERE staffno = '8001'");
  for (const char* sql : {"SELECT r_outcome FROM useridea.reply_to_entry(1, 3, '四', '01')",
                          "SELECT r_outcome FROM useridea.reply_to_entry(2, 2, '五', '01')",
                          "SELECT r_outcome FROM useridea.reply_to_entry(1, 4, '六', '01')"}) {
    EXPECT_EQ(Sql(self, sql), "applied");
  }
  const ResultPtr again = Query(self, "SELECT * FROM useridea.reply_to_entry(2, 3, '七', '01')");
  EXPECT_EQ(ErrorField(again.get(), PG_DIAG_SQLSTATE), kTooFast) << PQerrorMessage(self);
}

// A request key names one change: sent again, it is refused, and settling
// it tells what became of it without running it again.
TEST_F(StoreGuard, RequestKeyIsUsedOnceAndSettlesToItsOutcome) {
  PGconn* self = self_connection_.get();
  const std::string key = "'6b1c2a38-7d0e-4f55-9a3e-0f6f4c1d2e77'";
  EXPECT_EQ(Sql(self, "SELECT r_outcome || '/' || r_version FROM useridea.reply_to_entry(" + key +
                          ", 1, 1, '一', '01')"),
            "applied/2");
  const ResultPtr again =
      Query(self, "SELECT * FROM useridea.reply_to_entry(" + key + ", 1, 2, '又一', '01')");
  EXPECT_EQ(ErrorField(again.get(), PG_DIAG_SQLSTATE), kKeyUsed) << PQerrorMessage(self);
  EXPECT_EQ(Sql(self,
                "SELECT r_outcome || '/' || r_version || '/' || r_by FROM "
                "useridea.settle_request(" +
                    key + ")"),
            "applied/2/8001");
  // A key never sent settles as abandoned, and can no longer be used.
  const std::string unsent = "'00000000-0000-4000-8000-000000000001'";
  EXPECT_EQ(Sql(self, "SELECT r_outcome FROM useridea.settle_request(" + unsent + ")"),
            "abandoned");
  const ResultPtr late = Query(self, "SELECT * FROM useridea.delete_entry(" + unsent + ", 2, 1)");
  EXPECT_EQ(ErrorField(late.get(), PG_DIAG_SQLSTATE), kKeyUsed) << PQerrorMessage(self);
  // Another operator's key is not theirs to settle.
  const Connection other = Login(other_);
  EXPECT_EQ(Sql(other.get(), "SELECT count(*) FROM useridea.settle_request(" + key + ")"), "0");
  EXPECT_EQ(AsSuperuser("SELECT string_agg(id || ':' || version, ',' ORDER BY id) "
                        "FROM useridea.user_idea"),
            "1:2,2:1,3:1");
}

// A session settling a key whose call still runs in another session waits
// for it and learns its outcome: applied once the call's transaction
// commits, abandoned once it rolls back. The call is held up in its middle,
// waiting for its entry, which the administrator's transaction holds.
TEST_F(StoreGuard, SettlingWaitsForTheCallStillRunning) {
  for (const bool commits : {true, false}) {
    SCOPED_TRACE(commits ? "committed" : "rolled back");
    const std::string key = commits ? "'7c2d3b49-8e1f-4a66-8b4f-1a7a5d2e3f88'"
                                    : "'8d3e4c5a-9f20-4b77-9c50-2b8b6e3f4a99'";
    const Connection admin = Connect(database_.conninfo);
    const Connection watcher = Connect(database_.conninfo);
    const auto waitsForALock = [&](PGconn* session) {
      const std::string sql =
          "SELECT coalesce(wait_event_type, '') FROM pg_stat_activity WHERE pid = " +
          std::to_string(PQbackendPID(session));
      std::string waiting;
      for (int tries = 0; tries < 1000 && waiting != "Lock"; ++tries) {
        waiting = Sql(watcher.get(), sql);
        if (waiting != "Lock") usleep(2'000);
      }
      return waiting == "Lock";
    };
    ASSERT_EQ(Sql(admin.get(), "BEGIN"), "");
    Sql(admin.get(), "SELECT 1 FROM useridea.user_idea WHERE id = 1 FOR UPDATE");
    PGconn* caller = self_connection_.get();
    ASSERT_EQ(Sql(caller, "BEGIN"), "");
    ASSERT_EQ(PQsendQuery(caller, ("SELECT r_outcome FROM useridea.reply_to_entry(" + key +
                                   ", 1, (SELECT version FROM useridea.user_idea WHERE id = 1), "
                                   "'答', '01')")
                                      .c_str()),
              1);
    EXPECT_TRUE(waitsForALock(caller));
    const Connection settler = Login(self_);
    ASSERT_EQ(PQsendQuery(settler.get(),
                          ("SELECT r_outcome FROM useridea.settle_request(" + key + ")").c_str()),
              1);
    EXPECT_TRUE(waitsForALock(settler.get()));
    ASSERT_EQ(Sql(admin.get(), "COMMIT"), "");
    {
      const ResultPtr replied(PQgetResult(caller), &PQclear);
      ASSERT_EQ(PQresultStatus(replied.get()), PGRES_TUPLES_OK) << PQerrorMessage(caller);
      EXPECT_EQ(std::string(PQgetvalue(replied.get(), 0, 0)), "applied");
      while (PGresult* rest = PQgetResult(caller)) PQclear(rest);
    }
    ASSERT_EQ(Sql(caller, commits ? "COMMIT" : "ROLLBACK"), "");
    const ResultPtr settled(PQgetResult(settler.get()), &PQclear);
    ASSERT_EQ(PQresultStatus(settled.get()), PGRES_TUPLES_OK) << PQerrorMessage(settler.get());
    EXPECT_EQ(std::string(PQgetvalue(settled.get(), 0, 0)), commits ? "applied" : "abandoned");
    while (PGresult* rest = PQgetResult(settler.get())) PQclear(rest);
  }
}

}  // namespace
}  // namespace postgres_test
