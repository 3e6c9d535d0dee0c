#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "protocol/DeskRequests.h"
#include "protocol/ListShape.h"
#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using namespace protocol::feedback_list;
using protocol::Name;

const std::string kNewest(protocol::kNewestEntryFlag);
const std::string kUndo(protocol::kUndoDeleteFlag);

std::string Refusal(const std::function<void()>& request) {
  try {
    request();
  } catch (const server::RequestError& e) {
    return e.what();
  }
  return "<accepted>";
}

bool Listed(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

using NewestEntry = ServerFixture;

// The conflict view's road: refused, shown the newest version, then the
// operator's own reply goes through as a change of what they were shown,
// and only of that.
TEST_F(NewestEntry, ShowsTheOtherReplyAndLetsAChangeOfItThrough) {
  Session other = OpenSession("8002");
  other.server->UpdateByServerFlag("USER_IDEA_UPDATE", "8002 先回复~02~8002~1");
  EXPECT_NE(Refusal([&] {
              server_->UpdateByServerFlag("USER_IDEA_UPDATE", "我的回复~01~8001~1");
            }).find("该留言已被工号 8002 于"),
            std::string::npos);

  const vcl::DataPacketPtr newest = server_->OpenByServerFlag(kNewest, "1").AsPacket();
  ASSERT_EQ(newest->RowCount(), 1u);
  EXPECT_EQ(Ids(*newest), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(Cell(*newest, 0, Name(kAnsw)), "8002 先回复");
  EXPECT_EQ(Cell(*newest, 0, Name(kCityId)), "02");
  EXPECT_EQ(Cell(*newest, 0, Name(kStaffNo)), "8002");
  EXPECT_EQ(Cell(*newest, 0, Name(kCallerNo)), "13800000001");

  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "我的回复~01~8001~1");
  EXPECT_EQ(Stored(1).answ, "我的回复");
  EXPECT_EQ(Stored(1).staffno, "8001");

  // Seen is not forced: a change after the one shown is refused again.
  other.server->OpenByServerFlag(kNewest, "1");
  other.server->UpdateByServerFlag("USER_IDEA_UPDATE", "再改~02~8002~1");
  server_->OpenByServerFlag(kNewest, "1");
  Session third = OpenSession("8003");
  third.server->UpdateByServerFlag("USER_IDEA_UPDATE", "第三人~13~8003~1");
  EXPECT_NE(Refusal([&] {
              server_->UpdateByServerFlag("USER_IDEA_UPDATE", "又一次~01~8001~1");
            }).find("该留言已被工号 8003 于"),
            std::string::npos);
  EXPECT_EQ(Stored(1).answ, "第三人");
}

TEST_F(NewestEntry, AnEntryGoneOrNeverListedGivesNoRow) {
  Session other = OpenSession("8002");
  other.server->UpdateByServerFlag("USER_IDEA_DELETE", "4");
  EXPECT_EQ(server_->OpenByServerFlag(kNewest, "4").AsPacket()->RowCount(), 0u);
  EXPECT_EQ(Refusal([&] { server_->UpdateByServerFlag("USER_IDEA_UPDATE", "回复~01~8001~4"); }),
            "用户心语记录 4 不在当前查询结果中，请重新查询后再操作");
  const struct {
    const char* parameters;
    const char* refusal;
  } cases[] = {
      {"1234", "用户心语记录 1234 不在当前查询结果中，请重新查询后再操作"},
      {"abc", "用户心语编号“abc”无效，应为整数"},
      {"1~2", "USER_IDEA_NEWEST 应有 1 个参数，实际收到 2 个"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal([&] { server_->OpenByServerFlag(kNewest, c.parameters); }), c.refusal)
        << c.parameters;
  }
}

using UndoDelete = ServerFixture;

TEST_F(UndoDelete, OwnDeleteComesBackWithinTheWindowWithItsText) {
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "7");
  ASSERT_FALSE(Listed(QueryIds(QueryAllText()), 7));
  // Still inside the five minutes.
  store_->BackdateDelete(7, 4 * 60);
  server_->UpdateByServerFlag(kUndo, "7");
  const vcl::DataPacketPtr list = Query(QueryAllText());
  const std::vector<std::int64_t> ids = Ids(*list);
  ASSERT_TRUE(Listed(ids, 7));
  const std::size_t row = std::find(ids.begin(), ids.end(), 7) - ids.begin();
  EXPECT_EQ(Cell(*list, row, Name(kQues)), "问七");
  EXPECT_EQ(Cell(*list, row, Name(kAnsw)), "感谢反馈");
  EXPECT_EQ(Cell(*list, row, Name(kStaffNo)), "8002");
  EXPECT_TRUE(Administration().Archive().empty());
  // Back in the list, it is an entry like any other.
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "撤销后回复~01~8001~7");
  EXPECT_EQ(Stored(7).answ, "撤销后回复");
  EXPECT_EQ(Refusal([&] { server_->UpdateByServerFlag(kUndo, "7"); }),
            "用户心语记录 7 没有待撤销的删除");
}

TEST_F(UndoDelete, RefusedAfterTheWindowOrForSomeoneElsesDelete) {
  Session other = OpenSession("8002");
  other.server->UpdateByServerFlag("USER_IDEA_DELETE", "4");
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "5");
  store_->BackdateDelete(5, 5 * 60 + 2);
  const struct {
    server::FeedbackServer* session;
    const char* id;
    const char* refusal;  // the start of it
  } cases[] = {
      {server_, "4", "该留言是工号 8002 于 "},
      {server_, "5", "该留言于 "},
      {other.server.get(), "5", "该留言是工号 8001 于 "},
      {server_, "1", "用户心语记录 1 没有待撤销的删除"},
      {server_, "x", "用户心语编号“x”无效，应为整数"},
  };
  for (const auto& c : cases) {
    const std::string refusal = Refusal([&] { c.session->UpdateByServerFlag(kUndo, c.id); });
    EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << c.id << ": " << refusal;
  }
  EXPECT_NE(Refusal([&] {
              server_->UpdateByServerFlag(kUndo, "4");
            }).find("只有删除它的操作员可以撤销，如需恢复请联系管理员"),
            std::string::npos);
  EXPECT_NE(Refusal([&] {
              server_->UpdateByServerFlag(kUndo, "5");
            }).find("已超过可撤销的时间，如需恢复请联系管理员"),
            std::string::npos);
  EXPECT_EQ(Administration().Archive().size(), 2u) << "nothing came back";
  EXPECT_FALSE(Stored(4).exists);
  // Restoring stays the administrator's.
  Administration().Restore(5);
  EXPECT_TRUE(Stored(5).exists);
}

}  // namespace
}  // namespace server_test
