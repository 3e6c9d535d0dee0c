// A request of the workstation's session that waits on the shared store: an
// operator's change left uncommitted holds the entry a reply needs, or a
// DBA's table lock holds up the list's query, which has no time limit of
// its own. The window goes on meanwhile, the wait shows after a moment and
// 取消 (libpq's cancel) ends it with nothing changed; a request that ends in
// time shows nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Errors.h"
#include "protocol/RequestProtocol.h"
#include "server/SessionThread.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/Statements.h"
#include "tests/support/FeedbackRequests.h"
#include "tests/support/WaitProbe.h"
#include "workstation/ServerSession.h"

namespace postgres_test {
namespace {

using namespace std::chrono_literals;
using testing_host::WaitProbe;

constexpr const char* kPassword = "operator-pw";

// Operator 8001 works in the workstation's session; operator 8003 and the
// superuser hold things on connections of their own. Entries 1 and 2 are
// unanswered.
class PostgresRequestWait : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = server_.CreateDatabase();
    worker_ = server_.CreateRole("op_waiter", kPassword);
    holder_ = server_.CreateRole("op_holder", kPassword);
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}};
    seed.operators = {{"8001", "甲", "01", worker_}, {"8003", "丙", "01", holder_}};
    seed.subscribers = {{"13800000001", "01"}};
    for (std::int64_t id = 1; id <= 2; ++id) {
      seed.entries.push_back({id, vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0), "13800000001",
                              "小鱼", "问", std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt});
    }
    server::InitializeStore(database_.conninfo, {})->Seed(seed);
    seat_ = std::make_unique<server::SessionThread>(
        [this](server::StoreThread&) { return server::OpenStore(As(worker_)); }, std::nullopt);
    session_ = std::make_unique<workstation::ServerSession>(*seat_);
    Query();
  }

  std::string As(const std::string& role) const {
    return server_.Conninfo(database_.name, role, kPassword) + " passfile=/dev/null";
  }
  void Query() {
    session_->OpenByServerFlag(std::string(protocol::kQueryFlag),
                               feedback_requests::QueryAll("8001"), 1, -1);
  }
  void Reply(std::int64_t id) {
    session_->UpdateByServerFlag(std::string(protocol::kUpdateFlag),
                                 feedback_requests::Reply("您好", "01", "8001", id));
  }
  std::string Stored(std::int64_t id) {
    const Connection admin = Connect(database_.conninfo);
    return Sql(admin.get(),
               "SELECT coalesce(answ, '<NULL>') || '/' || version || '/' || "
               "(SELECT count(*) FROM useridea.reply_history) "
               "FROM useridea.user_idea WHERE id = " +
                   std::to_string(id));
  }

  PostgresTestServer server_;
  TestDatabase database_;
  std::string worker_, holder_;
  std::unique_ptr<server::SessionThread> seat_;
  std::unique_ptr<workstation::ServerSession> session_;
};

TEST_F(PostgresRequestWait, AWaitShowsAfterAMomentAndCancelEndsItWithNothingChanged) {
  struct Case {
    const char* what;
    bool byOperator;  // else the superuser's
    std::vector<std::string> hold;
    std::function<void()> request;
  };
  const std::vector<Case> cases = {
      // Without 取消 the store would refuse it after its 3 s lock timeout,
      // naming operator 8003.
      {"a reply to an entry another operator's change holds",
       true,
       {"BEGIN", "SELECT r_outcome FROM useridea.reply_to_entry(1, 1, '丙的回复', '01')"},
       [this] { Reply(1); }},
      // A query has no time limit of its own: without 取消 it would wait for ever.
      {"the list's query behind a DBA's table lock",
       false,
       {"BEGIN", "LOCK TABLE useridea.user_idea IN ACCESS EXCLUSIVE MODE"},
       [this] { Query(); }},
  };
  const std::string before = Stored(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Connection holder = Connect(c.byOperator ? As(holder_) : database_.conninfo);
    ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK) << PQerrorMessage(holder.get());
    for (const std::string& sql : c.hold) Sql(holder.get(), sql);

    WaitProbe probe(*session_, 300ms);
    const int paintsBefore = probe.Paints();
    try {
      c.request();
      ADD_FAILURE() << "the request went through what holds it";
    } catch (const vcl::Exception& error) {
      EXPECT_EQ(std::string(error.what()), "操作已取消，本次操作没有完成。");
    }
    EXPECT_EQ(probe.Shown(), 1);
    EXPECT_EQ(probe.DialogText(), QStringLiteral("正在等待数据库…"));
    EXPECT_EQ(probe.CancellingText(), QStringLiteral("正在取消…"));
    EXPECT_GT(probe.TicksWhenShown(), 0);
    EXPECT_GT(probe.Ticks(), probe.TicksWhenShown());
    EXPECT_GT(probe.PaintsWhenShown(), paintsBefore);
    EXPECT_GT(probe.Paints(), probe.PaintsWhenShown());
    EXPECT_EQ(probe.Clicks(), 0);
    EXPECT_EQ(probe.SecondRequest(), "上一个数据库请求还没有完成，请等它完成后再试。");

    Sql(holder.get(), "ROLLBACK");
    EXPECT_EQ(Stored(1), before) << "nothing changed";
    // The session works on: the next request is not refused as cancelled.
    Query();
    EXPECT_EQ(probe.Shown(), 1) << "a request that ends in time shows no dialog";
  }
  Reply(1);
  EXPECT_EQ(Stored(1), "您好/2/1");
}

}  // namespace
}  // namespace postgres_test
