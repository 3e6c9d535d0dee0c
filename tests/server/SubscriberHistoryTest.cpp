// A subscriber's messages and an entry's replies, on each kind of store,
// read by an operator's session.
#include <gtest/gtest.h>

#include "protocol/ListShape.h"
#include "protocol/RequestProtocol.h"
#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using SubscriberHistory = ServerFixture;
namespace messages = protocol::caller_messages;
namespace replies = protocol::reply_history;

// Sends one request through the session's server and takes the answer as a packet. Refusals pass
// through as exceptions, which the last test relies on.
vcl::DataPacketPtr Open(server::FeedbackServer& server, std::string_view flag,
                        const std::string& parameters) {
  return server.OpenByServerFlag(std::string(flag), parameters).AsPacket();
}

TEST_F(SubscriberHistory, EveryMessageOfTheNumberNewestFirstWithItsReply) {
  const vcl::DataPacketPtr found = Open(*server_, protocol::kCallerMessagesFlag, "13800000001");
  // This order fixes the row numbers used below: row 0 is entry 2, which has a reply, and row 2 is
  // entry 1, which has none.
  EXPECT_EQ(Ids(*found), (std::vector<std::int64_t>{2, 10, 1, 3}));
  EXPECT_EQ(Cell(*found, 0, protocol::Name(messages::kAnsw)), "已处理");
  EXPECT_EQ(Cell(*found, 0, protocol::Name(messages::kStaffNo)), "8001");
  EXPECT_EQ(Cell(*found, 2, protocol::Name(messages::kQues)), "问一");
  // Reply, operator and reply time are all NULL for an unreplied entry, not empty text. The column
  // index is dereferenced unchecked, so the column must be in the packet.
  EXPECT_TRUE(found->IsNull(2, *found->ColumnIndex(protocol::Name(messages::kAnsw))));
  EXPECT_TRUE(found->IsNull(2, *found->ColumnIndex(protocol::Name(messages::kStaffNo))));
  EXPECT_TRUE(found->IsNull(2, *found->ColumnIndex(protocol::Name(messages::kAnswDate))));
  EXPECT_EQ(found->Number(2, *found->ColumnIndex(protocol::Name(messages::kLogDate))),
            vcl::TDateTime::FromParts(2024, 5, 1).Value());

  // A reply and a delete by another operator show at the next request.
  Session other = OpenSession("8003");
  // Entry 1 gets a reply and entry 3 is deleted in a second session, while the first stays open
  // and must not answer from old data.
  other.server->UpdateByServerFlag("USER_IDEA_UPDATE", "已回电~01~8003~1");
  other.server->UpdateByServerFlag("USER_IDEA_DELETE", "3");
  const vcl::DataPacketPtr again = Open(*server_, protocol::kCallerMessagesFlag, "13800000001");
  // Entry 3 is gone and entry 1 is still in row 2: the order follows the messages, so a fresh
  // reply does not move an entry up.
  EXPECT_EQ(Ids(*again), (std::vector<std::int64_t>{2, 10, 1}));
  EXPECT_EQ(Cell(*again, 2, protocol::Name(messages::kAnsw)), "已回电");
  EXPECT_EQ(Cell(*again, 2, protocol::Name(messages::kStaffNo)), "8003");
  EXPECT_FALSE(again->IsNull(2, *again->ColumnIndex(protocol::Name(messages::kAnswDate))));

  // A number without messages gives an empty list, not an error.
  EXPECT_EQ(Open(*server_, protocol::kCallerMessagesFlag, "18600000009")->RowCount(), 0u);
}

TEST_F(SubscriberHistory, EveryReplyOfTheEntryOldestFirstWithWhoAndWhen) {
  // Date values count days, so 1.0 / 86400 is one second. Stored times have no fraction: a reply
  // made at 10:00:00.7 is stored as 10:00:00, before the unadjusted start.
  const double before = vcl::Now().Value() - 1.0 / 86400;
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "初稿~01~8001~1");
  Session other = OpenSession("8002");
  // A second reply to the same entry, by another operator and with region 99. Both must stay in
  // the history, each with its own operator.
  other.server->UpdateByServerFlag("USER_IDEA_UPDATE", "补充~99~8002~1");
  const vcl::DataPacketPtr history = Open(*server_, protocol::kReplyHistoryFlag, "1");
  ASSERT_EQ(history->RowCount(), 2u);
  EXPECT_EQ(Cell(*history, 0, protocol::Name(replies::kAnsw)), "初稿");
  EXPECT_EQ(Cell(*history, 0, protocol::Name(replies::kStaffNo)), "8001");
  EXPECT_EQ(Cell(*history, 1, protocol::Name(replies::kAnsw)), "补充");
  EXPECT_EQ(Cell(*history, 1, protocol::Name(replies::kCityId)), "99");
  EXPECT_EQ(Cell(*history, 1, protocol::Name(replies::kStaffNo)), "8002");
  const std::size_t when = *history->ColumnIndex(protocol::Name(replies::kRepliedAt));
  EXPECT_GE(history->Number(1, when), before);
  EXPECT_LE(history->Number(1, when), vcl::Now().Value() + 1.0 / 86400);
  // An entry that has no replies gives an empty history as well.
  EXPECT_EQ(Open(*server_, protocol::kReplyHistoryFlag, "4")->RowCount(), 0u);
}

TEST_F(SubscriberHistory, MalformedValuesAreRefused) {
  // Each request takes a single value, so a "~" is refused in both; the others are a number of 21
  // digits and an id that is not a number. The explicit std::string gives the pairs one type,
  // which the braced list needs.
  for (const auto& [flag, parameters] :
       {std::pair{protocol::kCallerMessagesFlag, std::string("13800000001~8001")},
        std::pair{protocol::kCallerMessagesFlag, std::string(21, '1')},
        std::pair{protocol::kReplyHistoryFlag, std::string("x")},
        std::pair{protocol::kReplyHistoryFlag, std::string("1~2")}}) {
    EXPECT_THROW(Open(*server_, flag, parameters), server::RequestError) << parameters;
  }
}

}  // namespace
}  // namespace server_test
