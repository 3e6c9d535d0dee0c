#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <latch>
#include <thread>

#include "protocol/ListShape.h"
#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using namespace protocol::feedback_list;
using protocol::Name;

using ConcurrentChange = ServerFixture;

// "12:05": how a refusal names the time of a change made today.
std::string ClockTime(vcl::TDateTime at) {
  const vcl::TDateTime::Parts p = at.Decode();
  // "12:05" needs 6 bytes with its terminator, and snprintf would cut anything longer than the
  // buffer.
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", p.hour, p.minute);
  return text;
}

// Turns the outcome of a request into text: the message of a RequestError, or "applied" when
// nothing was thrown. Other exceptions pass through; on a thread of its own, as in the
// simultaneous races, that would end the program.
std::string Refusal(const std::function<void()>& request) {
  try {
    request();
  } catch (const server::RequestError& e) {
    return e.what();
  }
  return "applied";
}

// Two operators have listed entry 1. Operator 8002 changes it first; 8001's
// change, made on the version it listed, is refused by name and changes
// nothing, and what 8002 did is all the store, history and archive hold.
TEST_F(ConcurrentChange, TheSecondChangeOfAnEntryIsRefusedNamingTheFirst) {
  enum Change { kReply, kDelete };
  const struct {
    const char* what;
    Change first, second;
  } races[] = {
      {"reply after reply", kReply, kReply},
      {"delete after reply", kReply, kDelete},
      {"reply after delete", kDelete, kReply},
      {"delete after delete", kDelete, kDelete},
  };
  for (const auto& race : races) {
    SCOPED_TRACE(race.what);
    // Each race needs entry 1 unchanged, so the fixture is reset by hand between rounds. The other
    // session has to be opened after that, on the new store.
    TearDown();
    SetUp();
    Session other = OpenSession("8002");
    const auto change = [](server::FeedbackServer& server, Change kind, const std::string& worker) {
      if (kind == kReply) {
        // A reply carries text, city, worker and entry id, as in "回复自8002~02~8002~1"; a delete
        // needs the id alone.
        server.UpdateByServerFlag("USER_IDEA_UPDATE", "回复自" + worker + "~02~" + worker + "~1");
      } else {
        server.UpdateByServerFlag("USER_IDEA_DELETE", "1");
      }
    };
    change(*other.server, race.first, "8002");
    const std::string refusal = Refusal([&] { change(*server_, race.second, kWorker); });

    const std::vector<server::HistoryEntry> history = Administration().ReplyHistory(1);
    const std::vector<server::ArchivedEntry> archive = Administration().Archive();
    if (race.first == kReply) {
      ASSERT_EQ(history.size(), 1u);
      EXPECT_EQ(history[0].answ, "回复自8002");
      EXPECT_EQ(history[0].staffno, "8002");
      EXPECT_EQ(history[0].cityid, "02");
      // The expected time is taken from the stored change, not from the clock, so a minute passing
      // during the test makes no difference.
      EXPECT_EQ(refusal, "该留言已被工号 8002 于 " + ClockTime(history[0].repliedAt) +
                             " 回复，请重新查询后再操作");
      EXPECT_EQ(Stored(1).answ, "回复自8002");
      EXPECT_EQ(Stored(1).staffno, "8002");
      EXPECT_TRUE(archive.empty());
    } else {
      // Entry 1 had no replies before the race, so an empty history shows that the loser's reply
      // was not recorded either.
      EXPECT_TRUE(history.empty());
      ASSERT_EQ(archive.size(), 1u);
      EXPECT_EQ(archive[0].id, 1);
      EXPECT_EQ(archive[0].deletedBy, "8002");
      EXPECT_EQ(refusal, "该留言已被工号 8002 于 " + ClockTime(archive[0].deletedAt) +
                             " 删除，请重新查询后再操作");
      EXPECT_FALSE(Stored(1).exists);
    }
  }
}

