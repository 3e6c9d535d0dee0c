// Two operators on one store: presence claims, and what changed for the
// entries an operator listed, as the live desk's requests answer them.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "protocol/LiveProtocol.h"
#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

namespace changed = protocol::changed_entries;

vcl::TDateTime May(int day) { return vcl::TDateTime::FromParts(2024, 5, day, 12, 0, 0); }

struct Changes {
  std::int64_t next = 0;
  std::int64_t newEntries = 0;
  vcl::DataPacketPtr rows;
};

// Operator 8002 beside the fixture's 8001; both have listed every entry.
class LiveDesk : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    other_ = OpenSession("8002");
  }

  static vcl::DataPacketPtr Claim(server::FeedbackServer& server, std::int64_t id, bool anyway) {
    return server
        .OpenByServerFlag("USER_IDEA_CLAIM",
                          std::to_string(id) + "~" + server.WorkerNo() + "~" + (anyway ? "1" : "0"))
        .AsPacket();
  }
  static Changes Ask(server::FeedbackServer& server, std::int64_t since = 0) {
    const vcl::Variant answer = server.OpenByServerFlag(
        "USER_IDEA_CHANGES", std::to_string(since) + "~" + server.WorkerNo());
    return {std::stoll(answer.At(protocol::kNextSince).AsText()),
            answer.At(protocol::kNewEntries).AsInteger(),
            answer.At(protocol::kChangedRows).AsPacket()};
  }
  // Entry `id` as the answer shows it: "state by claim-holder claim-name",
  // or "-" when the answer has no row for it.
  static std::string Shown(const Changes& changes, std::int64_t id) {
    const std::vector<std::int64_t> ids = Ids(*changes.rows);
    for (std::size_t row = 0; row < ids.size(); ++row) {
      if (ids[row] != id) continue;
      const auto cell = [&](changed::Column column) {
        return Cell(*changes.rows, row, protocol::Name(column));
      };
      return cell(changed::kState) + " " + cell(changed::kBy) + " " + cell(changed::kClaimStaffNo) +
             " " + cell(changed::kClaimName);
    }
    return "-";
  }
  static std::vector<std::string> Holders(const vcl::DataPacketPtr& claims) {
    std::vector<std::string> holders;
    for (std::size_t row = 0; row < claims->RowCount(); ++row) {
      holders.push_back(Cell(*claims, row, "staffno") + " " + Cell(*claims, row, "name"));
    }
    return holders;
  }
  static double Held(const vcl::DataPacketPtr& claims) {
    return claims->Number(0, claims->ColumnIndex("heldseconds").value());
  }

  Session other_;
};

TEST_F(LiveDesk, AClaimIsShownToOthersAndWarnsWithoutLocking) {
  EXPECT_TRUE(Holders(Claim(*other_.server, 1, false)).empty());
  EXPECT_EQ(Shown(Ask(*server_), 1), "waiting  8002 乙");

  // 8001 asked first: told who claims it, and nothing is written.
  EXPECT_EQ(Holders(Claim(*server_, 1, false)), std::vector<std::string>{"8002 乙"});
  EXPECT_EQ(Shown(Ask(*other_.server), 1), "waiting   ");
  // Replying anyway claims it too; the claim is no lock.
  EXPECT_EQ(Holders(Claim(*server_, 1, true)), std::vector<std::string>{"8002 乙"});
  EXPECT_EQ(Shown(Ask(*other_.server), 1), "waiting  8001 甲");
  // The saved reply ends its author's claim, in the same change.
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "回复~01~8001~1");
  EXPECT_EQ(Shown(Ask(*other_.server), 1), "replied 8001  ");
  EXPECT_EQ(Holders(Claim(*other_.server, 1, false)), std::vector<std::string>{});
}

TEST_F(LiveDesk, AClaimEndsWhenItsDialogClosesOrWhenItIsNotRenewed) {
  Claim(*other_.server, 1, false);
  Claim(*other_.server, 5, false);
  Changes changes = Ask(*server_);
  EXPECT_EQ(Shown(changes, 1), "waiting  8002 乙");
  // The end is itself a change, told after the claim was.
  other_.server->UpdateByServerFlag("USER_IDEA_CLAIM_END", "1~8002");
  changes = Ask(*server_, changes.next);
  EXPECT_EQ(Shown(changes, 1), "waiting   ");
  EXPECT_EQ(Shown(changes, 5), "waiting  8002 乙");

  // A renewal keeps the claim's beginning; past its lifetime without one it
  // counts no more, to the list and to the question alike.
  store_->AgeClaims(20);
  Claim(*other_.server, 5, true);
  const vcl::DataPacketPtr renewed = Claim(*server_, 5, false);
  ASSERT_EQ(Holders(renewed), std::vector<std::string>{"8002 乙"});
  EXPECT_GE(Held(renewed), 20);
  store_->AgeClaims(protocol::kClaimSeconds + 1);
  changes = Ask(*server_, changes.next);
  EXPECT_EQ(Shown(changes, 5), "waiting   ");
  EXPECT_TRUE(Holders(Claim(*server_, 5, false)).empty());
  EXPECT_EQ(Shown(Ask(*other_.server), 5), "waiting  8001 甲");
}

