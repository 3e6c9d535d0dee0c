#include <gtest/gtest.h>

#include <algorithm>

#include "protocol/ListShape.h"
#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using namespace protocol::feedback_list;
using protocol::Name;

using HistoryArchive = ServerFixture;

bool Listed(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST_F(HistoryArchive, EveryAcceptedReplyIsKeptInOrder) {
  const double before = vcl::Now().Value() - 1.0 / 86400;
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "初稿~01~8001~2");
  EXPECT_THROW(server_->UpdateByServerFlag("USER_IDEA_UPDATE", "错区~05~8001~2"),
               server::RequestError);
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "  终稿\r\n~~8001~2");
  Session other = OpenSession("8003");
  other.server->UpdateByServerFlag("USER_IDEA_UPDATE", "补充~99~8003~2");

  const std::vector<server::HistoryEntry> history = Administration().ReplyHistory(2);
  const struct {
    const char *answ, *cityid, *staffno;
  } expected[] = {{"初稿", "01", "8001"}, {"  终稿\r\n", "", "8001"}, {"补充", "99", "8003"}};
  ASSERT_EQ(history.size(), std::size(expected));
  for (std::size_t i = 0; i < history.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(history[i].entryId, 2);
    EXPECT_EQ(history[i].answ, expected[i].answ);
    EXPECT_EQ(history[i].cityid, expected[i].cityid);
    EXPECT_EQ(history[i].staffno, expected[i].staffno);
    EXPECT_GE(history[i].repliedAt.Value(), before);
    EXPECT_LE(history[i].repliedAt.Value(), vcl::Now().Value() + 1.0 / 86400);
  }
  EXPECT_TRUE(Administration().ReplyHistory(1).empty());
}

TEST_F(HistoryArchive, ADeletedEntryIsArchivedAndRestoredWithItsText) {
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "7");
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "1");
  EXPECT_FALSE(Listed(QueryIds(QueryAllText()), 7));

  const std::vector<server::ArchivedEntry> archive = Administration().Archive();
  ASSERT_EQ(archive.size(), 2u);
  EXPECT_EQ(archive[0].id, 1) << "most recently deleted first";
  EXPECT_EQ(archive[1].id, 7);
  EXPECT_EQ(archive[1].callerno, "15900000003");
  EXPECT_EQ(archive[1].ques, "问七");
  EXPECT_EQ(archive[1].answ, "感谢反馈");
  EXPECT_EQ(archive[1].deletedBy, "8001");
  EXPECT_FALSE(archive[0].answ);

  Administration().Restore(7);
  const vcl::DataPacketPtr list = Query(QueryAllText());
  const std::vector<std::int64_t> ids = Ids(*list);
  ASSERT_TRUE(Listed(ids, 7));
  const std::size_t row = std::find(ids.begin(), ids.end(), 7) - ids.begin();
  EXPECT_EQ(Cell(*list, row, Name(kQues)), "问七");
  EXPECT_EQ(Cell(*list, row, Name(kAnsw)), "感谢反馈");
  EXPECT_EQ(Cell(*list, row, Name(kStaffNo)), "8002");
  ASSERT_EQ(Administration().Archive().size(), 1u);
  EXPECT_EQ(Administration().Archive()[0].id, 1);

  // A list from before the delete is out of date; the restored entry is an
  // entry like any other once listed again.
  Session stale = OpenSession("8002");
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "7");
  Administration().Restore(7);
  try {
    stale.server->UpdateByServerFlag("USER_IDEA_UPDATE", "旧列表的回复~02~8002~7");
    ADD_FAILURE() << "a reply on a list from before the restore was applied";
  } catch (const server::RequestError& e) {
    EXPECT_EQ(std::string(e.what()), "该留言已有改动，请重新查询后再操作");
  }
  Query(QueryAllText());
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "恢复后回复~01~8001~7");
  EXPECT_EQ(Stored(7).answ, "恢复后回复");
}

TEST_F(HistoryArchive, RestoringWhatTheArchiveDoesNotHoldIsRefused) {
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "4");
  Administration().Restore(4);
  for (const std::int64_t id : {4, 5, 999}) {
    SCOPED_TRACE(id);
    EXPECT_THROW(Administration().Restore(id), server::StoreError);
  }
  EXPECT_TRUE(Stored(4).exists);
  EXPECT_TRUE(Stored(5).exists);
}

}  // namespace
}  // namespace server_test
