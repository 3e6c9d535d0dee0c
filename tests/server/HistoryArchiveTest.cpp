/*
 * Exercises the reply history and the archive of deleted entries from two sides: operator sessions
 * send flagged update and delete requests, and `Administration()` then reads what was kept and
 * restores it, one entry at a time or in bulk. Results are checked in the archive, in the stored
 * entries and, for one restored entry, in a fresh listing. A session replies against the list it
 * last queried, so the tests send a new query before replying to a restored entry.
 */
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
  // The value counts days, so 1.0 / 86400 is one second; the margin at both ends tolerates a
  // stored time slightly off the clock read here.
  const double before = vcl::Now().Value() - 1.0 / 86400;
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "初稿~01~8001~2");
  // The refused reply sits between accepted ones, so recording refused attempts would give a
  // fourth row and shift the later ones.
  EXPECT_THROW(server_->UpdateByServerFlag("USER_IDEA_UPDATE", "错区~05~8001~2"),
               server::RequestError);
  // The leading blanks and the line break must come back unchanged, and the empty field between
  // the two separators must be kept as an empty `cityid`.
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "  终稿\r\n~~8001~2");
  Session other = OpenSession("8003");
  other.server->UpdateByServerFlag("USER_IDEA_UPDATE", "补充~99~8003~2");

  const std::vector<server::HistoryEntry> history = Administration().ReplyHistory(2);
  const struct {
    const char *answ, *cityid, *staffno;
  } expected[] = {{"初稿", "01", "8001"}, {"  终稿\r\n", "", "8001"}, {"补充", "99", "8003"}};
  // This has to stop the test on a mismatch, because the loop runs to the history's size and would
  // index past `expected` if the history were longer.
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
  // Deleting 7 before 1 puts 1 first in the archive. The bulk test deletes in ascending order and
  // gets descending ids, so together they rule out an order by id.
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
  // Entry 1 had no reply, and the archive keeps that as no value rather than as empty text.
  EXPECT_FALSE(archive[0].answ);

  Administration().Restore(7);
  const vcl::DataPacketPtr list = Query(QueryAllText());
  const std::vector<std::int64_t> ids = Ids(*list);
  ASSERT_TRUE(Listed(ids, 7));
  const std::size_t row = std::find(ids.begin(), ids.end(), 7) - ids.begin();
  EXPECT_EQ(Cell(*list, row, Name(kQues)), "问七");
  EXPECT_EQ(Cell(*list, row, Name(kAnsw)), "感谢反馈");
  // The reply's author, 8002, comes back with the entry; the worker who deleted it, 8001, does not
  // take that place.
  EXPECT_EQ(Cell(*list, row, Name(kStaffNo)), "8002");
  ASSERT_EQ(Administration().Archive().size(), 1u);
  EXPECT_EQ(Administration().Archive()[0].id, 1);

  // A list from before the delete is out of date; the restored entry is an
  // entry like any other once listed again.
  Session stale = OpenSession("8002");
  // After this pair entry 7 exists again, so the refusal below cannot come from the entry being
  // absent; it has to come from the change since the stale session listed it.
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
  // Three ways of not being in the archive: 4 was deleted but is already restored, 5 is still in
  // place, and 999 was never deleted here.
  for (const std::int64_t id : {4, 5, 999}) {
    SCOPED_TRACE(id);
    EXPECT_THROW(Administration().Restore(id), server::StoreError);
  }
  EXPECT_TRUE(Stored(4).exists);
  EXPECT_TRUE(Stored(5).exists);
}

// Keeps the order of the entries, so comparing its result checks the order as well as which ids
// are there.
std::vector<std::int64_t> IdsOf(const std::vector<server::ArchivedEntry>& entries) {
  std::vector<std::int64_t> ids;
  for (const server::ArchivedEntry& entry : entries) ids.push_back(entry.id);
  return ids;
}

