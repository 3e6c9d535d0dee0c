/*
 * Opens stores in memory and on disk and checks them from outside, by counting rows with SQL on
 * the store's own handle. The demo data is built relative to the day passed to Store::Open, so the
 * tests fix that day and can compare counts, whole row dumps and server answers with literal
 * dates. The file tests work in steps on one path: a first connection writes or prepares the file
 * and is closed, then a second one shows what was kept or refused.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/DataPacket.h"
#include "platform/data/TextRules.h"
#include "server/FeedbackServer.h"
#include "server/Statement.h"
#include "server/Store.h"

namespace {

using server::Statement;
using server::Store;
using vcl::TDateTime;

// The literal dates in the SQL below depend on this day: two months back from it is 2024-04-15.
const TDateTime kToday = TDateTime::FromParts(2024, 6, 15);

// Returns -1 when the query yields no row, which no COUNT(*) can give, so a query without a result
// is not mistaken for a count of zero.
std::int64_t Count(Store& store, const char* sql) {
  Statement count(store.Handle(), sql);
  return count.Step() ? count.Integer(0) : -1;
}

// Every entry as one line of text, in id order.
std::vector<std::string> Entries(Store& store) {
  // A NULL reply is written as "<NULL>" to keep it apart from an empty one, while NULL regions and
  // operators read as empty. The order by id lets two dumps be compared position by position.
  Statement select(store.Handle(),
                   "SELECT id, logdate, callerno, nickname, ques, ifnull(answ, '<NULL>'), "
                   "ifnull(cityid, ''), ifnull(staffno, '') FROM user_idea ORDER BY id");
  std::vector<std::string> rows;
  while (select.Step()) {
    std::string row;
    // The bound must equal the number of columns selected above.
    for (int column = 0; column < 8; ++column) row += select.Text(column) + "|";
    rows.push_back(row);
  }
  return rows;
}

// A database file of this test's own, removed afterwards.
class TempDatabase {
 public:
  // The process id and test name keep parallel runs apart. A current test exists only while one is
  // running, so objects of this class must be created inside a test body.
  TempDatabase()
      : path_(std::filesystem::temp_directory_path() /
              ("server_store_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db")) {
    // Process ids are reused, so a file left by an interrupted run could have this name, and its
    // contents would be taken for an existing store.
    std::filesystem::remove(path_);
  }
  // Tests declare this object before the stores that use its path. Locals are destroyed in reverse
  // order, so the stores are gone before the file is removed.
  ~TempDatabase() { std::filesystem::remove(path_); }
  TempDatabase(const TempDatabase&) = delete;
  TempDatabase& operator=(const TempDatabase&) = delete;
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

TEST(DemoData, SeedIsPlausible) {
  const auto store = Store::Open(":memory:", kToday);
  // Both bounds are inclusive: equal bounds ask for an exact count, and 0, 0 says that such rows
  // must not occur. The 62 days at most are the whole range: 16 in April from the 15th, 31 in May
  // and 15 in June.
  const struct {
    const char* what;
    const char* sql;
    std::int64_t low, high;
  } checks[] = {
      {"entries", "SELECT COUNT(*) FROM user_idea", 200, 500},
      {"filter regions 01..13",
       "SELECT COUNT(*) FROM regions WHERE cityid IN ('01','02','03','04','05','06','07','08',"
       "'09','10','11','12','13')",
       13, 13},
      {"regions outside the filter range",
       "SELECT COUNT(*) FROM regions WHERE NOT (cityid BETWEEN '01' AND '13')", 1, 3},
      {"operators 8001..8003",
       "SELECT COUNT(*) FROM operators WHERE staffno IN ('8001','8002','8003')", 3, 3},
      {"answered", "SELECT COUNT(*) FROM user_idea WHERE trim(answ) <> ''", 50, 400},
      {"unanswered, NULL", "SELECT COUNT(*) FROM user_idea WHERE answ IS NULL", 10, 400},
      {"unanswered, empty", "SELECT COUNT(*) FROM user_idea WHERE answ = ''", 5, 400},
      {"unanswered, blanks", "SELECT COUNT(*) FROM user_idea WHERE answ <> '' AND trim(answ) = ''",
       5, 400},
      {"answered by an unknown operator or to an unknown region",
       "SELECT COUNT(*) FROM user_idea WHERE trim(answ) <> '' AND (staffno NOT IN "
       "(SELECT staffno FROM operators) OR cityid NOT IN (SELECT cityid FROM regions))",
       0, 0},
      {"unanswered with a replying operator",
       "SELECT COUNT(*) FROM user_idea WHERE ifnull(trim(answ), '') = '' AND staffno IS NOT NULL",
       0, 0},
      {"dated outside the two months up to today",
       "SELECT COUNT(*) FROM user_idea WHERE logdate < '2024-04-15 00:00:00' "
       "OR logdate > '2024-06-15 23:59:59'",
       0, 0},
      {"numbers not 11 digits of 13x, 15x, 18x",
       "SELECT COUNT(*) FROM user_idea WHERE NOT (callerno GLOB "
       "'1[358][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]')",
       0, 0},
      {"entries whose number has a profile",
       "SELECT COUNT(*) FROM user_idea WHERE callerno IN (SELECT callerno FROM profiles)", 100,
       500},
      {"entries whose number has none",
       "SELECT COUNT(*) FROM user_idea WHERE callerno NOT IN (SELECT callerno FROM profiles)", 1,
       150},
      {"entries of numbers without a home region",
       "SELECT COUNT(*) FROM user_idea WHERE callerno NOT IN (SELECT callerno FROM subscribers)", 0,
       0},
      {"days with entries", "SELECT COUNT(DISTINCT substr(logdate, 1, 10)) FROM user_idea", 40, 62},
  };
  for (const auto& c : checks) {
    const std::int64_t n = Count(*store, c.sql);
    // EXPECT, not ASSERT, so one run reports every bound that is missed.
    EXPECT_GE(n, c.low) << c.what;
    EXPECT_LE(n, c.high) << c.what;
  }
}

TEST(DemoData, SameTodaySameData) {
  const auto first = Store::Open(":memory:", kToday);
  const auto second = Store::Open(":memory:", kToday);
  const auto later = Store::Open(":memory:", TDateTime::FromParts(2024, 9, 1));
  EXPECT_EQ(Entries(*first), Entries(*second));
  // Another day moves the dates but not the number of entries.
  EXPECT_EQ(Entries(*first).size(), Entries(*later).size());
  EXPECT_NE(Entries(*first), Entries(*later));
  // Two months before 2024-09-01 is 2024-07-01, so an earlier entry would mean the dates do not
  // follow the day passed in.
  EXPECT_EQ(Count(*later, "SELECT COUNT(*) FROM user_idea WHERE logdate < '2024-07-01'"), 0);
}

// Requests below write dates as "yyyy-MM-dd"; the setting is put back afterwards.
class ShortDateSetting {
 public:
  // The exchange installs the new pattern and returns the old one in a single step, so saved_
  // holds what the destructor must put back.
  explicit ShortDateSetting(std::string pattern)
      : saved_(std::exchange(vcl::FormatSettings().ShortDateFormat, std::move(pattern))) {}
  ~ShortDateSetting() { vcl::FormatSettings().ShortDateFormat = saved_; }
  ShortDateSetting(const ShortDateSetting&) = delete;
  ShortDateSetting& operator=(const ShortDateSetting&) = delete;

 private:
  std::string saved_;
};

TEST(DemoData, ServerAnswersMatchTheStoredData) {
  const ShortDateSetting isoDates("yyyy-MM-dd");
  const auto store = Store::Open(":memory:", kToday);
  server::FeedbackServer server(*store);
  // Each request is paired with SQL that must select as many rows. The first query needs no upper
  // date, as the demo data ends on 2024-06-15. The third joins subscribers because "05" is matched
  // against the home region of the caller's number, not the region stored with the entry.
  const struct {
    const char* parameters;
    const char* sql;
  } cases[] = {
      {"0~~2024-05-15 00:00:00~2024-06-15 23:59:59~0~0~~0~00~8001~8001",
       "SELECT COUNT(*) FROM user_idea WHERE logdate >= '2024-05-15'"},
      {"0~~2024-05-15 00:00:00~2024-06-15 23:59:59~1~0~~0~00~8001~8001",
       "SELECT COUNT(*) FROM user_idea WHERE logdate >= '2024-05-15' AND ifnull(trim(answ), '') = "
       "''"},
      {"0~~2024-04-01 00:00:00~2024-06-30 23:59:59~0~1~8002~1~05~8001~8001",
       "SELECT COUNT(*) FROM user_idea u JOIN subscribers s ON s.callerno = u.callerno "
       "WHERE u.staffno = '8002' AND s.cityid = '05'"},
  };
  for (const auto& c : cases) {
    const vcl::Variant answer = server.OpenByServerFlag("8001", "USER_IDEA_QUERY", c.parameters);
    const std::int64_t expected = Count(*store, c.sql);
    // Without this, a request and a query that both find nothing would pass as equal.
    EXPECT_GT(expected, 0) << c.sql;
    EXPECT_EQ(static_cast<std::int64_t>(answer.AsPacket()->RowCount()), expected) << c.parameters;
  }
  const vcl::DataPacketPtr regions =
      server.OpenByServerFlag("8003", "USER_IDEA_CITY_QUERY", "").AsPacket();
  // An ASSERT, because the loop reads rows by index. The loop covers the first 13 rows, which must
  // be regions 01 to 13 in order; the fourteenth is only counted.
  ASSERT_EQ(regions->RowCount(), 14u);
  for (std::size_t row = 0; row < 13; ++row) {
    // Room for two digits and the terminator: row 0 gives "01" and row 12 gives "13".
    char id[3];
    std::snprintf(id, sizeof id, "%02zu", row + 1);
    EXPECT_EQ(regions->Text(row, 0), id);
    EXPECT_FALSE(regions->Text(row, 1).empty());
  }

  // Both numbers are picked from the store itself, so the test does not depend on which numbers
  // the demo data happens to contain.
  Statement withProfile(store->Handle(), "SELECT callerno FROM profiles LIMIT 1");
  ASSERT_TRUE(withProfile.Step());
  Statement withoutProfile(store->Handle(),
                           "SELECT callerno FROM subscribers "
                           "WHERE callerno NOT IN (SELECT callerno FROM profiles) LIMIT 1");
  ASSERT_TRUE(withoutProfile.Step());
  // Copies the cell into a string of its own, since the answer it comes from is a temporary that
  // ends with this statement.
  const auto firstCell = [&](const std::string& callerno) {
    return std::string(server.SPShouLi("8002", "ZEBSC_BOSS", "20027", callerno + "~8002")
                           .At(3)
                           .AsPacket()
                           ->Text(0, 0));
  };
  EXPECT_NE(firstCell(withProfile.Text(0)), "执行失败");
  EXPECT_EQ(firstCell(withoutProfile.Text(0)), "执行失败");
}

TEST(StoreFile, ReopeningKeepsTheDataWithoutReseeding) {
  TempDatabase file;
  std::int64_t seeded = 0;
  {
    // The inner block ends the server and this connection before the file is opened again, so the
    // checks below read what reached the file.
    const auto store = Store::Open(file.Path(), kToday);
    seeded = Count(*store, "SELECT COUNT(*) FROM user_idea");
    server::FeedbackServer server(*store);
    server.UpdateByServerFlag("8001", "USER_IDEA_DELETE", "1001");
    server.UpdateByServerFlag("8001", "USER_IDEA_UPDATE", "已答复~01~8001~1002");
  }
  // A different day on purpose: if opening seeded again, entries dated near the end of 2024 would
  // appear, and the last check would count them.
  const auto reopened = Store::Open(file.Path(), TDateTime::FromParts(2025, 1, 1));
  // One less than before, for the deleted entry 1001; the update of 1002 does not change the
  // count.
  EXPECT_EQ(Count(*reopened, "SELECT COUNT(*) FROM user_idea"), seeded - 1);
  EXPECT_EQ(Count(*reopened, "SELECT COUNT(*) FROM user_idea WHERE id = 1001"), 0);
  EXPECT_EQ(Count(*reopened,
                  "SELECT COUNT(*) FROM user_idea WHERE id = 1002 AND answ = '已答复' "
                  "AND staffno = '8001'"),
            1);
  EXPECT_EQ(Count(*reopened, "SELECT COUNT(*) FROM user_idea WHERE logdate >= '2024-07-01'"), 0);
}

TEST(StoreFile, RefusesWhatItCannotUse) {
  TempDatabase newer;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.Path().c_str(), &db), SQLITE_OK);
    // Gives an otherwise empty database a structure version that the store does not accept. The
    // number must come back in the message.
    server::Execute(db, "PRAGMA user_version = 7");
    sqlite3_close(db);
  }
  try {
    Store::Open(newer.Path(), kToday);
    ADD_FAILURE() << "opened a database of an unknown version";
  } catch (const server::StoreError& e) {
    EXPECT_EQ(std::string(e.what()), "数据库结构版本 7 不受支持");
  }

  // SQLite can create a missing file but not a missing directory, so this open fails.
  const std::string missing = "/nonexistent-directory/feedback.db";
  try {
    Store::Open(missing, kToday);
    ADD_FAILURE() << "opened " << missing;
  } catch (const server::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("无法打开数据库“" + missing + "”"), std::string::npos)
        << e.what();
  }
}

TEST(StoreFile, AFailedFirstOpenLeavesNoHalfSchema) {
  TempDatabase foreign;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.Path().c_str(), &db), SQLITE_OK);
    // This table makes the first open fail, as the EXPECT_THROW below requires.
    server::Execute(db, "CREATE TABLE work_orders (x)");
    sqlite3_close(db);
  }
  EXPECT_THROW(Store::Open(foreign.Path(), kToday), server::StoreError);
  // Looks at the file through SQLite directly, because opening it as a Store would try to create
  // the tables again.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(foreign.Path().c_str(), &db), SQLITE_OK);
  {
    // The block destroys the statement before sqlite3_close, which does not close a connection
    // that still has unfinalized statements. A count above 1 would mean that the failed open left
    // tables behind.
    Statement tables(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
    EXPECT_TRUE(tables.Step());
    EXPECT_EQ(tables.Integer(0), 1) << "only the table that was there before";
  }
  sqlite3_close(db);
}

}  // namespace
