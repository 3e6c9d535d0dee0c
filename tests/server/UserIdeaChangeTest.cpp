/*
 * Sends update and delete requests as operator 8001 and then reads the entries back, directly or
 * through the query request, to see what changed. An update carries reply, region, operator and
 * entry id separated by "~"; a delete carries the id alone. Accepted requests must change just the
 * entry they name. Refused ones must give the exact message and leave the data as it was, so the
 * tables of bad input are followed by a look at the stored entries.
 */
#include <gtest/gtest.h>

#include "platform/data/DateTime.h"
#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using IdList = std::vector<std::int64_t>;
using UserIdeaChange = ServerFixture;

TEST_F(UserIdeaChange, UpdateStoresReplyRegionAndReplyingOperator) {
  const struct {
    const char* parameters;
    std::int64_t id;
    const char* answ;
    const char* cityid;
  } cases[] = {
      {"尊敬的【小鱼】：您好，已为您处理。~01~8001~1", 1, "尊敬的【小鱼】：您好，已为您处理。",
       "01"},
      {"  前后空格照存  ~99~8001~3", 3, "  前后空格照存  ", "99"},
      {"~02~8001~4", 4, "", "02"},
      {"改为省公司发布~~8001~7", 7, "改为省公司发布", ""},
      {"多行\r\n回复~13~8001~8", 8, "多行\r\n回复", "13"},
  };
  // Stored times are to the second.
  const double before = vcl::Now().Value() - 1.0 / 86400;
  // The rows reply to different entries, so none overwrites another. Blanks around the text, line
  // breaks, an empty reply and an empty region must all come back exactly as sent.
  for (const auto& c : cases) {
    server_->UpdateByServerFlag("USER_IDEA_UPDATE", c.parameters);
    const StoredReply stored = Stored(c.id);
    EXPECT_EQ(stored.answ, c.answ) << c.parameters;
    EXPECT_EQ(stored.cityid, c.cityid) << c.parameters;
    EXPECT_EQ(stored.staffno, kWorker) << c.parameters;
    // An ASSERT, because the next two lines dereference the time.
    ASSERT_TRUE(stored.answdate) << c.parameters;
    EXPECT_GE(stored.answdate->Value(), before) << c.parameters;
    EXPECT_LE(stored.answdate->Value(), vcl::Now().Value() + 1.0 / 86400) << c.parameters;
  }
  EXPECT_EQ(Stored(2).answ, "已处理") << "other entries keep their reply";
}

TEST_F(UserIdeaChange, UpdatedEntryLeavesTheUnrepliedList) {
  const std::string unreplied = QueryText({.notReplied = true});
  ASSERT_EQ(QueryIds(unreplied), (IdList{10, 5, 6, 1}));
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "已回复~01~8001~10");
  EXPECT_EQ(QueryIds(unreplied), (IdList{5, 6, 1}));
  // Entry 10 now also appears among the replies of 8001, so the update set the operator and not
  // only the text.
  EXPECT_EQ(QueryIds(QueryText({.staffNo = "8001"})), (IdList{2, 10, 8}));
  // An empty reply is stored as given and still counts as none.
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "~01~8001~2");
  // Entry 2 had a reply before, and emptying it puts the entry back into the unreplied list, ahead
  // of 5.
  EXPECT_EQ(QueryIds(unreplied), (IdList{2, 5, 6, 1}));
}