TEST_F(LiveDesk, AColleaguesReplyAndDeleteReachTheListAsTheyAre) {
  // Nothing changed since the list: nothing to show, though the entries'
  // own last changes (their seeding) are among the numbers read again.
  const Changes before = Ask(*server_);
  EXPECT_EQ(before.rows->RowCount(), 0u);
  other_.server->UpdateByServerFlag("USER_IDEA_UPDATE", "乙的回复~02~8002~1");
  other_.server->UpdateByServerFlag("USER_IDEA_DELETE", "5");
  const Changes changes = Ask(*server_, before.next);
  EXPECT_GT(changes.next, before.next);
  EXPECT_EQ(Shown(changes, 1), "replied 8002  ");
  EXPECT_EQ(Shown(changes, 5), "deleted 8002  ");
  EXPECT_EQ(Ids(*changes.rows).size(), 2u);
  EXPECT_EQ(Cell(*changes.rows, 0, "answ") + Cell(*changes.rows, 1, "answ"), "乙的回复");

  // A later change comes with the next answer; what came before is answered
  // again as it is now, never as it was.
  other_.server->UpdateByServerFlag("USER_IDEA_UPDATE", "再回复~02~8002~6");
  const Changes later = Ask(*server_, changes.next);
  EXPECT_EQ(Shown(later, 6), "replied 8002  ");
  EXPECT_EQ(Shown(later, 5), "deleted 8002  ");
  // The version check stays the guard.
  EXPECT_THROW(server_->UpdateByServerFlag("USER_IDEA_UPDATE", "甲的回复~01~8001~1"),
               server::RequestError);
}

// Who replied or deleted comes with their name, as the store's operators
// name them; an entry only claimed names nobody.
TEST_F(LiveDesk, TheNewsNamesTheColleagueWhoRepliedOrDeleted) {
  const std::int64_t before = session_.store->LatestChange();
  const Changes listed = Ask(*server_);
  other_.server->UpdateByServerFlag("USER_IDEA_UPDATE", "乙的回复~02~8002~1");
  other_.server->UpdateByServerFlag("USER_IDEA_DELETE", "5");
  Claim(*other_.server, 10, false);

  const Changes changes = Ask(*server_, listed.next);
  std::map<std::int64_t, std::string> answered;
  const std::vector<std::int64_t> ids = Ids(*changes.rows);
  for (std::size_t row = 0; row < ids.size(); ++row) {
    answered[ids[row]] = Cell(*changes.rows, row, protocol::Name(changed::kBy)) + " " +
                         Cell(*changes.rows, row, protocol::Name(changed::kByName));
  }
  const std::map<std::int64_t, std::string> expected = {{1, "8002 乙"}, {5, "8002 乙"}, {10, " "}};
  EXPECT_EQ(answered, expected);

  server::EntryFilter filter;
  filter.begin = vcl::TDateTime::FromParts(2024, 5, 1, 0, 0, 0);
  filter.end = vcl::TDateTime::FromParts(2024, 5, 31, 23, 59, 59);
  std::map<std::int64_t, std::string> stored;
  for (const server::EntryNews& entry : session_.store->ChangesSince(before, filter)) {
    stored[entry.id] = entry.by + " " + entry.byName;
  }
  EXPECT_EQ(stored, expected);
}

TEST_F(LiveDesk, NewEntriesMatchingTheListAreCountedUntilListedAgain) {
  store_->AddEntry(11, May(20), "13800000001");
  store_->AddEntry(12, May(21), "13800000002");
  store_->AddEntry(13, vcl::TDateTime::FromParts(2023, 1, 1, 0, 0, 0), "13800000001");
  Changes changes = Ask(*server_);
  EXPECT_EQ(changes.newEntries, 2);
  EXPECT_EQ(Shown(changes, 11), "-");
  Claim(*other_.server, 1, false);
  EXPECT_EQ(Ask(*server_, changes.next).newEntries, 2);

  // A list of region 02 only: one of them is its.
  QueryValues region;
  region.begin = "2024-04-01";
  region.end = "2024-06-30";
  region.cityCode = "02";
  server_->OpenByServerFlag("USER_IDEA_QUERY", QueryText(region));
  EXPECT_EQ(Ask(*server_).newEntries, 0);
  store_->AddEntry(14, May(22), "13800000002");
  store_->AddEntry(15, May(22), "13800000001");
  EXPECT_EQ(Ask(*server_).newEntries, 1);
}

