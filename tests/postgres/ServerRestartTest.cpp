// An operator's session while the PostgreSQL server goes down and comes
// back: requests while it is down fail with a clear message, the first one
// after it is back reconnects and goes through, and a change caught by the
// crash is either wholly in the store, history or archive row and all, or
// not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PrivatePostgresServer.h"
#include "tests/support/FeedbackRequests.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";
constexpr const char* kWorker = "8001";
constexpr const char* kOutcomeUnknown = "与数据库服务器的连接已断开，无法确认本次操作是否完成";

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

class ServerRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = pg_.Admin().CreateDatabase();
    role_ = pg_.Admin().CreateRole("op_restart", kPassword);
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}};
    seed.operators = {{kWorker, "甲", "01", role_}};
    seed.subscribers = {{"13800000001", "01"}};
    for (std::int64_t id = 1; id <= 4; ++id) {
      seed.entries.push_back({id, vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0), "13800000001",
                              "小鱼", "问" + std::to_string(id), std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt});
    }
    server::InitializeStore(database_.conninfo, {})->Seed(seed);
    store_ = server::OpenStore(pg_.Admin().Conninfo(database_.name, role_, kPassword));
    session_ = std::make_unique<server::FeedbackServer>(*store_, std::nullopt);
  }

  // The message the session's request fails with, or nothing when it works.
  std::optional<std::string> Fails(const std::function<void()>& request) {
    try {
      request();
      return std::nullopt;
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
  }
  std::function<void()> List() {
    return [this] {
      session_->OpenByServerFlag(std::string(protocol::kQueryFlag),
                                 feedback_requests::QueryAll(kWorker));
    };
  }
  std::function<void()> Delete(std::int64_t id) {
    return [this, id] {
      session_->UpdateByServerFlag(std::string(protocol::kDeleteFlag),
                                   feedback_requests::Delete(id));
    };
  }
  std::function<void()> Reply(std::int64_t id, const std::string& answ) {
    return [this, id, answ] {
      session_->UpdateByServerFlag(std::string(protocol::kUpdateFlag),
                                   feedback_requests::Reply(answ, "01", kWorker, id));
    };
  }

  // One value, as the superuser reads it on a connection of its own.
  std::string AsSuperuser(const std::string& sql) {
    Connection admin = Connect(database_.conninfo);
    const ResultPtr result(PQexec(admin.get(), sql.c_str()), &PQclear);
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(admin.get());
    return PQntuples(result.get()) == 1 && !PQgetisnull(result.get(), 0, 0)
               ? PQgetvalue(result.get(), 0, 0)
               : "<none>";
  }
  // The entry's reply and version, and the replies its history holds.
  std::string Stored(std::int64_t id) {
    const std::string key = std::to_string(id);
    return AsSuperuser(
               "SELECT coalesce(answ, '<NULL>') || ' v' || version FROM "
               "useridea.user_idea WHERE id = " +
               key) +
           " history:" +
           AsSuperuser(
               "SELECT count(*) || coalesce(' ' || string_agg(answ || '/' || staffno, ','), "
               "'') FROM useridea.reply_history WHERE entry_id = " +
               key);
  }

  std::string Archived(std::int64_t id) {
    return AsSuperuser("SELECT count(*) FROM useridea.deleted_entries WHERE id = " +
                       std::to_string(id));
  }

  PrivatePostgresServer pg_;
  TestDatabase database_;
  std::string role_;
  std::unique_ptr<server::Store> store_;
  std::unique_ptr<server::FeedbackServer> session_;
};

