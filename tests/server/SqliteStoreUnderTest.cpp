/*
 * Runs the shared store tests against one SQLite file in a temporary directory. Create has to come
 * first: it opens and seeds the administering connection, through which the helpers then change
 * rows directly to set up ages and entries a test needs. Each login opens the file again, so
 * sessions meet only through what the file holds.
 */
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "server/sqlite/SqliteStore.h"
#include "server/sqlite/Statement.h"
#include "server/store/StoreTime.h"
#include "tests/server/StoreUnderTest.h"
#include "tests/support/TempDir.h"

namespace server_test {

namespace {

// One store file, shared by every session of a test, as workstations on one
// seat's file would share it.
class SqliteStoreUnderTest final : public StoreUnderTest {
 public:
  void Create(server::SeedData data) override {
    admin_ = server::SqliteStore::Open(Path());
    admin_->Seed(data);
  }
  server::StoreAdministration& Administration() override { return *admin_; }
  Login LogIn(const std::string& workerNo) override {
    return {server::SqliteStore::Open(Path()), workerNo};
  }
  // The archive refuses a changed time: its guard is set aside for this.
  void BackdateDelete(std::int64_t id, int seconds) override {
    // The guard's own definition is saved before the drop, so it can be restored word for word.
    // The transaction keeps other connections from ever seeing the archive without it.
    Run("BEGIN; CREATE TEMP TABLE kept AS SELECT sql FROM sqlite_master "
        "WHERE name = 'deleted_entries_kept_update'; DROP TRIGGER deleted_entries_kept_update;");
    sqlite3_stmt* update = nullptr;
    // An id can be archived more than once; the highest seq picks its latest deletion. With 60
    // seconds, a deleted_at of 1000 becomes 940.
    sqlite3_prepare_v2(admin_->Handle(),
                       "UPDATE deleted_entries SET deleted_at = deleted_at - ?2 "
                       "WHERE seq = (SELECT max(seq) FROM deleted_entries WHERE id = ?1)",
                       -1, &update, nullptr);
    sqlite3_bind_int64(update, 1, id);
    sqlite3_bind_int64(update, 2, seconds);
    const int stepped = sqlite3_step(update);
    sqlite3_finalize(update);
    if (stepped != SQLITE_DONE) throw std::runtime_error("the archive's time was not changed");
    std::string trigger;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(admin_->Handle(), "SELECT sql FROM kept", -1, &statement, nullptr);
    if (sqlite3_step(statement) == SQLITE_ROW) {
      trigger = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    // The text was copied above because finalizing frees it. A SELECT still open on kept would
    // make the DROP TABLE below fail.
    sqlite3_finalize(statement);
    Run(trigger + "; DROP TABLE kept; COMMIT;");
  }
  void AgeClaims(int seconds) override {
    // Both times move by the same amount, so their distance stays: 100 and 130 less 60 give 40 and
    // 70.
    server::Statement age(admin_->Handle(),
                          "UPDATE entry_claims SET since = since - :s, renewed = renewed - :s");
    age.Bind(":s", std::int64_t{seconds}).Run();
  }
  void AddEntry(std::int64_t id, vcl::TDateTime logdate, const std::string& callerno) override {
    // The city comes from the subscriber's row, so an unknown caller number inserts nothing.
    server::Statement add(admin_->Handle(),
                          "INSERT INTO user_idea (id, logdate, callerno, ques, home_cityid) "
                          "SELECT :id, :logdate, :callerno, '新留言', cityid FROM subscribers "
                          "WHERE callerno = :callerno");
    add.Bind(":id", id)
        .Bind(":logdate", server::ToStoreSeconds(logdate))
        .Bind(":callerno", callerno)
        .Run();
  }

 private:
  void Run(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(admin_->Handle(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // Copied before SQLite's buffer is freed.
      const std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(message);
    }
  }
  std::string Path() const { return (dir_.Path() / "store.sqlite").string(); }
  // Declared before admin_, so it is destroyed after it: the connection closes before its
  // directory goes.
  test_support::TempDir dir_;
  std::unique_ptr<server::SqliteStore> admin_;
};

}  // namespace

std::unique_ptr<StoreUnderTest> MakeStoreUnderTest() {
  return std::make_unique<SqliteStoreUnderTest>();
}

}  // namespace server_test