// The same races with both changes sent at the same moment, each session on
// its own connection and thread (opened, used and closed there): whichever
// the store takes first is applied, the other is refused naming the first
// one's worker.
TEST_F(ConcurrentChange, SimultaneousChangesApplyExactlyOne) {
  const struct {
    std::int64_t id;
    bool replyA, replyB;
  } races[] = {{1, true, true}, {3, true, false}, {4, false, true}, {5, false, false}};
  for (const auto& race : races) {
    SCOPED_TRACE(race.id);
    const std::string id = std::to_string(race.id);
    std::latch start(2);
    std::string refusalA, refusalB;
    const auto send = [&](bool reply, const std::string& worker, std::string& refusal) {
      const Session session = OpenSession(worker);
      server::FeedbackServer& server = *session.server;
      start.arrive_and_wait();
      refusal = Refusal([&] {
        if (reply) {
          server.UpdateByServerFlag("USER_IDEA_UPDATE",
                                    "回复自" + worker + "~01~" + worker + "~" + id);
        } else {
          server.UpdateByServerFlag("USER_IDEA_DELETE", id);
        }
      });
    };
    std::thread a([&] { send(race.replyA, kWorker, refusalA); });
    std::thread b([&] { send(race.replyB, "8002", refusalB); });
    a.join();
    b.join();

    ASSERT_NE(refusalA == "applied", refusalB == "applied") << refusalA << " / " << refusalB;
    const bool aWon = refusalA == "applied";
    const std::string winner = aWon ? kWorker : "8002";
    const bool winnerReplied = aWon ? race.replyA : race.replyB;
    EXPECT_THAT(
        aWon ? refusalB : refusalA,
        ::testing::MatchesRegex("该留言已被工号 " + winner + " 于 [0-9][0-9]:[0-9][0-9] " +
                                (winnerReplied ? "回复" : "删除") + "，请重新查询后再操作"));
    const std::vector<server::HistoryEntry> history = Administration().ReplyHistory(race.id);
    if (winnerReplied) {
      ASSERT_EQ(history.size(), 1u);
      EXPECT_EQ(history[0].staffno, winner);
      EXPECT_EQ(Stored(race.id).staffno, winner);
    } else {
      EXPECT_TRUE(history.empty());
      EXPECT_FALSE(Stored(race.id).exists);
    }
  }
  EXPECT_EQ(Administration().Archive().size(),
            static_cast<std::size_t>(!Stored(3).exists + !Stored(4).exists + !Stored(5).exists));
}

TEST_F(ConcurrentChange, ListingAgainShowsTheChangeAndAllowsTheNextOne) {
  Session other = OpenSession("8002");
  other.server->UpdateByServerFlag("USER_IDEA_UPDATE", "先回复~02~8002~1");
  EXPECT_NE(Refusal([&] { server_->UpdateByServerFlag("USER_IDEA_UPDATE", "后回复~01~8001~1"); }),
            "applied");
  // Listing again gives the session the entry's current version, which is what lets the same reply
  // through further down.
  const vcl::DataPacketPtr list = Query(QueryAllText());
  const std::vector<std::int64_t> ids = Ids(*list);
  // If entry 1 is not in the list, find returns the end and row equals the list's size, which the
  // next check catches before the cell is read.
  const std::size_t row = std::find(ids.begin(), ids.end(), 1) - ids.begin();
  ASSERT_LT(row, ids.size());
  EXPECT_EQ(Cell(*list, row, Name(kAnsw)), "先回复");
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "后回复~01~8001~1");
  EXPECT_EQ(Stored(1).answ, "后回复");
  EXPECT_EQ(Stored(1).staffno, "8001");
}

// An operator's own change moves their listed version along: replying again,
// or deleting what they replied to, is not a conflict.
TEST_F(ConcurrentChange, AnOperatorsOwnLatestVersionIsNotRefused) {
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "第一稿~01~8001~3");
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "第二稿~01~8001~3");
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "3");
  EXPECT_FALSE(Stored(3).exists);
  // Both replies count in the history, and they stay there after the entry itself is deleted.
  EXPECT_EQ(Administration().ReplyHistory(3).size(), 2u);
}

// A change of one entry does not stand in the way of another's.
TEST_F(ConcurrentChange, ChangesOfOtherEntriesDoNotConflict) {
  // Operator 8002 changes entries 4 and 5, then 8001 changes 1 and 6 without listing again. The
  // version is kept for each entry, so all four changes go through.
  Session other = OpenSession("8002");
  other.server->UpdateByServerFlag("USER_IDEA_UPDATE", "乙的回复~02~8002~4");
  other.server->UpdateByServerFlag("USER_IDEA_DELETE", "5");
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "甲的回复~01~8001~1");
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "6");
  EXPECT_EQ(Stored(4).staffno, "8002");
  EXPECT_EQ(Stored(1).staffno, "8001");
  EXPECT_FALSE(Stored(5).exists);
  EXPECT_FALSE(Stored(6).exists);
}

}  // namespace
}  // namespace server_test
