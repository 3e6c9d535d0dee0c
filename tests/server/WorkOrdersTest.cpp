#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/data/DateTime.h"
#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using WorkOrders = ServerFixture;

void ExpectSameOrder(const server::WorkOrder& actual, const server::WorkOrder& expected) {
  EXPECT_EQ(actual.workerNo, expected.workerNo);
  EXPECT_EQ(actual.callerNo, expected.callerNo);
  EXPECT_EQ(actual.message, expected.message);
  EXPECT_EQ(actual.values, expected.values);
  EXPECT_EQ(actual.createdAt, expected.createdAt);
}

// "yyyy-MM-dd hh:mm:ss" of this moment, which orders text as time.
std::string NowText() {
  const vcl::TDateTime::Parts p = vcl::Now().Decode();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

// A session records its orders under its own worker and at the moment it
// records them, whatever the order says, and sees only its own.
TEST_F(WorkOrders, RecordedOrdersComeBackInOrderWithTheirValues) {
  EXPECT_TRUE(server_->WorkOrders().empty());
  const server::WorkOrder orders[] = {
      {"8001",
       "13800000001",
       "问一",
       {"13800000001", "问一", "", "8001", "1"},
       "2024-06-01 10:00:00"},
      {"8002", "", "", {}, "2024-06-01 10:05:00"},
      {"8001", "15900000003", "it's ~ fine", {"a'b", "~", "--"}, "2024-06-02 08:00:00"},
  };
  const std::string before = NowText();
  for (const server::WorkOrder& order : orders) server_->RecordWorkOrder(order);
  const std::string after = NowText();
  const std::vector<server::WorkOrder> stored = server_->WorkOrders();
  ASSERT_EQ(stored.size(), std::size(orders));
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(i);
    server::WorkOrder expected = orders[i];
    expected.workerNo = kWorker;
    EXPECT_NE(stored[i].createdAt, expected.createdAt);
    EXPECT_GE(stored[i].createdAt, before);
    EXPECT_LE(stored[i].createdAt, after);
    expected.createdAt = stored[i].createdAt;
    ExpectSameOrder(stored[i], expected);
  }
  EXPECT_TRUE(OpenSession("8002").server->WorkOrders().empty());
}

// A work order filled in the work-order form keeps what the form said,
// comes back open with its id, beside the orders recorded without it.
TEST_F(WorkOrders, FiledOrdersKeepTheFormsValuesAndAreOpen) {
  server_->RecordWorkOrder({"8001", "13800000001", "旧的", {"4"}, "2024-06-01 10:00:00"});
  server::WorkOrder filed{
      "8003",     "13800000002", "网速太慢",       {"4", "00", "CUR"}, "2024-06-02 08:00:00",
      "故障报修", "紧急",        "晚上 ~ 'a' 更慢"};
  filed.state = std::string(server::kWorkOrderClosed);  // the server files it open
  const std::int64_t id = server_->FileWorkOrder(filed);
  const std::vector<server::WorkOrder> stored = server_->WorkOrders();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].category + stored[0].urgency + stored[0].description, "");
  EXPECT_EQ(stored[0].state, server::kWorkOrderOpen);
  EXPECT_LT(stored[0].id, id);
  const server::WorkOrder& back = stored[1];
  EXPECT_EQ(back.id, id);
  EXPECT_EQ(back.workerNo, kWorker);
  EXPECT_EQ(back.callerNo, "13800000002");
  EXPECT_EQ(back.message, "网速太慢");
  EXPECT_EQ(back.values, filed.values);
  EXPECT_EQ(back.category, "故障报修");
  EXPECT_EQ(back.urgency, "紧急");
  EXPECT_EQ(back.description, "晚上 ~ 'a' 更慢");
  EXPECT_EQ(back.state, server::kWorkOrderOpen);
  EXPECT_TRUE(OpenSession("8002").server->WorkOrders().empty());
}

}  // namespace
}  // namespace server_test