TEST_F(HistoryArchive, BulkRestoreTakesAWorkersDeletesOrATimeRangeAndADryRunChangesNothing) {
  // Taken before the first delete, with `after` taken past the last, so the range between them
  // covers all four deletes with two seconds to spare.
  const vcl::TDateTime before(vcl::Now().Value() - 2.0 / 86400);
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "1");
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "4");
  Session other = OpenSession("8003");
  other.server->UpdateByServerFlag("USER_IDEA_DELETE", "9");
  other.server->UpdateByServerFlag("USER_IDEA_DELETE", "10");
  const vcl::TDateTime after(vcl::Now().Value() + 2.0 / 86400);
  using Ids = std::vector<std::int64_t>;

  struct Case {
    const char* what;
    const char* by;  // nullptr: anyone
    // An empty bound leaves that side of the range open.
    std::optional<vcl::TDateTime> from, to;
    Ids taken;  // most recently deleted first
  };
  const vcl::TDateTime longAgo = vcl::TDateTime::FromParts(2001, 1, 1);
  // 8001 deletes 1 then 4, and 8003 deletes 9 then 10, so newest first gives 10, 9, 4, 1, and a
  // worker filter keeps one pair of it. The cases share one archive, so a dry run that really
  // restored would leave later cases short.
  const std::vector<Case> dryRuns = {
      {"one worker's deletes", "8003", {}, {}, {10, 9}},
      {"a time range", nullptr, before, after, {10, 9, 4, 1}},
      {"from a moment on", nullptr, before, {}, {10, 9, 4, 1}},
      {"up to a moment", nullptr, {}, longAgo, {}},
      {"a worker within a range", "8001", before, after, {4, 1}},
      {"a worker outside the range", "8001", longAgo, longAgo, {}},
      {"a worker who deleted nothing", "8002", {}, {}, {}},
  };
  for (const Case& c : dryRuns) {
    SCOPED_TRACE(c.what);
    server::DeletedFilter filter;
    if (c.by != nullptr) filter.deletedBy = c.by;
    filter.from = c.from;
    filter.to = c.to;
    EXPECT_EQ(IdsOf(Administration().RestoreDeleted(filter, true)), c.taken);
  }
  EXPECT_EQ(IdsOf(Administration().Archive()), (Ids{10, 9, 4, 1})) << "a dry run restores nothing";
  for (const std::int64_t id : {1, 4, 9, 10}) EXPECT_FALSE(Stored(id).exists) << id;

  const std::vector<server::ArchivedEntry> restored =
      Administration().RestoreDeleted({"8003", {}, {}}, false);
  ASSERT_EQ(IdsOf(restored), (Ids{10, 9}));
  EXPECT_EQ(restored[1].deletedBy, "8003");
  // The blanks around this reply must survive both the archive and the restore.
  EXPECT_EQ(restored[1].answ, " 好的 ");
  EXPECT_EQ(Stored(9).answ, " 好的 ");
  EXPECT_EQ(Stored(9).staffno, "8003");
  EXPECT_TRUE(Stored(10).exists);
  EXPECT_EQ(IdsOf(Administration().Archive()), (Ids{4, 1}));

  // The range still covers all four deletes, but 10 and 9 have left the archive, so only 4 and 1
  // are taken.
  EXPECT_EQ(IdsOf(Administration().RestoreDeleted({{}, before, after}, false)), (Ids{4, 1}));
  EXPECT_TRUE(Administration().Archive().empty());
  EXPECT_TRUE(Stored(1).exists);
  EXPECT_TRUE(Stored(4).exists);
  EXPECT_TRUE(Administration().RestoreDeleted({{}, before, after}, false).empty())
      << "restored entries are restored once";
  // Restored entries are entries like any other once listed again.
  Query(QueryAllText());
  server_->UpdateByServerFlag("USER_IDEA_UPDATE", "恢复后回复~01~8001~10");
  EXPECT_EQ(Stored(10).answ, "恢复后回复");
}

TEST_F(HistoryArchive, BulkRestoreOfAnIdHeldAgainChangesNothingAndNamesIt) {
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "4");
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "5");
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "8");
  // Entry 5's id is given to a new entry meanwhile.
  server::SeedData reused;
  // The seeded entry has its own text and no reply, so it can be told from the archived entry 5.
  reused.entries.push_back({5, vcl::TDateTime::FromParts(2024, 5, 11), "13800000002", "新",
                            "新的留言", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  Administration().Seed(reused);

  // The dry run must report the same conflict as the real restore, so that it foretells the
  // outcome.
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "restore");
    try {
      Administration().RestoreDeleted({"8001", {}, {}}, dryRun);
      ADD_FAILURE() << "an id held again was restored over";
    } catch (const server::StoreError& error) {
      EXPECT_EQ(std::string(error.what()),
                "编号 5 已有留言，无法恢复；没有恢复任何留言，请先处理这些编号。");
    }
  }
  // Nobody holds 4 or 8, yet they stay deleted: one conflicting id refuses the whole batch.
  EXPECT_FALSE(Stored(4).exists);
  EXPECT_FALSE(Stored(8).exists);
  EXPECT_EQ(IdsOf(Administration().Archive()), (std::vector<std::int64_t>{8, 5, 4}));
  const std::optional<server::StoredEntry> held = Administration().FindEntry(5);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->version, 1) << "the new entry is untouched";

  // Once the new entry is deleted too, its deletion is the one restored;
  // the earlier entry of that id stays in the archive.
  Query(QueryAllText());
  server_->UpdateByServerFlag("USER_IDEA_DELETE", "5");
  // Newest first, the archive now holds 5, 8, 5, 4. Only the first 5 is taken, since the id can be
  // held once, which leaves 5, 8, 4.
  EXPECT_EQ(IdsOf(Administration().RestoreDeleted({"8001", {}, {}}, false)),
            (std::vector<std::int64_t>{5, 8, 4}));
  EXPECT_EQ(Stored(5).exists, true);
  // The entry had version 1 before its delete and returns with 2, so a list that holds version 1
  // no longer matches it.
  EXPECT_EQ(Administration().FindEntry(5)->version, 2);
  const std::vector<server::ArchivedEntry> left = Administration().Archive();
  ASSERT_EQ(IdsOf(left), (std::vector<std::int64_t>{5}));
  // This text belongs to the first entry 5, which shows that the older deletion is the one left
  // behind.
  EXPECT_EQ(left[0].ques, "问五");
}

}  // namespace
}  // namespace server_test
