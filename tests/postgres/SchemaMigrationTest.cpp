// The PostgreSQL schema's versions: a database of an earlier layout,
// loaded from the script that release ran, is brought to this build's
// version by --init-store with its rows and operators kept, ends with the
// very layout a new database gets, and an operator's start refuses it until
// then; a newer version is refused by both and left as it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/postgres/PostgresSchema.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";

// Each earlier layout as a release created it: version 1 as the first
// release did (without the home region indexes) and as a later build did
// (with them, still stamped 1), and each later version as its release did.
struct Earlier {
  const char* script;
  int version;
};
constexpr Earlier kEarlier[] = {{"v1.sql", 1}, {"v1-home-indexes.sql", 1},
                                {"v2.sql", 2}, {"v3.sql", 3},
                                {"v4.sql", 4}, {"v5.sql", 5},
                                {"v6.sql", 6}, {"v7.sql", 7}};
const std::string kCurrent = std::to_string(server::postgres::kSchemaVersion);

std::string Fixture(const std::string& name) {
  const std::string path = std::string(USERIDEA_TEST_PGFIXTURES) + "/" + name;
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// pg_dump's schema-only dump of schema useridea, without its comment lines
// (they name the server's and pg_dump's versions), blank lines and the
// \restrict lines of newer pg_dump releases (a random key each run): the
// tables, columns, defaults, constraints, indexes, functions with their
// bodies, triggers and every privilege, in pg_dump's own order.
std::string SchemaDump(const TestDatabase& database) {
  const char* bindir = std::getenv("USERIDEA_PG_BINDIR");
  const std::string command =
      ShellQuoted(std::string(bindir != nullptr ? bindir : "/usr/lib/postgresql/15/bin") +
                  "/pg_dump") +
      " --schema-only --schema=useridea -d " + ShellQuoted(database.conninfo);
  std::unique_ptr<FILE, decltype(&pclose)> dump(popen(command.c_str(), "r"), &pclose);
  if (!dump) throw std::runtime_error("cannot run " + command);
  std::string text, line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, dump.get()) != nullptr) {
    line += buffer;
    if (line.back() != '\n') continue;
    if (!line.starts_with("--") && line != "\n" && !line.starts_with("\\restrict ") &&
        !line.starts_with("\\unrestrict ")) {
      text += line;
    }
    line.clear();
  }
  if (pclose(dump.release()) != 0) throw std::runtime_error("failed: " + command);
  return text;
}

// One value, or every row of a query one per line, as the superuser reads it.
std::string Query(const TestDatabase& database, const std::string& sql) {
  Connection connection = Connect(database.conninfo);
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()),
                                                             &PQclear);
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    throw std::runtime_error(sql + ": " + PQerrorMessage(connection.get()));
  }
  std::string rows;
  for (int i = 0; i < PQntuples(result.get()); ++i) {
    if (i > 0) rows += '\n';
    rows += PQgetisnull(result.get(), i, 0) ? "<NULL>" : PQgetvalue(result.get(), i, 0);
  }
  return rows;
}

// Every row of the tables version 1 has, every field of each, and where
// the sequences stand.
std::string Rows(const TestDatabase& database) {
  std::string rows;
  for (const char* table : {"regions", "operators", "operator_logins", "subscribers", "profiles",
                            "user_idea", "reply_history", "deleted_entries"}) {
    rows += std::string(table) + ":\n" +
            Query(database,
                  std::string("SELECT t::text FROM useridea.") + table + " t ORDER BY t::text") +
            "\n";
  }
  // The columns work orders had before version 4 added the form's.
  rows += "work_orders:\n" +
          Query(database,
                "SELECT (id, staffno, callerno, message, created, vals)::text AS t "
                "FROM useridea.work_orders ORDER BY t") +
          "\n";
  return rows + Query(database,
                      "SELECT string_agg(sequencename || '=' || coalesce(last_value, 0), ',' "
                      "ORDER BY sequencename) FROM pg_sequences WHERE schemaname = 'useridea' "
                      "AND sequencename IN ('deleted_entries_seq_seq', 'reply_history_seq_seq', "
                      "'work_orders_id_seq')");
}

std::string Version(const TestDatabase& database) {
  return Query(database, "SELECT string_agg(version::text, ',') FROM useridea.schema_version");
}

// What an operator's start or the administrator's command was refused
// with; empty when it was not.
template <typename Open>
std::string Refusal(Open open) {
  try {
    open();
  } catch (const server::StoreError& error) {
    return error.what();
  }
  return {};
}

