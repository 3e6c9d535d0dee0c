// The store's announcements of changes are paced: announce_change() wakes
// the listeners only when its last notification is at least the pace old
// (protocol::kAnnouncePaceMs), so that a busy centre's changes wake every
// listening workstation a few times a second rather than once per change.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>

#include "protocol/LiveProtocol.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/Statements.h"

namespace postgres_test {
namespace {

class AnnouncementPace : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = server_.CreateDatabase();
    server::InitializeStore(database_.conninfo, {});
    listener_ = Connect(database_.conninfo);
    announcer_ = Connect(database_.conninfo);
    ASSERT_EQ(PQstatus(listener_.get()), CONNECTION_OK) << PQerrorMessage(listener_.get());
    ASSERT_EQ(PQstatus(announcer_.get()), CONNECTION_OK) << PQerrorMessage(announcer_.get());
    Sql(listener_.get(), "LISTEN useridea_changes");
  }

  // Whether a notification reached the listener within `wait`.
  bool Notified(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      PQconsumeInput(listener_.get());
      if (PGnotify* notify = PQnotifies(listener_.get())) {
        PQfreemem(notify);
        while ((notify = PQnotifies(listener_.get())) != nullptr) PQfreemem(notify);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd socket{PQsocket(listener_.get()), POLLIN, 0};
      poll(&socket, 1, static_cast<int>(left.count()));
    }
  }

  PostgresTestServer server_;
  TestDatabase database_;
  Connection listener_;
  Connection announcer_;
};

TEST_F(AnnouncementPace, AnAnnouncementWithinThePaceOfTheLastWakesNobody) {
  const std::string pace = std::to_string(protocol::kAnnouncePaceMs);
  const struct {
    const char* what;
    std::string lastAnnounced;  // an expression of the moment, or "" for none yet
    bool notifies;
  } cases[] = {
      {"the first", "", true},
      // A moment ago: within the pace by nearly its whole length, however
      // slowly the statements run.
      {"within the pace", "clock_timestamp() - interval '20 ms'", false},
      {"after the pace", "clock_timestamp() - interval '" + pace + " ms' - interval '100 ms'",
       true},
      {"after the clock went back", "clock_timestamp() + interval '1 hour'", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The moment of the last announcement and the announcement in one
    // transaction: no time passes between them that counts.
    const std::string set = c.lastAnnounced.empty()
                                ? std::string("SELECT setval('useridea.announced_at', 0, false); ")
                                : "SELECT setval('useridea.announced_at', (extract(epoch FROM " +
                                      c.lastAnnounced + ") * 1000)::bigint); ";
    Sql(announcer_.get(), set + "SELECT useridea.announce_change()");
    EXPECT_EQ(Notified(std::chrono::milliseconds(c.notifies ? 5000 : 500)), c.notifies);
    // A notification moves the pace on to its moment.
    if (c.notifies) {
      EXPECT_EQ(Sql(announcer_.get(),
                    "SELECT to_timestamp(last_value / 1000.0) BETWEEN clock_timestamp() - "
                    "interval '10 s' AND clock_timestamp() FROM useridea.announced_at"),
                "t");
    }
  }
}

}  // namespace
}  // namespace postgres_test