TEST_F(UserIdeaChange, RefusedUpdatesChangeNothing) {
  // The messages also show the order of checks. "' OR" has 4 characters, fits the limit and fails
  // as an unknown region, while the 11-character text is refused for its length. Id 0 is well
  // formed but not found, while -1 is refused as malformed. An empty request still counts as 1
  // parameter.
  const struct {
    const char* parameters;
    const char* message;
  } cases[] = {
      {"好~01~8001~1234", "用户心语记录 1234 不在当前查询结果中，请重新查询后再操作"},
      {"好~01~8001~0", "用户心语记录 0 不在当前查询结果中，请重新查询后再操作"},
      {"好~05~8001~1", "发布区域“05”不存在"},
      {"好~' OR~8001~1", "发布区域“' OR”不存在"},
      {"好~' OR '1'='1~8001~1", "发布区域“' OR '1'='1”过长（11 个字符），最多 4 个字符"},
      {"好~01~8002~1", "请求中的工号“8002”与当前登录工号“8001”不一致"},
      {"好~01~~1", "请求中的工号“”与当前登录工号“8001”不一致"},
      {"好~01~8001~", "缺少用户心语编号"},
      {"好~01~8001~abc", "用户心语编号“abc”无效，应为整数"},
      {"好~01~8001~1.5", "用户心语编号“1.5”无效，应为整数"},
      {"好~01~8001~-1", "用户心语编号“-1”无效，应为整数"},
      {"好~01~8001~1E3", "用户心语编号“1E3”无效，应为整数"},
      {"好~01~8001~ 1", "用户心语编号“ 1”无效，应为整数"},
      {"好~01~8001~1 OR 1=1", "用户心语编号“1 OR 1=1”无效，应为整数"},
      {"好~01~8001~1234567890123456", "用户心语编号“1234567890123456”无效，应为整数"},
      {"好~01~8001", "USER_IDEA_UPDATE 应有 4 个参数，实际收到 3 个"},
      {"好~的~01~8001~1", "USER_IDEA_UPDATE 应有 4 个参数，实际收到 5 个"},
      {"", "USER_IDEA_UPDATE 应有 4 个参数，实际收到 1 个"},
  };
  for (const auto& c : cases) {
    try {
      server_->UpdateByServerFlag("USER_IDEA_UPDATE", c.parameters);
      ADD_FAILURE() << "accepted: " << c.parameters;
    } catch (const server::RequestError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.parameters;
    }
    // Looked at after every row, so a refusal that had already written something is reported with
    // the request that caused it.
    EXPECT_EQ(Stored(1).answ, "<NULL>") << c.parameters;
    EXPECT_EQ(Stored(1).staffno, "<NULL>") << c.parameters;
  }
}

TEST_F(UserIdeaChange, DeleteRemovesOnlyThatEntry) {
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "5");
  EXPECT_FALSE(Stored(5).exists);
  // The rest of the list is compared whole, so a delete that took more than entry 5 would show.
  EXPECT_EQ(QueryIds(QueryText({})), (IdList{2, 10, 7, 8, 6, 9, 1}));
  try {
    // A deleted entry is refused with the same message as an id that never existed.
    server_->UpdateByServerFlag("USER_IDEA_DELETE", "5");
    ADD_FAILURE() << "deleted twice";
  } catch (const server::RequestError& e) {
    EXPECT_EQ(std::string(e.what()), "用户心语记录 5 不在当前查询结果中，请重新查询后再操作");
  }
}

TEST_F(UserIdeaChange, RefusedDeletesChangeNothing) {
  // Several rows begin with 5, the id of an existing entry. Reading only the leading digits would
  // delete it, and the count at the end would drop.
  const struct {
    const char* parameters;
    const char* message;
  } cases[] = {
      {"", "缺少用户心语编号"},
      {"999", "用户心语记录 999 不在当前查询结果中，请重新查询后再操作"},
      {"abc", "用户心语编号“abc”无效，应为整数"},
      {"5 OR 1=1", "用户心语编号“5 OR 1=1”无效，应为整数"},
      {"5.0", "用户心语编号“5.0”无效，应为整数"},
      {"5~6", "USER_IDEA_DELETE 应有 1 个参数，实际收到 2 个"},
      {"~", "USER_IDEA_DELETE 应有 1 个参数，实际收到 2 个"},
  };
  for (const auto& c : cases) {
    try {
      server_->UpdateByServerFlag("USER_IDEA_DELETE", c.parameters);
      ADD_FAILURE() << "accepted: " << c.parameters;
    } catch (const server::RequestError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.parameters;
    }
  }
  // The wider dates take in all ten entries, including those outside the range that the default
  // query lists.
  EXPECT_EQ(QueryIds(QueryText({.begin = "2024-04-01", .end = "2024-06-30"})).size(), 10u);
}

}  // namespace
}  // namespace server_test