// The settings of the database itself (ALTER DATABASE ... SET), one a line.
std::string DatabaseSettings(const TestDatabase& database) {
  return Query(database,
               "SELECT c FROM pg_db_role_setting s, unnest(s.setconfig) c "
               "WHERE s.setrole = 0 AND s.setdatabase = "
               "(SELECT oid FROM pg_database WHERE datname = current_database()) ORDER BY c");
}

class SchemaMigration : public ::testing::Test {
 protected:
  // A database as the given earlier script created it, with rows (versions
  // 1 and 2 wrote them alike).
  TestDatabase Earlier(const std::string& script) {
    TestDatabase database = server_.CreateDatabase();
    server_.Exec(database.name, Fixture(script));
    server_.Exec(database.name, Fixture("v1-rows.sql"));
    return database;
  }

  // Operator `staffno`, logging in as `role`, added the way versions 1 and
  // 2 did it.
  void AddEarlierOperator(const TestDatabase& database, const std::string& role,
                          const std::string& staffno) {
    server_.Exec(database.name, "INSERT INTO useridea.operator_logins (login, staffno) VALUES ('" +
                                    role + "', '" + staffno + "'); SELECT useridea.add_login('" +
                                    role + "')");
  }

  std::string As(const TestDatabase& database, const std::string& role) const {
    return server_.Conninfo(database.name, role, kPassword) + " passfile=/dev/null";
  }

  PostgresTestServer server_;
};

TEST_F(SchemaMigration, EarlierVersionIsUpgradedWithItsRowsAndOperatorsKept) {
  for (const auto& [script, from] : kEarlier) {
    SCOPED_TRACE(script);
    const TestDatabase database = Earlier(script);
    const std::string role = server_.CreateRole("op_v1", kPassword);
    AddEarlierOperator(database, role, "8001");
    const std::string rows = Rows(database);
    const std::string dump = SchemaDump(database);
    const char* const kChanges =
        "SELECT (SELECT count(*) FROM useridea.entry_claims) || ',' || "
        "(SELECT count(*) FROM useridea.entry_changes) || ',' || useridea.latest_change()";
    // Before version 4 no change was numbered; since, the entries' first.
    const std::string changes = from < 4 ? "0,0,0" : Query(database, kChanges);

    // Until the administrator upgrades it, an operator's start and the
    // administrator's other commands refuse it and change nothing.
    const std::string refused = Refusal([&] { server::OpenStore(As(database, role)); });
    EXPECT_NE(refused.find("数据库的库结构版本为 " + std::to_string(from) + "，比本程序的版本 " +
                           kCurrent + " 旧，请由管理员运行 workstation --init-store 升级"),
              std::string::npos)
        << refused;
    EXPECT_NE(Refusal([&] { server::OpenAdministration(database.conninfo); }).find("升级"),
              std::string::npos);
    EXPECT_EQ(SchemaDump(database), dump);

    const std::unique_ptr<server::StoreAdministration> admin =
        server::InitializeStore(database.conninfo, {});
    EXPECT_EQ(Version(database), kCurrent);
    EXPECT_EQ(Rows(database), rows);
    // No claims, and no change numbered by the upgrade: the entries as they
    // were are what an operator lists before anything changes.
    EXPECT_EQ(Query(database, kChanges), changes);
    // Each entry's change keeps the fields of the list filters that do not
    // change, so that a question can pass over other lists' changes.
    EXPECT_EQ(Query(database,
                    "SELECT count(*) || ',' || count(*) FILTER (WHERE ch.logdate IS NOT DISTINCT "
                    "FROM u.logdate AND ch.callerno IS NOT DISTINCT FROM u.callerno AND "
                    "ch.home_cityid IS NOT DISTINCT FROM u.home_cityid) FROM "
                    "useridea.entry_changes ch JOIN useridea.user_idea u USING (id)"),
              from < 4 ? "0,0"
                       : Query(database,
                               "SELECT count(*) || ',' || count(*) FROM "
                               "useridea.user_idea"));
    // Work orders from before the work-order form have none of its values
    // and are open.
    EXPECT_EQ(Query(database,
                    "SELECT string_agg(DISTINCT (category, urgency, description, state)::text, "
                    "';') FROM useridea.work_orders"),
              "(,,,open)");
    EXPECT_EQ(Query(database,

                    "SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes "
                    "WHERE indexname LIKE 'user_idea_home%'"),
              "user_idea_home_city,user_idea_home_unreplied");

    // The operator added before works on; one added after the upgrade too.
    const std::string later = server_.CreateRole("op_v2", kPassword);
    admin->AddOperator({"8003", "王五", "02", later});
    for (const auto& [login, worker, id] :
         {std::tuple{role, "8001", 1}, std::tuple{later, "8003", 3}}) {
      SCOPED_TRACE(worker);
      const std::unique_ptr<server::Store> store = server::OpenStore(As(database, login));
      EXPECT_EQ(store->LoginWorker(), worker);
      const server::ChangeOutcome reply =
          store->Reply({id, 1, worker}, std::string("升级后回复 ") + worker, "01");
      EXPECT_EQ(reply.kind, server::ChangeOutcome::Kind::Applied);
      // Version 4 lets operators read the reply history.
      const std::vector<server::ReplyRecord> replies = store->EntryReplies(id);
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(replies[0].staffno, worker);
      const server::ChangeOutcome removal = store->Delete({id, reply.version, worker});
      EXPECT_EQ(removal.kind, server::ChangeOutcome::Kind::Applied);
      EXPECT_EQ(Query(database,
                      "SELECT answ || '/' || staffno FROM useridea.deleted_entries "
                      "WHERE id = " +
                          std::to_string(id)),
                std::string("升级后回复 ") + worker + "/" + worker);
      // What version 4 added reaches operators of before and after it.
      const std::int64_t filed = store->FileWorkOrder(
          {worker, "13800000001", "留言", {"4"}, "2026-12-24 10:00:00", "投诉", "紧急", "请回电"});
      const std::vector<server::WorkOrder> orders = store->WorkOrders(worker);
      ASSERT_FALSE(orders.empty());
      EXPECT_EQ(orders.back().id, filed);
      EXPECT_EQ(orders.back().state, server::kWorkOrderOpen);
      const std::int64_t own = store->AddOwnTemplate(worker, "致歉", "敬请谅解。");
      EXPECT_EQ(store->ReplyTemplates(worker).templates.at(0).id, own);
      // Each change is kept under its request key, and the store's guard
      // holds: a reply past the server's limit is refused by it.
      EXPECT_EQ(Query(database,
                      "SELECT string_agg(kind || ':' || outcome, ',' ORDER BY kind) "
                      "FROM useridea.change_requests WHERE staffno = '" +
                          std::string(worker) + "'"),
                "delete:applied,reply:applied,work_order:applied");
      const server::EntryChange past{id + 1, 1, worker};
      EXPECT_EQ(Refusal([&] {
                  store->Reply(past, std::string(501, 'x'), "01");
                }).rfind("回复“xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…”过长（501 个字符）", 0),
                0u);
    }
    EXPECT_EQ(Query(database,
                    "SELECT string_agg(name || '=' || value, ',' ORDER BY name) "
                    "FROM useridea.store_settings"),
              "changes_per_minute=60,undo_delete_minutes=5");
    // A second run finds nothing to do.
    const std::string upgraded = SchemaDump(database);
    server::InitializeStore(database.conninfo, {});
    EXPECT_EQ(SchemaDump(database), upgraded);
  }
}