TEST_F(ServerRestart, RequestsWhileTheServerIsDownFailClearlyAndTheNextOneReconnects) {
  ASSERT_EQ(Fails(List()), std::nullopt);

  // The session's end is seen before a request goes out: it reconnects,
  // which fails while the server is down.
  pg_.Stop("fast");
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::optional<std::string> down = Fails(List());
    ASSERT_TRUE(down);
    EXPECT_NE(down->find("无法重新连接数据库服务器，请稍后再试"), std::string::npos) << *down;
  }

  pg_.Start();
  EXPECT_EQ(Fails(List()), std::nullopt);
  // The session still knows what it listed and still logs in as its role.
  EXPECT_EQ(Fails(Reply(1, "重连后的回复")), std::nullopt);
  EXPECT_EQ(Stored(1), "重连后的回复 v2 history:1 重连后的回复/8001");

  // A restart the session sleeps through costs it nothing: its next
  // request reconnects first and goes through, and the operator is told.
  EXPECT_EQ(session_->TakeNotice().has_value(), true);
  pg_.Stop("fast");
  pg_.Start();
  EXPECT_EQ(Fails(Reply(2, "回复二")), std::nullopt);
  EXPECT_EQ(Stored(2), "回复二 v2 history:1 回复二/8001");
  const std::optional<std::string> notice = session_->TakeNotice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("已自动重新连接"), std::string::npos) << *notice;
}

TEST_F(ServerRestart, ChangeCaughtByACrashIsWhollyAbsentAndCanBeSentAgain) {
  struct Case {
    const char* what;
    std::int64_t id;
    bool remove;       // a delete rather than a reply
    std::string hold;  // what the superuser holds, so the change waits there
  };
  const Case cases[] = {
      {"a reply before the entry changes", 1, false,
       "SELECT 1 FROM useridea.user_idea WHERE id = 1 FOR UPDATE"},
      {"a reply with the entry changed, its history row not written", 2, false,
       "LOCK TABLE useridea.reply_history IN SHARE MODE"},
      {"a delete with the entry gone, its archive row not written", 4, true,
       "LOCK TABLE useridea.deleted_entries IN SHARE MODE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Fails(List()), std::nullopt);
    Connection holder = Connect(database_.conninfo);
    for (const std::string& sql : {std::string("BEGIN"), c.hold}) {
      const ResultPtr held(PQexec(holder.get(), sql.c_str()), &PQclear);
      ASSERT_EQ(PQresultStatus(held.get()) == PGRES_FATAL_ERROR, false)
          << PQerrorMessage(holder.get());
    }

    const std::function<void()> change = c.remove ? Delete(c.id) : Reply(c.id, "断电前的回复");
    // The change is sent on the session's own thread (this one); the crash
    // comes from another, once the change waits on the lock, inside its
    // transaction.
    bool waiting = false;
    std::thread crash([&] {
      for (int i = 0; i < 500 && !waiting; ++i) {
        waiting = AsSuperuser("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + role_ +
                              "' AND wait_event_type = 'Lock'") == "1";
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      pg_.Stop("immediate");
    });
    const std::optional<std::string> failure = Fails(change);
    crash.join();
    EXPECT_TRUE(waiting) << "the change never waited on the held lock";
    pg_.Start();

    // With the server down the session cannot ask what became of it, and says so.
    ASSERT_TRUE(failure) << "the change was reported done";
    EXPECT_NE(failure->find(kOutcomeUnknown), std::string::npos) << *failure;
    EXPECT_EQ(Stored(c.id), "<NULL> v1 history:0");
    EXPECT_EQ(Archived(c.id), "0");
    // The operator sends it again, on a new connection.
    EXPECT_EQ(Fails(change), std::nullopt);
    if (c.remove) {
      EXPECT_EQ(Stored(c.id), "<none> history:0");
      EXPECT_EQ(Archived(c.id), "1");
    } else {
      EXPECT_EQ(Stored(c.id), "断电前的回复 v2 history:1 断电前的回复/8001");
    }
  }
}

TEST_F(ServerRestart, ReplyDoneBeforeACrashIsKeptWithItsHistory) {
  ASSERT_EQ(Fails(List()), std::nullopt);
  ASSERT_EQ(Fails(Reply(3, "已保存的回复")), std::nullopt);
  pg_.Stop("immediate");
  pg_.Start();
  EXPECT_EQ(Stored(3), "已保存的回复 v2 history:1 已保存的回复/8001");
}

}  // namespace
}  // namespace postgres_test