TEST_F(LiveDesk, ANewEntryRepliedOrDeletedByAColleagueIsCountedNoMore) {
  QueryValues waiting;
  waiting.notReplied = true;
  waiting.cityCode = "02";
  server_->OpenByServerFlag("USER_IDEA_QUERY", QueryText(waiting));
  store_->AddEntry(11, May(20), "13800000002");
  store_->AddEntry(12, May(21), "13800000002");
  Changes changes = Ask(*server_);
  ASSERT_EQ(changes.newEntries, 2);

  // The colleague lists them, replies to one and deletes the other.
  other_.server->OpenByServerFlag("USER_IDEA_QUERY", QueryAllText("8002"));
  other_.server->UpdateByServerFlag("USER_IDEA_UPDATE", "乙的回复~02~8002~11");
  changes = Ask(*server_, changes.next);
  EXPECT_EQ(changes.newEntries, 1);
  other_.server->UpdateByServerFlag("USER_IDEA_DELETE", "12");
  EXPECT_EQ(Ask(*server_, changes.next).newEntries, 0);
}

// The store answers the changes a list may show: those gone, and those of
// entries within its fixed filters, whatever else changed in the store.
TEST_F(LiveDesk, ChangesAreThoseOfEntriesTheListsFixedFiltersHold) {
  const std::int64_t before = session_.store->LatestChange();
  other_.server->UpdateByServerFlag("USER_IDEA_UPDATE", "回复~01~8002~1");  // home 01, May
  other_.server->UpdateByServerFlag("USER_IDEA_UPDATE", "回复~02~8002~5");  // home 02, May
  other_.server->UpdateByServerFlag("USER_IDEA_UPDATE", "回复~02~8002~4");  // home 02, June
  other_.server->UpdateByServerFlag("USER_IDEA_DELETE", "3");               // home 01, April
  Claim(*other_.server, 6, false);                                          // home 13, May

  const struct {
    const char* name;
    std::optional<std::string> phone, homeCity;
    int lastDay;  // of June; 0: May only
    std::vector<std::int64_t> ids;
  } cases[] = {
      {"May", {}, {}, 0, {1, 5, 3, 6}},
      {"May, home 02", {}, "02", 0, {5, 3}},
      {"May, one phone", "13800000001", {}, 0, {1, 3}},
      {"May and June, home 02", {}, "02", 30, {5, 4, 3}},
      {"a home region of no entry", {}, "99", 30, {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server::EntryFilter filter;
    filter.begin = vcl::TDateTime::FromParts(2024, 5, 1, 0, 0, 0);
    filter.end = c.lastDay == 0 ? vcl::TDateTime::FromParts(2024, 5, 31, 23, 59, 59)
                                : vcl::TDateTime::FromParts(2024, 6, c.lastDay, 23, 59, 59);
    filter.phone = c.phone;
    filter.homeCity = c.homeCity;
    filter.notReplied = true;  // not a fixed filter: replied entries come all the same
    std::vector<std::int64_t> ids;
    for (const server::EntryNews& entry : session_.store->ChangesSince(before, filter)) {
      ids.push_back(entry.id);
    }
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(LiveDesk, AnotherSessionsChangeIsSignalled) {
  const std::unique_ptr<server::ChangeSignal> signal = server_->WatchChanges();
  const auto signalled = [&signal](std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
      if (const int socket = signal->Socket(); socket >= 0) {
        pollfd watched{socket, POLLIN, 0};
        poll(&watched, 1, 50);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (signal->Changed()) return true;
    }
    return false;
  };
  EXPECT_FALSE(signalled(std::chrono::milliseconds(300)));
  other_.server->UpdateByServerFlag("USER_IDEA_UPDATE", "乙的回复~02~8002~1");
  EXPECT_TRUE(signalled(std::chrono::seconds(5)));
  EXPECT_FALSE(signalled(std::chrono::milliseconds(300)));
  Claim(*other_.server, 5, false);
  EXPECT_TRUE(signalled(std::chrono::seconds(5)));
}

TEST_F(LiveDesk, MalformedRequestsAreRefusedNamingTheValue) {
  const struct {
    const char* flag;
    std::string parameters;
    const char* refusal;
  } cases[] = {
      {"USER_IDEA_CLAIM", "1~8001", "参数"},
      {"USER_IDEA_CLAIM", "1~8002~0", "8002"},
      {"USER_IDEA_CLAIM", "1~8001~2", "占用方式"},
      {"USER_IDEA_CLAIM", "99~8001~0", "不在当前查询结果中"},
      {"USER_IDEA_CHANGES", "-1~8001", "变更序号“-1”"},
      {"USER_IDEA_CHANGES", "x~8001", "变更序号“x”"},
      {"USER_IDEA_CHANGES", "0~8002", "8002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameters);
    try {
      server_->OpenByServerFlag(c.flag, c.parameters);
      ADD_FAILURE() << "accepted";
    } catch (const server::RequestError& error) {
      EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
    }
  }
  server_->ForgetList();
  EXPECT_THROW(server_->OpenByServerFlag("USER_IDEA_CHANGES", "0~8001"), server::RequestError);
}

}  // namespace
}  // namespace server_test