TEST_F(SchemaMigration, ChainEndsWithTheLayoutANewDatabaseGets) {
  // The same operator role in every database, so that the privileges a
  // login gets are compared too.
  const std::string role = server_.CreateRole("op_all", kPassword);
  const TestDatabase created = server_.CreateDatabase();
  server::InitializeStore(created.conninfo, {})->AddOperator({"8001", "张三", "", role});
  ASSERT_EQ(Version(created), kCurrent);
  const std::string rights =
      "SELECT string_agg(x, ',' ORDER BY x) FROM (SELECT relation::text AS x FROM "
      "useridea.operator_reads UNION ALL SELECT routine::text FROM useridea.operator_calls) r";
  const std::string expected = SchemaDump(created);
  ASSERT_NE(expected.find("CREATE INDEX user_idea_home_unreplied"), std::string::npos) << expected;
  ASSERT_NE(expected.find("GRANT SELECT ON TABLE useridea.user_idea TO " + role), std::string::npos)
      << expected;
  // Version 4's undo of one's own delete, the operators' call.
  ASSERT_NE(expected.find("GRANT ALL ON FUNCTION useridea.undo_delete(p_id bigint) TO " + role),
            std::string::npos)
      << expected;

  ASSERT_NE(expected.find("GRANT SELECT ON TABLE useridea.reply_history TO " + role),
            std::string::npos)
      << expected;
  const std::string settings = DatabaseSettings(created);
  ASSERT_EQ(settings, "idle_in_transaction_session_timeout=1min");

  for (const auto& [script, from] : kEarlier) {
    SCOPED_TRACE(script);
    const TestDatabase database = Earlier(script);
    AddEarlierOperator(database, role, "8001");
    // A right the login lacks before the upgrade, as it would lack a
    // function a step adds: the end of the chain grants it.
    server_.Exec(database.name,
                 "REVOKE EXECUTE ON FUNCTION useridea.my_work_orders() FROM " + role);
    server::InitializeStore(database.conninfo, {});
    EXPECT_EQ(SchemaDump(database), expected);
    EXPECT_EQ(Query(database, rights), Query(created, rights));
    EXPECT_EQ(DatabaseSettings(database), settings);
  }
}

