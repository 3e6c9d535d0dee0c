// Two workstations and another program on one database of the suite's
// PostgreSQL server, each operator logging in as their own role.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#include "server/demo/DemoData.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/workstation/StressDrill.h"

namespace {

constexpr int kCycles = 1000;  // each workstation's
constexpr const char* kPassword = "stress-pw";

class PostgresChanges final : public stress::StoredChanges {
 public:
  explicit PostgresChanges(const std::string& conninfo) : db_(postgres_test::Connect(conninfo)) {}

  long Replies(std::int64_t id, const std::string& answ, const std::string& by) override {
    return Count(
        "SELECT count(*) FROM useridea.reply_history WHERE entry_id = $1 AND answ = $2 "
        "AND staffno = $3",
        {std::to_string(id), answ, by});
  }
  long Deletes(std::int64_t id, const std::string& by, bool restoredOnly) override {
    return Count(restoredOnly ? "SELECT count(*) FROM useridea.deleted_entries WHERE id = $1 "
                                "AND deleted_by = $2 AND restored_at IS NOT NULL"
                              : "SELECT count(*) FROM useridea.deleted_entries WHERE id = $1 "
                                "AND deleted_by = $2",
                 {std::to_string(id), by});
  }

 private:
  long Count(const char* sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(db_.get(), sql, static_cast<int>(values.size()), nullptr, values.data(),
                     nullptr, nullptr, 0),
        &PQclear);
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(db_.get());
    return PQntuples(result.get()) == 1 ? std::stol(PQgetvalue(result.get(), 0, 0)) : -1;
  }
  postgres_test::Connection db_;
};

TEST(Stress, TwoWorkstationsAndAWriterOnOneDatabase) {
  postgres_test::PostgresTestServer pg;
  const postgres_test::TestDatabase database = pg.CreateDatabase();
  server::SeedData demo = server::DemoSeedData(vcl::Now());
  std::vector<QString> targets;
  for (server::SeedData::Operator& op : demo.operators) {
    op.login = pg.CreateRole("op_stress", kPassword);
    targets.push_back(QString::fromStdString(pg.Conninfo(database.name, op.login, kPassword)));
  }
  server::InitializeStore(database.conninfo, {})->Seed(demo);
  // The drills change and claim far faster than any operator: the
  // administrator's setting for them, so that their changes are counted and
  // none refused for the rate (the rate's own tests are the store's).
  pg.Exec(database.name,
          "UPDATE useridea.store_settings SET value = 1000000 "
          "WHERE name IN ('changes_per_minute', 'claims_per_minute')");
  ASSERT_GE(targets.size(), 3u);

  const std::vector<stress::Report> reports = stress::Run(
      {{targets[0], "-", demo.operators[0].staffno}, {targets[1], "-", demo.operators[1].staffno}},
      kCycles, {targets[2], "-", demo.operators[2].staffno});
  PostgresChanges stored(database.conninfo);
  stress::ExpectSound(reports, stored);
}

}  // namespace
