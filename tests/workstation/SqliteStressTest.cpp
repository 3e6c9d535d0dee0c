// Two workstations and another program on one SQLite file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "server/store/OpenStore.h"
#include "tests/support/TempDir.h"
#include "tests/workstation/StressDrill.h"

namespace {

constexpr int kCycles = 1000;  // each workstation's

// It has a connection of its own on the file, apart from those of the programs under test, and
// closes it with the object. Copying is off because two copies would close the same handle twice.
class SqliteChanges final : public stress::StoredChanges {
 public:
  explicit SqliteChanges(const std::string& path) {
    // Read-only also means that a missing file is an error here, not a new empty database.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  }
  ~SqliteChanges() override { sqlite3_close(db_); }
  SqliteChanges(const SqliteChanges&) = delete;
  SqliteChanges& operator=(const SqliteChanges&) = delete;

  long Replies(std::int64_t id, const std::string& answ, const std::string& by) override {
    return Count(
        "SELECT count(*) FROM reply_history WHERE entry_id = ?1 AND answ = ?2 AND "
        "staffno = ?3",
        id, {answ, by});
  }
  long Deletes(std::int64_t id, const std::string& by, bool restoredOnly) override {
    // Restoring sets restored_at on the archive row, so a delete that was undone later still
    // counts in the wider query.
    return Count(restoredOnly ? "SELECT count(*) FROM deleted_entries WHERE id = ?1 AND "
                                "deleted_by = ?2 AND restored_at IS NOT NULL"
                              : "SELECT count(*) FROM deleted_entries WHERE id = ?1 AND "
                                "deleted_by = ?2",
                 id, {by});
  }
  std::string Integrity() {
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &check, nullptr);
    std::string said;
    // SQLite answers with the single row "ok" when it finds no damage, else with a row for each
    // problem; joined, they all show in the failed comparison.
    while (sqlite3_step(check) == SQLITE_ROW) {
      said += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    }
    sqlite3_finalize(check);
    return said;
  }

 private:
  long Count(const char* sql, std::int64_t id, std::initializer_list<std::string> texts) {
    sqlite3_stmt* count = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &count, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    sqlite3_bind_int64(count, 1, id);
    int at = 2;
    for (const std::string& text : texts) {
      // SQLITE_STATIC makes SQLite keep the pointer without copying. The strings belong to the
      // caller's list, which outlives this call and so the finalize below.
      sqlite3_bind_text(count, at++, text.c_str(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    const long n = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_finalize(count);
    return n;
  }
  sqlite3* db_ = nullptr;
};

TEST(Stress, TwoWorkstationsAndAWriterOnOneSqliteFile) {
  const test_support::TempDir dir;
  const std::string path = (dir.Path() / "desk.sqlite").string();
  server::StoreInitialisation demo;
  demo.demoData = true;
  server::InitializeStore(path, demo);
  const QString target = QString::fromStdString(path);

  const std::vector<stress::Report> reports = stress::Run(
      {{target, "8001", "8001"}, {target, "8002", "8002"}}, kCycles, {target, "8003", "8003"});
  // Opened only once Run has returned, so the counts come after the drills' last changes.
  SqliteChanges stored(path);
  stress::ExpectSound(reports, stored);
  EXPECT_EQ(stored.Integrity(), "ok");
}

}  // namespace
