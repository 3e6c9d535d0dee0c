/*
 * Checks the SQLite store both directly and through a FeedbackServer placed on top of it. A store
 * is opened, in memory or in a temporary folder, and seeded with demo data for a fixed day. The
 * server then turns "~"-separated requests into packets, whose rows are compared with counts taken
 * from the same demo data or from an earlier request. The server works on a store it is given, so
 * in each test the store is declared first and outlives it. The last test needs no server: it
 * prepares unusable files and checks both the refusal and what is left on disk.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "platform/data/DataPacket.h"
#include "platform/data/TextRules.h"
#include "server/FeedbackServer.h"
#include "server/demo/DemoData.h"
#include "server/sqlite/SqliteSchema.h"
#include "server/sqlite/SqliteStore.h"
#include "tests/support/TempDir.h"

namespace {

using server::SqliteStore;
using vcl::TDateTime;

// Fixed rather than read from the clock, because the date ranges written in the requests below are
// chosen around it.
const TDateTime kToday = TDateTime::FromParts(2024, 6, 15);

// Requests below write dates as "yyyy-MM-dd"; the setting is put back afterwards.
class ShortDateSetting {
 public:
  // std::exchange installs the new pattern and hands back the old one in a single step, so saved_
  // holds the value to restore.
  explicit ShortDateSetting(std::string pattern)
      : saved_(std::exchange(vcl::FormatSettings().ShortDateFormat, std::move(pattern))) {}
  ~ShortDateSetting() { vcl::FormatSettings().ShortDateFormat = saved_; }
  // A copy would write the saved pattern back a second time, when its own lifetime ends.
  ShortDateSetting(const ShortDateSetting&) = delete;
  ShortDateSetting& operator=(const ShortDateSetting&) = delete;

 private:
  std::string saved_;
};

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SQLite creates the file if it is not there, which is how the foreign file below comes to be. A
// failed ASSERT leaves only this function, not the calling test.
void RunSql(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // EXPECT rather than ASSERT, so a failing statement still reaches the close below.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A store with the demo data ending on `today`.
std::unique_ptr<SqliteStore> DemoStore(const std::string& path, TDateTime today = kToday) {
  auto store = SqliteStore::Open(path);
  store->Seed(server::DemoSeedData(today));
  return store;
}

// Gives the refusal's text, or "opened" if there was none. A store that does open is a temporary
// and is gone before the return.
std::string OpenRefusal(const std::string& path) {
  try {
    SqliteStore::Open(path);
  } catch (const server::StoreError& e) {
    return e.what();
  }
  return "opened";
}

// A store seeded with the demo data: the server answers from it what the
// data says.
TEST(SqliteStore, ADemoStoreAnswersFromTheDemoData) {
  const ShortDateSetting isoDates("yyyy-MM-dd");
  // Built apart from the data DemoStore seeds, so the expected counts hold only while DemoSeedData
  // gives equal data for equal days.
  const server::SeedData demo = server::DemoSeedData(kToday);
  const auto store = DemoStore(":memory:");
  server::FeedbackServer server(*store, "8001");

  const auto count = [&](auto&& keep) {
    return static_cast<std::size_t>(std::count_if(demo.entries.begin(), demo.entries.end(), keep));
  };
  const TDateTime from = TDateTime::FromParts(2024, 5, 15);
  // An answer of blanks alone counts as none: for " \r\n" the search finds no other character and
  // returns npos, just as it does for an empty string.
  const auto unanswered = [](const server::SeedData::Entry& e) {
    return !e.answ || e.answ->find_first_not_of(" \t\r\n") == std::string::npos;
  };
  // The first two requests differ in one field, 0 or 1 after the dates, and the 1 narrows the list
  // to unanswered entries. The third expectation tests the operator but no date, so it relies on
  // all entries of 8002 falling within April to June.
  const struct {
    const char* parameters;
    std::size_t expected;
  } cases[] = {
      {"0~~2024-05-15 00:00:00~2024-06-15 23:59:59~0~0~~0~00~8001~8001",
       count([&](const auto& e) { return e.logdate.Value() >= from.Value(); })},
      {"0~~2024-05-15 00:00:00~2024-06-15 23:59:59~1~0~~0~00~8001~8001",
       count([&](const auto& e) { return e.logdate.Value() >= from.Value() && unanswered(e); })},
      {"0~~2024-04-01 00:00:00~2024-06-30 23:59:59~0~1~8002~0~00~8001~8001",
       count([&](const auto& e) { return e.staffno == "8002"; })},
  };
  for (const auto& c : cases) {
    // Without this, a case that matches nothing would pass by comparing 0 with 0.
    EXPECT_GT(c.expected, 0u) << c.parameters;
    EXPECT_EQ(server.OpenByServerFlag("USER_IDEA_QUERY", c.parameters).AsPacket()->RowCount(),
              c.expected)
        << c.parameters;
  }
  const vcl::DataPacketPtr regions = server.OpenByServerFlag("USER_IDEA_CITY_QUERY", "").AsPacket();
  EXPECT_EQ(regions->RowCount(), demo.regions.size());

  const std::string withProfile = demo.profiles.front().callerno;
  std::string withoutProfile;
  for (const auto& s : demo.subscribers) {
    if (std::none_of(demo.profiles.begin(), demo.profiles.end(),
                     [&](const auto& p) { return p.callerno == s.callerno; })) {
      // The search goes on, so the last subscriber without a profile is the one used; which one it
      // is does not matter.
      withoutProfile = s.callerno;
    }
  }
  ASSERT_FALSE(withoutProfile.empty());
  const auto firstCell = [&](const std::string& callerno) {
    return std::string(
        server.SPShouLi("ZEBSC_BOSS", "20027", callerno + "~8001").At(3).AsPacket()->Text(0, 0));
  };
  EXPECT_NE(firstCell(withProfile), "执行失败");
  EXPECT_EQ(firstCell(withoutProfile), "执行失败");
}

TEST(SqliteStore, ReopeningKeepsTheChanges) {
  const ShortDateSetting isoDates("yyyy-MM-dd");
  const test_support::TempDir dir;
  const std::string path = (dir.Path() / "store.sqlite").string();
  std::size_t seeded = 0;
  {
    const auto store = DemoStore(path);
    server::FeedbackServer server(*store, "8001");
    seeded = server
                 .OpenByServerFlag("USER_IDEA_QUERY",
                                   "0~~2024-01-01 00:00:00~2024-12-31 23:59:59~0~0~~0~00~8001~8001")
                 .AsPacket()
                 ->RowCount();
    // One entry goes and another is answered in place, so the count after reopening must be
    // exactly one lower.
    server.UpdateByServerFlag("USER_IDEA_DELETE", "1001");
    server.UpdateByServerFlag("USER_IDEA_UPDATE", "已答复~01~8001~1002");
  }
  // Opened without seeding: whatever is found now was read from the file. The block above has
  // already destroyed the server and the first store.
  const auto reopened = SqliteStore::Open(path);
  server::FeedbackServer server(*reopened, "8001");
  EXPECT_EQ(server
                .OpenByServerFlag("USER_IDEA_QUERY",
                                  "0~~2024-01-01 00:00:00~2025-12-31 23:59:59~0~0~~0~00~8001~8001")
                .AsPacket()
                ->RowCount(),
            seeded - 1);
  EXPECT_FALSE(reopened->FindEntry(1001));
  const std::optional<server::StoredEntry> replied = reopened->FindEntry(1002);
  ASSERT_TRUE(replied);
  EXPECT_EQ(replied->answ, "已答复");
  EXPECT_EQ(replied->staffno, "8001");
}

// Giving back its read memory leaves the store as it was: the file mapped
// again on the next read, the same rows.
TEST(SqliteStore, ReleasingMemoryKeepsTheStoreWorking) {
  const ShortDateSetting isoDates("yyyy-MM-dd");
  const test_support::TempDir dir;
  const auto store = DemoStore((dir.Path() / "store.sqlite").string());
  server::FeedbackServer server(*store, "8001");
  const std::string query = "0~~2024-01-01 00:00:00~2024-12-31 23:59:59~0~0~~0~00~8001~8001";
  const std::size_t rows = server.OpenByServerFlag("USER_IDEA_QUERY", query).AsPacket()->RowCount();
  server.ForgetList();
  sqlite3_stmt* mmap = nullptr;
  // The mapping limit belongs to a connection, so it is asked on the store's own handle; a second
  // connection would report its own value.
  ASSERT_EQ(sqlite3_prepare_v2(store->Handle(), "PRAGMA mmap_size", -1, &mmap, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(mmap), SQLITE_ROW);
  // 1LL << 30 is 1,073,741,824 bytes, the limit that must be in force after the release.
  EXPECT_EQ(sqlite3_column_int64(mmap, 0), 1LL << 30);
  sqlite3_finalize(mmap);
  EXPECT_EQ(server.OpenByServerFlag("USER_IDEA_QUERY", query).AsPacket()->RowCount(), rows);
  server.UpdateByServerFlag("USER_IDEA_DELETE", "1001");
  EXPECT_FALSE(store->FindEntry(1001));
}

TEST(SqliteStore, RefusesFilesItCannotUseAndLeavesThemAlone) {
  const test_support::TempDir dir;
  const auto newer = dir.Path() / "newer.sqlite";
  SqliteStore::Open(newer.string());
  // The stamp must stay above kSchemaVersion, or the file would no longer count as newer.
  RunSql(newer, "PRAGMA user_version = 7");
  const auto foreign = dir.Path() / "foreign.sqlite";
  RunSql(foreign, "CREATE TABLE work_orders (x); INSERT INTO work_orders VALUES (1)");
  const std::string foreignBytes = FileBytes(foreign);
  // Stamped as the first release's store, but not one it could have written:
  // its migration fails, and leaves the file as it was and no copy of it.
  const auto firstRelease = dir.Path() / "first-release.sqlite";
  RunSql(firstRelease, "CREATE TABLE user_idea (id INTEGER PRIMARY KEY); PRAGMA user_version = 1");
  const std::string firstReleaseBytes = FileBytes(firstRelease);

  EXPECT_NE(OpenRefusal(newer.string()).find("数据库结构版本为 7"), std::string::npos)
      << OpenRefusal(newer.string());
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text.
  EXPECT_EQ(OpenRefusal(foreign.string()).rfind("“" + foreign.string() + "”不是用户心语数据库", 0),
            0u)
      << OpenRefusal(foreign.string());
  EXPECT_EQ(FileBytes(foreign), foreignBytes) << "the other program's file is untouched";
  std::string failed;
  std::string failedDetail;  // SQLite's words, kept out of the message
  // OpenRefusal would drop the detail, so the error is caught here. If the open succeeds, both
  // strings stay empty and the checks below fail.
  try {
    SqliteStore::Open(firstRelease.string());
  } catch (const server::StoreError& e) {
    failed = e.what();
    failedDetail = e.Detail();
  }
  EXPECT_EQ(failed.rfind("“" + firstRelease.string() + "”的数据库结构无法从版本 1 升级到版本 " +
                             std::to_string(server::sqlite::kSchemaVersion) + "，未作任何改动。",
                         0),
            0u)
      << failed;
  EXPECT_EQ(failed.find("logdate"), std::string::npos) << failed;
  EXPECT_NE(failedDetail.find("logdate"), std::string::npos) << failedDetail;
  EXPECT_EQ(FileBytes(firstRelease), firstReleaseBytes);
  // The three are the files made above; a leftover copy or journal would be a fourth.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            3)
      << "a copy of the file was left behind";
  const std::string missing = "/nonexistent-directory/feedback.db";
  EXPECT_EQ(OpenRefusal(missing).rfind("无法打开数据库“" + missing + "”", 0), 0u)
      << OpenRefusal(missing);
}

}  // namespace
