// The SQLite store's migrations: a file of each released layout (built from
// the SQL fixtures in tests/fixtures/sqlite) opens as a store of this
// build's version with every row it held, has the layout a new store gets,
// leaves a copy of itself as it was, and is migrated whole or not at all,
// once, however the opening is cut short or shared.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/data/DateTime.h"
#include "server/sqlite/SqliteSchema.h"
#include "server/sqlite/SqliteStore.h"
#include "server/store/StoreTime.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using server::SqliteStore;

// One value as SQLite holds it: its type counts, so that a moment left as
// text is told from the same moment as a number.
struct Value {
  enum class Kind { Null, Integer, Text } kind = Kind::Null;
  std::int64_t integer = 0;
  std::string text;

  static Value Int(std::int64_t v) { return {Kind::Integer, v, {}}; }
  static Value Str(std::string v) { return {Kind::Text, 0, std::move(v)}; }
  bool IsNull() const { return kind == Kind::Null; }
  bool operator==(const Value&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null:
      return out << "NULL";
    case Value::Kind::Integer:
      return out << v.integer;
    case Value::Kind::Text:
      return out << "'" << v.text << "'";
  }
  return out;
}

using Row = std::vector<Value>;
using Rows = std::vector<Row>;

// A database file read and written with SQLite itself, as another program
// would.
class Database {
 public:
  explicit Database(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db_);
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Run(const std::string& sql) const {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << (error ? error : "") << " in " << sql.substr(0, 200);
    }
    sqlite3_free(error);
  }

  // `values` are bound to the statement's parameters in turn.
  Rows Query(const std::string& sql, const std::vector<std::string>& values = {}) const {
    Rows rows;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
      return rows;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      sqlite3_bind_text(select, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    while (sqlite3_step(select) == SQLITE_ROW) {
      Row row;
      for (int c = 0; c < sqlite3_column_count(select); ++c) {
        switch (sqlite3_column_type(select, c)) {
          case SQLITE_NULL:
            row.emplace_back();
            break;
          case SQLITE_INTEGER:
            row.push_back(Value::Int(sqlite3_column_int64(select, c)));
            break;
          default:
            row.push_back(
                Value::Str(reinterpret_cast<const char*>(sqlite3_column_text(select, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(select);
    return rows;
  }

  std::int64_t Number(const std::string& sql) const {
    const Rows rows = Query(sql);
    return rows.empty() || rows[0].empty() ? -1 : rows[0][0].integer;
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes `path` a file of a released layout from its fixture.
void BuildFromFixture(const std::string& path, const std::string& fixture) {
  const std::string sql = ReadText(fs::path(SQLITE_FIXTURES) / fixture);
  ASSERT_FALSE(sql.empty()) << fixture;
  Database(path).Run(sql);
}

constexpr const char* kEntryColumns =
    "id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate, home_cityid, "
    "version, changed_by, changed_at";
enum EntryColumn {
  kId,
  kLogdate,
  kCallerno,
  kNickname,
  kQues,
  kAnsw,
  kCityid,
  kStaffno,
  kAnswdate,
  kHomeCityid,
  kVersion,
  kChangedBy,
  kChangedAt
};

// The tables every version keeps as they were, each in a fixed order.
const char* const kKeptTables[] = {
    "SELECT * FROM regions ORDER BY cityid",
    "SELECT * FROM operators ORDER BY staffno",
    "SELECT * FROM subscribers ORDER BY callerno",
    "SELECT * FROM profiles ORDER BY callerno",
    "SELECT id, staffno, callerno, message, created FROM work_orders ORDER BY id",
    "SELECT * FROM work_order_values ORDER BY order_id, position",
};

// What a store holds, table by table, as SQLite gives it.
struct Contents {
  Rows entries;  // kEntryColumns, by id
  Rows history;  // reply_history, by seq
  Rows archive;  // deleted_entries, by seq
  std::vector<Rows> kept;
  bool operator==(const Contents&) const = default;
};

// A file of the first release has its own entry columns and no history or
// archive.
Contents ReadContents(const std::string& path) {
  const Database db(path);
  Contents contents;
  if (db.Number("PRAGMA user_version") == 1) {
    contents.entries = db.Query("SELECT * FROM user_idea ORDER BY id");
  } else {
    contents.entries =
        db.Query(std::string("SELECT ") + kEntryColumns + " FROM user_idea ORDER BY id");
    contents.history = db.Query("SELECT * FROM reply_history ORDER BY seq");
    contents.archive = db.Query("SELECT * FROM deleted_entries ORDER BY seq");
  }
  for (const char* table : kKeptTables) contents.kept.push_back(db.Query(table));
  return contents;
}

// A "yyyy-MM-dd hh:mm:ss" text as the store's count of seconds, converted
// the way the store converts a date-time.
Value Seconds(const Value& text) {
  if (text.IsNull()) return {};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  EXPECT_EQ(std::sscanf(text.text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s), 6)
      << text;
  return Value::Int(server::ToStoreSeconds(vcl::TDateTime::FromParts(y, mo, d, h, mi, s)));
}

// What the first release's file must become: its rows with moments in
// seconds, home regions from its subscribers, version 1, a replied entry's
// last change its reply, and every reply in the history (oldest first).
Contents FirstReleaseMigrated(const std::string& path) {
  const Database db(path);
  Contents expected;
  std::map<std::string, std::string> homes;
  for (const Row& s : db.Query("SELECT callerno, cityid FROM subscribers"))
    homes[s[0].text] = s[1].text;
  std::vector<std::tuple<std::int64_t, std::int64_t, Row>> replies;  // moment, id, history row
  for (Row row : db.Query("SELECT id, logdate, callerno, nickname, ques, answ, cityid, staffno, "
                          "answdate FROM user_idea ORDER BY id")) {
    row[kLogdate] = Seconds(row[kLogdate]);
    row[kAnswdate] = Seconds(row[kAnswdate]);
    const auto home = homes.find(row[kCallerno].text);
    row.push_back(home == homes.end() ? Value() : Value::Str(home->second));
    row.push_back(Value::Int(1));
    const bool replied =
        !row[kAnsw].IsNull() && !row[kStaffno].IsNull() && !row[kAnswdate].IsNull();
    row.push_back(replied ? row[kStaffno] : Value());
    row.push_back(replied ? row[kAnswdate] : Value());
    if (replied) {
      replies.emplace_back(
          row[kAnswdate].integer, row[kId].integer,
          Row{row[kId], row[kAnsw], row[kCityid].IsNull() ? Value::Str("") : row[kCityid],
              row[kStaffno], row[kAnswdate]});
    }
    expected.entries.push_back(std::move(row));
  }
  std::sort(replies.begin(), replies.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  std::int64_t seq = 0;
  for (auto& [moment, id, history] : replies) {
    history.insert(history.begin(), Value::Int(++seq));
    expected.history.push_back(std::move(history));
  }
  for (const char* table : kKeptTables) expected.kept.push_back(db.Query(table));
  return expected;
}

struct ReleasedLayout {
  const char* name;
  const char* fixture;
  int version;
  bool firstRelease;
};
const ReleasedLayout kLayouts[] = {
    {"FirstRelease", "v1.sql", 1, true},
    {"Version2Rowid", "v2-rowid.sql", 2, false},
    {"Version2WithoutRowid", "v2-without-rowid.sql", 2, false},
};

void PrintTo(const ReleasedLayout& layout, std::ostream* out) { *out << layout.fixture; }

class ReleasedLayoutTest : public ::testing::TestWithParam<ReleasedLayout> {};

// A file of a released layout, and what it must hold once migrated.
struct OldStore {
  std::string path;
  Contents expected;
};

OldStore MakeOldStore(const test_support::TempDir& dir, const ReleasedLayout& layout) {
  OldStore old;
  old.path = (dir.Path() / (std::string(layout.fixture) + ".sqlite")).string();
  BuildFromFixture(old.path, layout.fixture);
  old.expected = layout.firstRelease ? FirstReleaseMigrated(old.path) : ReadContents(old.path);
  return old;
}

std::int64_t UserVersion(const std::string& path) {
  return Database(path).Number("PRAGMA user_version");
}

// Every listed row, its texts copied.
struct ListedEntry {
  std::int64_t id, logdate, version;
  std::optional<std::string> callerno, ques, answ, cityid, nickname, homeCityId, homeCityName,
      staffno;
};
std::vector<ListedEntry> ListAll(server::Store& store) {
  struct Sink final : server::EntrySink {
    std::vector<ListedEntry> rows;
    static std::optional<std::string> Own(std::optional<std::string_view> v) {
      return v ? std::optional<std::string>(*v) : std::nullopt;
    }
    void Add(const server::EntryRow& r) override {
      rows.push_back({r.id, server::ToStoreSeconds(r.logdate), r.version, Own(r.callerno),
                      Own(r.ques), Own(r.answ), Own(r.cityid), Own(r.nickname), Own(r.homeCityId),
                      Own(r.homeCityName), Own(r.staffno)});
    }
  } sink;
  server::EntryFilter everything;
  everything.begin = vcl::TDateTime(-693'593.0);
  everything.end = vcl::TDateTime(2'958'465.0);
  store.ListEntries(everything, sink);
  return sink.rows;
}

std::optional<std::string> TextOf(const Value& v) {
  return v.IsNull() ? std::nullopt : std::optional<std::string>(v.text);
}

// The migrated store, through the store's own interface: it lists what the
// file held in the list's order, finds each entry and its replies, gives
// each worker's work orders, and takes replies and deletes.
void ExpectWorkingStore(SqliteStore& store, const Contents& expected) {
  std::map<std::string, std::string> regionNames;
  for (const Row& r : expected.kept[0]) regionNames[r[0].text] = r[1].text;
  Rows inListOrder = expected.entries;
  std::sort(inListOrder.begin(), inListOrder.end(), [](const Row& a, const Row& b) {
    return std::make_pair(-a[kLogdate].integer, a[kId].integer) <
           std::make_pair(-b[kLogdate].integer, b[kId].integer);
  });
  const std::vector<ListedEntry> listed = ListAll(store);
  ASSERT_EQ(listed.size(), inListOrder.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const Row& e = inListOrder[i];
    const ListedEntry& l = listed[i];
    SCOPED_TRACE("entry " + std::to_string(e[kId].integer));
    EXPECT_EQ(l.id, e[kId].integer);
    EXPECT_EQ(l.logdate, e[kLogdate].integer);
    EXPECT_EQ(l.version, e[kVersion].integer);
    EXPECT_EQ(l.callerno, TextOf(e[kCallerno]));
    EXPECT_EQ(l.nickname, TextOf(e[kNickname]));
    EXPECT_EQ(l.ques, TextOf(e[kQues]));
    EXPECT_EQ(l.answ, TextOf(e[kAnsw]));
    EXPECT_EQ(l.cityid, TextOf(e[kCityid]));
    EXPECT_EQ(l.staffno, TextOf(e[kStaffno]));
    EXPECT_EQ(l.homeCityId, TextOf(e[kHomeCityid]));
    const auto name = l.homeCityId ? regionNames.find(*l.homeCityId) : regionNames.end();
    EXPECT_EQ(l.homeCityName,
              name == regionNames.end() ? std::nullopt : std::optional<std::string>(name->second));

    const std::optional<server::StoredEntry> found = store.FindEntry(e[kId].integer);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->version, e[kVersion].integer);
    EXPECT_EQ(found->answ, TextOf(e[kAnsw]));
    EXPECT_EQ(
        found->answdate ? std::optional(server::ToStoreSeconds(*found->answdate)) : std::nullopt,
        e[kAnswdate].IsNull() ? std::nullopt : std::optional(e[kAnswdate].integer));
    std::vector<std::string> replies;
    for (const server::HistoryEntry& h : store.ReplyHistory(e[kId].integer)) {
      replies.push_back(h.staffno + "|" + h.cityid + "|" + h.answ + "|" +
                        std::to_string(server::ToStoreSeconds(h.repliedAt)));
    }
    std::vector<std::string> expectedReplies;
    for (const Row& h : expected.history) {
      if (h[1].integer == e[kId].integer) {
        expectedReplies.push_back(h[4].text + "|" + h[3].text + "|" + h[2].text + "|" +
                                  std::to_string(h[5].integer));
      }
    }
    EXPECT_EQ(replies, expectedReplies);
  }

  for (const Row& op : expected.kept[1]) EXPECT_TRUE(store.IsKnownOperator(op[0].text)) << op[0];
  EXPECT_FALSE(store.IsKnownOperator("9999"));
  std::size_t orderCount = 0;
  for (const Row& op : expected.kept[1]) {
    for (const server::WorkOrder& order : store.WorkOrders(op[0].text)) {
      ++orderCount;
      const auto stored =
          std::find_if(expected.kept[4].begin(), expected.kept[4].end(), [&](const Row& o) {
            return o[1].text == order.workerNo && o[2].text == order.callerNo &&
                   o[3].text == order.message && o[4].text == order.createdAt;
          });
      ASSERT_NE(stored, expected.kept[4].end()) << order.message;
      std::vector<std::string> values;
      for (const Row& v : expected.kept[5]) {
        if (v[0] == (*stored)[0]) values.push_back(v[2].text);
      }
      EXPECT_EQ(order.values, values) << order.message;
    }
  }
  EXPECT_EQ(orderCount, expected.kept[4].size());

  // The work-order form's orders and the reply templates of version 4 work
  // on the migrated store beside what it held.
  const std::string worker = expected.kept[1].front()[0].text;
  const std::size_t ordersBefore = store.WorkOrders(worker).size();
  server::WorkOrder filed{worker, "13800000001", "留言",  {"4", "00"}, "2026-12-24 10:00:00",
                          "投诉", "紧急",        "请回电"};
  const std::int64_t filedId = store.FileWorkOrder(filed);
  const std::vector<server::WorkOrder> after = store.WorkOrders(worker);
  ASSERT_EQ(after.size(), ordersBefore + 1);
  EXPECT_EQ(after.back().id, filedId);
  EXPECT_EQ(after.back().category + after.back().urgency + after.back().description,
            "投诉紧急请回电");
  EXPECT_EQ(after.back().state, server::kWorkOrderOpen);
  const std::int64_t own = store.AddOwnTemplate(worker, "致歉", "给您带来不便，敬请谅解。");
  const server::TemplateList templates = store.ReplyTemplates(worker);
  ASSERT_EQ(templates.templates.size(), 1u);
  EXPECT_EQ(templates.templates[0].id, own);
  EXPECT_EQ(templates.workerName, expected.kept[1].front()[1].text);

  // A reply to an entry someone replied to since it was listed names them;
  // one to the version it has is taken, and the earlier replies stay.
  const auto replied = std::find_if(inListOrder.begin(), inListOrder.end(),
                                    [](const Row& e) { return !e[kChangedBy].IsNull(); });
  ASSERT_NE(replied, inListOrder.end());
  const std::int64_t id = (*replied)[kId].integer;
  const std::int64_t version = (*replied)[kVersion].integer;
  const server::ChangeOutcome stale = store.Reply({id, version - 1, "8001"}, "晚到的回复", "01");
  EXPECT_EQ(stale.kind, server::ChangeOutcome::Kind::Replied);
  EXPECT_EQ(stale.by, (*replied)[kChangedBy].text);
  EXPECT_EQ(server::ToStoreSeconds(stale.at), (*replied)[kChangedAt].integer);
  const std::size_t repliesBefore = store.ReplyHistory(id).size();
  ASSERT_GE(repliesBefore, 1u);
  const server::ChangeOutcome taken = store.Reply({id, version, "8001"}, "迁移后的回复", "01");
  EXPECT_EQ(taken.kind, server::ChangeOutcome::Kind::Applied);
  EXPECT_EQ(taken.version, version + 1);
  const std::vector<server::HistoryEntry> history = store.ReplyHistory(id);
  ASSERT_EQ(history.size(), repliesBefore + 1);
  EXPECT_EQ(history.back().answ, "迁移后的回复");
  EXPECT_EQ(store.FindEntry(id)->answ, "迁移后的回复");

  const Row& last = inListOrder.back();
  const server::ChangeOutcome deleted =
      store.Delete({last[kId].integer, last[kVersion].integer, "8002"});
  EXPECT_EQ(deleted.kind, server::ChangeOutcome::Kind::Applied);
  EXPECT_FALSE(store.FindEntry(last[kId].integer));
  const std::vector<server::ArchivedEntry> archive = store.Archive();
  ASSERT_FALSE(archive.empty());
  EXPECT_EQ(archive.front().id, last[kId].integer);
  EXPECT_EQ(archive.front().deletedBy, "8002");
  EXPECT_EQ(ListAll(store).size(), inListOrder.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(SqliteMigration, ReleasedLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<ReleasedLayout>& param) {
                           return std::string(param.param.name);
                         });

// A file of each released layout opens as a store of this version that
// holds, field by field, what the file held, and works. Before the chain,
// the first release's file was refused and a version-2 file of the rowid
// layout was taken as current as it was.
TEST_P(ReleasedLayoutTest, OpensMigratedWithAllItHeld) {
  const ReleasedLayout& layout = GetParam();
  const test_support::TempDir dir;
  const OldStore old = MakeOldStore(dir, layout);
  ASSERT_EQ(UserVersion(old.path), layout.version);
  ASSERT_GE(old.expected.entries.size(), 8u) << "the fixture is too small to tell";
  {
    std::unique_ptr<SqliteStore> store;
    ASSERT_NO_THROW(store = SqliteStore::Open(old.path));
    EXPECT_EQ(UserVersion(old.path), server::sqlite::kSchemaVersion);
    EXPECT_TRUE(server::sqlite::EntriesInListOrder(store->Handle()));
    EXPECT_EQ(Database(old.path).Number("PRAGMA application_id"), server::sqlite::kApplicationId);
    const Contents migrated = ReadContents(old.path);
    EXPECT_EQ(migrated.entries, old.expected.entries);
    EXPECT_EQ(migrated.history, old.expected.history);
    EXPECT_EQ(migrated.archive, old.expected.archive);
    EXPECT_EQ(migrated.kept, old.expected.kept);
    // Work orders recorded before the work-order form have none of its
    // values and are open; there are no reply templates yet.
    for (const Row& order : Database(old.path).Query(
             "SELECT category, urgency, description, state FROM work_orders")) {
      EXPECT_EQ(order, (Row{Value(), Value(), Value(), Value::Str("open")}));
    }
    EXPECT_EQ(Database(old.path).Number("SELECT COUNT(*) FROM reply_templates"), 0);
    // No claims and no change numbers: the entries as migrated are what a
    // list shows before anything changes.
    EXPECT_EQ(Database(old.path).Number("SELECT count(*) FROM entry_claims"), 0);
    EXPECT_EQ(store->LatestChange(), 0);
    ExpectWorkingStore(*store, old.expected);
  }
  // Opened again, it is a store of this version: nothing more is done.
  const auto again = SqliteStore::Open(old.path);
  EXPECT_TRUE(again->MigrationCopy().empty());
}

// The first release's moments, spot-checked: text to seconds to the second,
// the reply's worker and moment as the entry's last change.
TEST(SqliteMigration, TheFirstReleasesTimesAndRepliesComeOverExactly) {
  const test_support::TempDir dir;
  const std::string path = (dir.Path() / "v1.sqlite").string();
  BuildFromFixture(path, "v1.sql");
  SqliteStore::Open(path);
  const auto at = [](int y, int mo, int d, int h, int mi, int s) {
    return Value::Int(server::ToStoreSeconds(vcl::TDateTime::FromParts(y, mo, d, h, mi, s)));
  };
  const Database db(path);
  EXPECT_EQ(
      db.Query("SELECT logdate, answdate, staffno, changed_by, changed_at, home_cityid, "
               "version FROM user_idea WHERE id = 1003"),
      (Rows{{at(2024, 5, 1, 0, 0, 0), at(2024, 5, 2, 10, 11, 12), Value::Str("8002"),
             Value::Str("8002"), at(2024, 5, 2, 10, 11, 12), Value::Str("05"), Value::Int(1)}}));
  EXPECT_EQ(db.Query("SELECT logdate, answdate, changed_by, changed_at, home_cityid FROM user_idea "
                     "WHERE id = 1010"),
            (Rows{{at(2024, 6, 15, 9, 10, 11), {}, {}, {}, {}}}));
  EXPECT_EQ(db.Query("SELECT logdate, answdate FROM user_idea WHERE id = 1012"),
            (Rows{{at(2023, 12, 31, 23, 59, 59), at(2024, 1, 1, 0, 0, 1)}}));
  // Worker 8002's three replies, oldest first; the unpublished one's region empty.
  EXPECT_EQ(db.Query("SELECT entry_id, cityid, replied_at FROM reply_history "
                     "WHERE staffno = '8002' ORDER BY seq"),
            (Rows{{Value::Int(1003), Value::Str("99"), at(2024, 5, 2, 10, 11, 12)},
                  {Value::Int(1006), Value::Str("02"), at(2024, 5, 17, 9, 0, 0)},
                  {Value::Int(1007), Value::Str(""), at(2024, 5, 28, 22, 0, 59)}}));
  EXPECT_EQ(db.Number("SELECT count(*) FROM reply_history"), 6);
}

// Moments the first release could not have written stop the migration, and
// the file stays as it was.
TEST(SqliteMigration, AFirstReleaseTimeThatIsNoTimeStopsItUntouched) {
  for (const char* bad : {"2024-02-30 10:00:00", "2024-06-15T10:00:00", "15.06.2024 10:00",
                          "2024-06-15 10:00:00.5"}) {
    SCOPED_TRACE(bad);
    const test_support::TempDir dir;
    const std::string path = (dir.Path() / "v1.sqlite").string();
    BuildFromFixture(path, "v1.sql");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE user_idea SET answdate = ? WHERE id = 1006", -1, &update,
                       nullptr);
    sqlite3_bind_text(update, 1, bad, -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
    sqlite3_finalize(update);
    sqlite3_close(db);
    const std::string before = ReadText(path);
    std::string refusal;
    try {
      SqliteStore::Open(path);
    } catch (const server::StoreError& error) {
      refusal = error.what();
    }
    EXPECT_NE(refusal.find("无法从版本 1 升级到版本 " +
                           std::to_string(server::sqlite::kSchemaVersion) + "，未作任何改动"),
              std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find(std::string("留言 1006 的时间“") + bad + "”"), std::string::npos)
        << refusal;
    EXPECT_TRUE(ReadText(path) == before) << "the file was changed";
    EXPECT_FALSE(fs::exists(path + ".v1.bak"));
  }
}

// The layout as SQLite describes it, one line per fact: tables with their
// columns (type, not null, default, key place), WITHOUT ROWID and foreign
// keys; indexes with their columns, order, uniqueness and condition;
// triggers and views by their SQL with the spacing made even; marker and
// version.
std::string Layout(const std::string& path) {
  const Database db(path);
  std::ostringstream out;
  const auto line = [&](const Row& row) {
    for (const Value& v : row) out << v << " ";
    out << "\n";
  };
  for (const Row& table : db.Query("SELECT name, wr, strict FROM pragma_table_list "
                                   "WHERE schema = 'main' AND type = 'table' "
                                   "AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
    const std::string name = table[0].text;
    out << "table " << name << " without_rowid=" << table[1] << " strict=" << table[2] << "\n";
    for (const Row& c : db.Query("SELECT cid, name, type, \"notnull\", dflt_value, pk, hidden "
                                 "FROM pragma_table_xinfo(?) ORDER BY cid",
                                 {name})) {
      out << "  column ";
      line(c);
    }
    for (const Row& f :
         db.Query("SELECT id, seq, \"table\", \"from\", \"to\", on_update, "
                  "on_delete, match FROM pragma_foreign_key_list(?) ORDER BY id, seq",
                  {name})) {
      out << "  foreign key ";
      line(f);
    }
    for (const Row& index : db.Query("SELECT name, \"unique\", origin, partial FROM "
                                     "pragma_index_list(?) ORDER BY name",
                                     {name})) {
      out << "  index ";
      line(index);
      for (const Row& c : db.Query("SELECT seqno, cid, name, \"desc\", coll, key FROM "
                                   "pragma_index_xinfo(?) ORDER BY seqno",
                                   {index[0].text})) {
        out << "    ";
        line(c);
      }
      // A partial index's condition is only in its SQL.
      const Rows sql = db.Query("SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?",
                                {index[0].text});
      if (!sql.empty() && !sql[0][0].IsNull()) {
        const std::string text = std::regex_replace(sql[0][0].text, std::regex("\\s+"), " ");
        const auto where = text.find(" WHERE ");
        if (where != std::string::npos) out << "    where " << text.substr(where + 7) << "\n";
      }
    }
  }
  for (const Row& other : db.Query("SELECT type, name, tbl_name, sql FROM sqlite_schema "
                                   "WHERE type IN ('trigger', 'view') ORDER BY type, name")) {
    out << other[0].text << " " << other[1].text << " on " << other[2].text << ": "
        << std::regex_replace(other[3].text, std::regex("\\s+"), " ") << "\n";
  }
  out << "user_version " << db.Number("PRAGMA user_version") << "\n";
  out << "application_id " << db.Number("PRAGMA application_id") << "\n";
  return out.str();
}

// The create script and the end of the chain make the same store: a change
// made to one of them only is caught here.
TEST(SqliteMigration, TheCreateScriptAndTheChainMakeTheSameLayout) {
  const test_support::TempDir dir;
  const std::string created = (dir.Path() / "new.sqlite").string();
  SqliteStore::Open(created);
  const std::string expected = Layout(created);
  ASSERT_NE(expected.find("table user_idea without_rowid=1"), std::string::npos) << expected;
  ASSERT_NE(expected.find("index 'user_idea_id' 1 'c' 0"), std::string::npos) << expected;
  ASSERT_NE(expected.find("trigger deleted_entries_kept_update"), std::string::npos) << expected;
  for (const ReleasedLayout& layout : kLayouts) {
    const std::string path = (dir.Path() / layout.fixture).string() + ".sqlite";
    BuildFromFixture(path, layout.fixture);
    SqliteStore::Open(path);
    EXPECT_EQ(Layout(path), expected) << layout.fixture;
  }
}

// The shell's run of `commands` (its dot-commands and SQL) on the file at
// `path`; the test fails when it reports an error.
void RunShell(const std::string& path, const std::string& commands) {
  const std::string script = path + ".commands";
  std::ofstream(script) << ".bail on\n" << commands;
  const std::string command = "sqlite3 '" + path + "' < '" + script + "' 2>&1";
  FILE* shell = popen(command.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, shell) != nullptr) said += buffer;
  EXPECT_EQ(pclose(shell), 0) << said;
  EXPECT_EQ(said, "");
}

// The schema's SQL files are SQLite's own: its shell runs the create script,
// and the steps from the first release's file (with :epoch set as the
// program sets it), to the same layout as the program makes, which then
// opens both as they are.
TEST(SqliteMigration, TheSqlFilesRunInTheSqliteShellToTheSameLayout) {
  const test_support::TempDir dir;
  const std::string created = (dir.Path() / "new.sqlite").string();
  SqliteStore::Open(created);
  const std::string expected = Layout(created);
  const fs::path sql(SQLITE_SQL);
  const std::string stamp =
      "PRAGMA application_id = " + std::to_string(server::sqlite::kApplicationId) + ";\n" +
      "PRAGMA user_version = " + std::to_string(server::sqlite::kSchemaVersion) + ";\n";

  const std::string byShell = (dir.Path() / "shell.sqlite").string();
  RunShell(byShell, ".read '" + (sql / "create.sql").string() + "'\n" + stamp);
  EXPECT_EQ(Layout(byShell), expected);

  const std::string migrated = (dir.Path() / "migrated.sqlite").string();
  BuildFromFixture(migrated, "v1.sql");
  RunShell(migrated,
           ".parameter set :epoch " +
               std::to_string(server::ToStoreSeconds(vcl::TDateTime::FromParts(1970, 1, 1))) +
               "\n.read '" + (sql / "steps/1.1.sql").string() + "'\n.read '" +
               (sql / "steps/1.2-list-order.sql").string() + "'\n.read '" +
               (sql / "steps/1.2.sql").string() + "'\n" + stamp);
  EXPECT_EQ(Layout(migrated), expected);
  for (const std::string& path : {byShell, migrated}) {
    EXPECT_TRUE(SqliteStore::Open(path)->MigrationCopy().empty()) << path;
  }
}

// Before the first step the file is copied beside itself, named after the
// version it holds, with all it held; a copy already there is left alone and
// the new one takes the next free name.
TEST_P(ReleasedLayoutTest, LeavesACopyOfTheOldFileBesideIt) {
  const ReleasedLayout& layout = GetParam();
  const test_support::TempDir dir;
  const std::string path = (dir.Path() / "store.sqlite").string();
  const std::string pristine = (dir.Path() / "pristine.sqlite").string();
  BuildFromFixture(path, layout.fixture);
  BuildFromFixture(pristine, layout.fixture);
  const std::string copy = path + ".v" + std::to_string(layout.version) + ".bak";
  {
    const auto store = SqliteStore::Open(path);
    EXPECT_EQ(store->MigrationCopy(), copy);
  }
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(UserVersion(copy), layout.version);
  EXPECT_EQ(Database(copy).Number("PRAGMA application_id"),
            Database(pristine).Number("PRAGMA application_id"));
  EXPECT_EQ(Database(copy).Query("SELECT type, name, sql FROM sqlite_schema ORDER BY name"),
            Database(pristine).Query("SELECT type, name, sql FROM sqlite_schema ORDER BY name"));
  const Database copied(copy);
  const Database original(pristine);
  for (const char* table :
       {"SELECT * FROM user_idea ORDER BY id", "SELECT * FROM work_orders ORDER BY id",
        "SELECT * FROM work_order_values ORDER BY order_id, position",
        "SELECT * FROM operators ORDER BY staffno"}) {
    EXPECT_EQ(copied.Query(table), original.Query(table)) << table;
  }
  EXPECT_FALSE(fs::exists(copy + ".partial"));

  // Put back, and opened again with the first copy still there.
  fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
  const std::string firstCopy = ReadText(copy);
  const std::string second = path + ".v" + std::to_string(layout.version) + "-2.bak";
  EXPECT_EQ(SqliteStore::Open(path)->MigrationCopy(), second);
  EXPECT_TRUE(ReadText(copy) == firstCopy) << "the first copy was overwritten";
  EXPECT_EQ(UserVersion(second), layout.version);
}

// A v1 store with many entries, so that a migration takes long enough to be
// cut short in the middle.
std::string LargeFirstRelease(const test_support::TempDir& dir) {
  const std::string path = (dir.Path() / "large.sqlite").string();
  BuildFromFixture(path, "v1.sql");
  Database(path).Run(R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate)
SELECT 100000 + i, strftime('%Y-%m-%d %H:%M:%S', '2023-01-01', '+' || (i * 311) || ' seconds'),
       CASE i % 3 WHEN 0 THEN '13800000001' WHEN 1 THEN '13900000002' ELSE '13000000099' END,
       'nick ' || i, '留言 ' || i || ' ' || printf('%.200c', '言'),
       CASE WHEN i % 2 = 0 THEN '回复 ' || i END, CASE WHEN i % 2 = 0 THEN '01' END,
       CASE WHEN i % 2 = 0 THEN '800' || (1 + i % 3) END,
       CASE WHEN i % 2 = 0
            THEN strftime('%Y-%m-%d %H:%M:%S', '2023-01-01', '+' || (i * 311 + 7200) || ' seconds')
       END
FROM n;
)sql");
  return path;
}

// Opens the store in a child process; its exit status is 0 when it opened.
pid_t OpenInChild(const std::string& path, int goPipe = -1) {
  const pid_t child = fork();
  if (child == 0) {
    if (goPipe >= 0) {
      char go = 0;
      if (read(goPipe, &go, 1) != 1) _exit(3);
    }
    try {
      SqliteStore::Open(path);
      _exit(0);
    } catch (const server::StoreError& error) {
      std::fprintf(stderr, "%s\n", error.what());
      _exit(1);
    }
  }
  return child;
}

int WaitFor(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// A migration killed at any moment leaves the file as it was or migrated,
// never in between, and the next opening finishes it.
TEST(SqliteMigration, AMigrationKilledAnywhereLeavesTheOldFileOrTheNewOne) {
  const test_support::TempDir dir;
  const std::string large = LargeFirstRelease(dir);
  const Contents before = ReadContents(large);  // as the first release holds it
  const std::string pristine = ReadText(large);

  // One whole run: what the migrated file holds, and how long it takes.
  const std::string whole = (dir.Path() / "whole.sqlite").string();
  fs::copy_file(large, whole);
  const auto start = std::chrono::steady_clock::now();
  const int wholeStatus = WaitFor(OpenInChild(whole));
  const auto duration = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(wholeStatus) && WEXITSTATUS(wholeStatus) == 0);
  const Contents after = ReadContents(whole);
  ASSERT_EQ(after.entries.size(), before.entries.size());

  int killedMidway = 0;  // kills that found the migration's transaction open
  for (const int percent : {0, 10, 25, 40, 55, 70, 85, 99}) {
    SCOPED_TRACE("killed at " + std::to_string(percent) + "% of a whole run");
    const std::string path = (dir.Path() / ("killed-" + std::to_string(percent))).string();
    { std::ofstream(path, std::ios::binary) << pristine; }
    const pid_t child = OpenInChild(path);
    std::this_thread::sleep_for(duration * percent / 100);
    kill(child, SIGKILL);
    const int status = WaitFor(child);
    if (WIFSIGNALED(status) && fs::exists(path + "-journal")) ++killedMidway;

    const std::int64_t version = UserVersion(path);  // rolls a cut transaction back
    if (version == 1) {
      EXPECT_TRUE(ReadContents(path) == before) << "the old file was changed";
      EXPECT_TRUE(Database(path)
                      .Query("SELECT name FROM sqlite_schema WHERE name = "
                             "'reply_history'")
                      .empty());
    } else {
      EXPECT_EQ(version, server::sqlite::kSchemaVersion) << "left between two versions";
      EXPECT_TRUE(ReadContents(path) == after) << "migrated, but not all of it";
    }
    // Whatever the kill left, the next opening ends with the migrated store.
    ASSERT_NO_THROW(SqliteStore::Open(path));
    EXPECT_EQ(UserVersion(path), server::sqlite::kSchemaVersion);
    EXPECT_TRUE(ReadContents(path) == after);
  }
  EXPECT_GE(killedMidway, 1) << "no kill came while the migration was under way";
}

// Two workstations opening one old file at once: one migrates it, the other
// waits for the write lock, finds it migrated, and both work on it.
TEST(SqliteMigration, TwoOpeningsAtOnceMigrateOnce) {
  const test_support::TempDir dir;
  const std::string large = LargeFirstRelease(dir);
  const Contents whole = [&] {
    const std::string reference = (dir.Path() / "reference.sqlite").string();
    fs::copy_file(large, reference);
    SqliteStore::Open(reference);
    return ReadContents(reference);
  }();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string path = (dir.Path() / ("shared-" + std::to_string(round))).string();
    fs::copy_file(large, path);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t first = OpenInChild(path, go[0]);
    const pid_t second = OpenInChild(path, go[0]);
    close(go[0]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    const int firstStatus = WaitFor(first);
    const int secondStatus = WaitFor(second);
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
    EXPECT_EQ(UserVersion(path), server::sqlite::kSchemaVersion);
    EXPECT_TRUE(fs::exists(path + ".v1.bak"));
    EXPECT_FALSE(fs::exists(path + ".v1-2.bak")) << "migrated twice";
    EXPECT_TRUE(ReadContents(path) == whole);
  }
}

}  // namespace
