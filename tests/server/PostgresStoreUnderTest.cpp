#include <map>

#include "server/postgres/PostgresStore.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/server/StoreUnderTest.h"

namespace server_test {

namespace {

// A database of the test's own on the suite's PostgreSQL server; each
// operator logs in as a role of its own with a password.
class PostgresStoreUnderTest final : public StoreUnderTest {
 public:
  PostgresStoreUnderTest() : database_(server_.CreateDatabase()) {}

  void Create(server::SeedData data) override {
    for (server::SeedData::Operator& op : data.operators) {
      const std::string password = "pw-" + op.staffno;
      op.login = server_.CreateRole("op" + op.staffno + "_", password);
      logins_[op.staffno] = {op.login, password};
    }
    admin_ = server::PostgresAdministration::Initialize(database_.conninfo, {});
    admin_->Seed(data);
  }
  server::StoreAdministration& Administration() override { return *admin_; }

  Login LogIn(const std::string& workerNo) override {
    const Credentials& login = logins_.at(workerNo);
    return {server::OpenStore(server_.Conninfo(database_.name, login.role, login.password)),
            std::nullopt};
  }
  void BackdateDelete(std::int64_t id, int seconds) override {
    admin_->Connection().Exec(
        "UPDATE useridea.deleted_entries SET deleted_at = deleted_at - $2 * interval '1 second' "
        "WHERE seq = (SELECT max(seq) FROM useridea.deleted_entries WHERE id = $1)",
        {server::postgres::Number(id), std::to_string(seconds)});
  }
  void AgeClaims(int seconds) override {
    admin_->Connection().Exec(
        "UPDATE useridea.entry_claims SET since = since - make_interval(secs => $1), "
        "renewed = renewed - make_interval(secs => $1), seq = nextval('useridea.change_seq')",
        {server::postgres::Number(seconds)});
    // A window drops a claim it shows when its lifetime ends by its own
    // clock, which the aging does not move: the aged claims are numbered
    // anew and a signal has it ask now.
    admin_->Connection().Run("NOTIFY useridea_changes");
  }
  void AddEntry(std::int64_t id, vcl::TDateTime logdate, const std::string& callerno) override {
    admin_->Connection().Exec(
        "INSERT INTO useridea.user_idea (id, logdate, callerno, ques, home_cityid) "
        "SELECT $1, $2::timestamp, $3, '新留言', cityid FROM useridea.subscribers "
        "WHERE callerno = $3",
        {server::postgres::Number(id), server::postgres::Moment(logdate), callerno});
  }

 private:
  struct Credentials {
    std::string role, password;
  };
  postgres_test::PostgresTestServer server_;
  postgres_test::TestDatabase database_;
  std::map<std::string, Credentials> logins_;
  std::unique_ptr<server::PostgresAdministration> admin_;
};

}  // namespace

std::unique_ptr<StoreUnderTest> MakeStoreUnderTest() {
  return std::make_unique<PostgresStoreUnderTest>();
}

}  // namespace server_test