TEST_F(SchemaMigration, StepThatFailsLeavesTheDatabaseAsItWas) {
  const TestDatabase database = Earlier("v1.sql");
  // Something in the way of the step's second half: its indexes, made
  // before, must go with the rest.
  server_.Exec(database.name, "CREATE TABLE useridea.operator_calls (x int)");
  const std::string dump = SchemaDump(database);
  const std::string rows = Rows(database);
  EXPECT_NE(Refusal([&] { server::InitializeStore(database.conninfo, {}); }), "");
  EXPECT_EQ(Version(database), "1");
  EXPECT_EQ(SchemaDump(database), dump);
  EXPECT_EQ(Rows(database), rows);
}

TEST_F(SchemaMigration, MigrationsAtOnceRunTheChainOnce) {
  const TestDatabase database = Earlier("v1-home-indexes.sql");
  std::string refusals[4];
  std::vector<std::thread> admins;
  for (std::string& refusal : refusals) {
    admins.emplace_back(
        [&] { refusal = Refusal([&] { server::InitializeStore(database.conninfo, {}); }); });
  }
  for (std::thread& admin : admins) admin.join();
  for (const std::string& refusal : refusals) EXPECT_EQ(refusal, "");
  EXPECT_EQ(Version(database), kCurrent);
}

// An operator's session holding what it can of an upgrade's locks: the
// advisory lock that earlier builds migrated under, which any role may take,
// and the version table, read through schema_version() in a transaction it
// leaves open. Neither keeps --init-store waiting: the first is no longer
// the upgrade's lock, the second makes it give up after its lock timeout,
// naming the session, with nothing changed; once that session ends, the
// upgrade runs.
TEST_F(SchemaMigration, OperatorsSessionCannotHoldAnUpgradeUp) {
  const TestDatabase database = Earlier("v2.sql");
  const std::string role = server_.CreateRole("op_hold", kPassword);
  AddEarlierOperator(database, role, "8001");
  const Connection holder = Connect(As(database, role));
  ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK) << PQerrorMessage(holder.get());
  const auto run = [&](const char* sql) {
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(holder.get(), sql), &PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << sql << PQerrorMessage(holder.get());
  };
  run("SELECT pg_advisory_lock(7357001)");
  run("BEGIN; SELECT useridea.schema_version()");
  const std::string dump = SchemaDump(database);

  const std::string refused = Refusal([&] { server::InitializeStore(database.conninfo, {}); });
  EXPECT_NE(refused.find("另一个初始化或升级正在进行，或有会话占用了升级锁，请稍后再试。"),
            std::string::npos)
      << refused;
  EXPECT_NE(refused.find("（角色 " + role + "）"), std::string::npos) << refused;
  EXPECT_EQ(Version(database), "2");
  EXPECT_EQ(SchemaDump(database), dump);

  run("ROLLBACK; SELECT 1");  // the advisory lock stays held
  EXPECT_EQ(Refusal([&] { server::InitializeStore(database.conninfo, {}); }), "");
  EXPECT_EQ(Version(database), kCurrent);
}

TEST_F(SchemaMigration, NewerVersionIsRefusedUntouched) {
  const TestDatabase database = server_.CreateDatabase();
  const std::string role = server_.CreateRole("op_new", kPassword);
  server::InitializeStore(database.conninfo, {.demoData = true})
      ->AddOperator({"8010", "王五", "01", role});
  server_.Exec(database.name, "UPDATE useridea.schema_version SET version = 99");
  const std::string dump = SchemaDump(database);
  const std::string rows = Rows(database);

  const std::string kRefusal =
      "数据库的库结构版本为 99，本程序只支持版本 " + kCurrent + "，未作任何改动";
  EXPECT_NE(Refusal([&] { server::OpenStore(As(database, role)); }).find(kRefusal),
            std::string::npos);
  EXPECT_NE(Refusal([&] {
              server::InitializeStore(database.conninfo, {.demoData = true});
            }).find(kRefusal),
            std::string::npos);
  EXPECT_NE(Refusal([&] { server::OpenAdministration(database.conninfo); }).find(kRefusal),
            std::string::npos);
  EXPECT_EQ(Version(database), "99");
  EXPECT_EQ(SchemaDump(database), dump);
  EXPECT_EQ(Rows(database), rows);
}

}  // namespace
}  // namespace postgres_test
