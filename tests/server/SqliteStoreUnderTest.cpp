#include <filesystem>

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
  void AgeClaims(int seconds) override {
    server::Statement age(admin_->Handle(),
                          "UPDATE entry_claims SET since = since - :s, renewed = renewed - :s");
    age.Bind(":s", std::int64_t{seconds}).Run();
  }
  void AddEntry(std::int64_t id, vcl::TDateTime logdate, const std::string& callerno) override {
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
  std::string Path() const { return (dir_.Path() / "store.sqlite").string(); }
  test_support::TempDir dir_;
  std::unique_ptr<server::SqliteStore> admin_;
};

}  // namespace

std::unique_ptr<StoreUnderTest> MakeStoreUnderTest() {
  return std::make_unique<SqliteStoreUnderTest>();
}

}  // namespace server_test
