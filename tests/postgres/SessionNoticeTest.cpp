// The workstation's host session tells the operator, once, when the store
// re-established its connection by itself for a request.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "protocol/RequestProtocol.h"
#include "server/SessionThread.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PrivatePostgresServer.h"
#include "tests/support/FeedbackRequests.h"
#include "workstation/ServerSession.h"

namespace postgres_test {
namespace {

// Puts one list, a full server restart and two more lists through a single workstation session,
// and checks the running count of storeNotice signals after each list: 0, then 1 for the list that
// met the restart, then still 1.
TEST(SessionNotice, ARestartTheSessionSleptThroughIsToldOnce) {
  PrivatePostgresServer pg;
  const TestDatabase database = pg.Admin().CreateDatabase();
  const std::string role = pg.Admin().CreateRole("op_notice", "notice-pw");
  server::SeedData seed;
  seed.regions = {{"01", "甲市"}};
  seed.operators = {{"8001", "甲", "01", role}};
  server::InitializeStore(database.conninfo, {})->Seed(seed);
  // The factory captures pg, database and role by reference, so they are declared before seat and
  // outlive it.
  server::SessionThread seat(
      [&](server::StoreThread&) {
        return server::OpenStore(pg.Admin().Conninfo(database.name, role, "notice-pw"));
      },
      std::nullopt);
  workstation::ServerSession session(seat);
  QSignalSpy told(&session, &workstation::ServerSession::storeNotice);
  const auto list = [&] {
    session.OpenByServerFlag(std::string(protocol::kQueryFlag), feedback_requests::QueryAll("8001"),
                             1, -1);
  };

  list();
  EXPECT_EQ(told.count(), 0);
  // No request runs between stop and start, so the next list is the first to meet the dropped
  // connection.
  pg.Stop("fast");
  pg.Start();
  list();
  // An assert, since at(0) below needs a recorded signal.
  ASSERT_EQ(told.count(), 1);
  const QString line = told.at(0).at(0).toString();
  EXPECT_TRUE(line.contains(QStringLiteral("已自动重新连接"))) << line.toStdString();
  EXPECT_FALSE(line.contains(QLatin1Char('\n')));
  list();
  EXPECT_EQ(told.count(), 1);
}

}  // namespace
}  // namespace postgres_test
