// The PostgreSQL schema's versions: a database of a released layout, loaded
// from the script that release ran, is brought to this build by
// --init-store with its rows and operators kept and ends with the very
// layout a new database gets; an operator's start refuses an older release's
// until then and takes this version's as it is; a newer version and a
// development build's are refused by both and left as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "server/postgres/PostgresSchema.h"
#include "server/postgres/SchemaSettings.h"
#include "server/store/OpenStore.h"
#include "server/store/Store.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/SchemaDump.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";

// Each released layout as its release created it, with rows written the way
// that release wrote them: 1.1's version 1 as its first builds did (without
// the home region indexes) and as its later ones did (with them, still
// stamped 1), and 1.2's version 8.
struct Released {
  const char* release;
  const char* layout;
  const char* rows;
  int version;
};
constexpr Released kReleased[] = {
    {"1.1", "v1.sql", "v1-rows.sql", 1},
    {"1.1", "v1-home-indexes.sql", "v1-rows.sql", 1},
    {"1.2", "v8.sql", "v8-rows.sql", 8},
};
constexpr int kCurrentVersion = server::postgres::kSchemaVersion;
const std::string kCurrent = std::to_string(kCurrentVersion);
// The settings a store gets where the chain makes them: this build's.
const std::string kDefaultSettings =
    "changes_per_minute=" + std::to_string(server::postgres::kDefaultChangesPerMinute) +
    ",claims_per_minute=" + std::to_string(server::postgres::kDefaultClaimsPerMinute) +
    ",undo_delete_minutes=" +
    std::to_string(
        std::chrono::duration_cast<std::chrono::minutes>(server::kDefaultUndoDeleteWindow).count());

std::string Fixture(const std::string& name) {
  const std::string path = std::string(USERIDEA_TEST_PGFIXTURES) + "/" + name;
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The tables a store holds and their columns, in order, but the version and
// what operators are granted (the program's own, not the centre's): as
// "table:column,column" lines.
std::vector<std::string> Columns(const TestDatabase& database) {
  const std::string lines =
      Query(database,
            "SELECT table_name || ':' || string_agg(column_name, ',' ORDER BY ordinal_position) "
            "FROM information_schema.columns WHERE table_schema = 'useridea' AND table_name IN "
            "(SELECT tablename FROM pg_tables WHERE schemaname = 'useridea') AND table_name NOT IN "
            "('schema_version', 'operator_reads', 'operator_calls') "
            "GROUP BY table_name ORDER BY table_name");
  std::vector<std::string> tables;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) tables.push_back(line);
  return tables;
}

// Columns' lines as each table's columns.
using Layout = std::map<std::string, std::vector<std::string>>;
Layout Parse(const std::vector<std::string>& tables) {
  Layout layout;
  for (const std::string& line : tables) {
    std::vector<std::string>& columns = layout[line.substr(0, line.find(':'))];
    std::istringstream in(line.substr(line.find(':') + 1));
    for (std::string column; std::getline(in, column, ',');) columns.push_back(column);
  }
  return layout;
}

std::vector<std::string> Sequences(const TestDatabase& database) {
  std::vector<std::string> names;
  std::istringstream in(Query(database,
                              "SELECT sequencename FROM pg_sequences WHERE schemaname = "
                              "'useridea' ORDER BY 1"));
  for (std::string line; std::getline(in, line);) names.push_back(line);
  return names;
}

// Every row of the given tables, by the given columns, every field of each,
// and where the given sequences stand.
// What the chain lets go on purpose: the claims, which lapse within seconds
// anyway (1.3 keeps them one row per session), the count of the minute each
// change carried (1.3 keeps it per operator), and the moment of the last
// notification (1.3 keeps it in a sequence). Column null: the rows.
struct LetGo {
  const char* table;
  const char* column;
};
constexpr LetGo kLetGo[] = {{"entry_claims", nullptr},
                            {"announcement_pace", nullptr},
                            {"change_requests", "window_start"},
                            {"change_requests", "window_changes"}};
// Settings the chain adds to a store that has settings: this build's.
const std::string kAddedSettings = "'claims_per_minute'";

// `tables` without what the chain lets go.
std::vector<std::string> Kept(const std::vector<std::string>& tables) {
  std::vector<std::string> kept;
  for (const std::string& table : tables) {
    const std::string name = table.substr(0, table.find(':'));
    std::vector<std::string> columns;
    std::istringstream in(table.substr(table.find(':') + 1));
    for (std::string column; std::getline(in, column, ',');) columns.push_back(column);
    bool rows = true;
    for (const LetGo& go : kLetGo) {
      if (name != go.table) continue;
      if (go.column == nullptr) rows = false;
      std::erase(columns, std::string(go.column == nullptr ? "" : go.column));
    }
    if (!rows) continue;
    std::string line = name + ":";
    for (const std::string& column : columns) line += (line.back() == ':' ? "" : ",") + column;
    kept.push_back(line);
  }
  return kept;
}

std::string Rows(const TestDatabase& database, const std::vector<std::string>& tables,
                 const std::vector<std::string>& sequences) {
  std::string rows;
  for (const std::string& table : Kept(tables)) {
    const std::string name = table.substr(0, table.find(':'));
    const std::string columns = table.substr(table.find(':') + 1);
    const std::string which =
        name == "store_settings" ? " WHERE name NOT IN (" + kAddedSettings + ")" : "";
    rows += table + "\n" +
            Query(database, "SELECT t::text FROM (SELECT " + columns + " FROM useridea." + name +
                                which + ") t ORDER BY 1") +
            "\n";
  }
  for (const std::string& sequence : sequences) {
    rows += sequence + "=" +
            Query(database,
                  "SELECT coalesce(last_value, 0) FROM pg_sequences WHERE schemaname = "
                  "'useridea' AND sequencename = '" +
                      sequence + "'") +
            "\n";
  }
  return rows;
}

std::string Rows(const TestDatabase& database) {
  return Rows(database, Columns(database), Sequences(database));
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

class SchemaMigration : public ::testing::Test {
 protected:
  // A database as a release's script created it, with that release's rows.
  TestDatabase Load(const Released& released) {
    TestDatabase database = server_.CreateDatabase();
    server_.Exec(database.name, Fixture(released.layout));
    server_.Exec(database.name, Fixture(released.rows));
    return database;
  }

  // Operator `staffno`, logging in as `role`, added the way every release
  // so far did it.
  void AddReleasedOperator(const TestDatabase& database, const std::string& role,
                           const std::string& staffno) {
    server_.Exec(database.name,
                 "INSERT INTO useridea.operators (staffno, name) VALUES ('" + staffno +
                     "', '赵六'); INSERT INTO useridea.operator_logins (login, staffno) VALUES ('" +
                     role + "', '" + staffno + "'); SELECT useridea.add_login('" + role + "')");
  }

  std::string As(const TestDatabase& database, const std::string& role) const {
    return server_.Conninfo(database.name, role, kPassword) + " passfile=/dev/null";
  }

  PostgresTestServer server_;
};

TEST_F(SchemaMigration, ReleasedLayoutIsBroughtToThisBuildWithItsRowsAndOperatorsKept) {
  for (const Released& released : kReleased) {
    SCOPED_TRACE(std::string(released.release) + " " + released.layout);
    const TestDatabase database = Load(released);
    const std::string role = server_.CreateRole("op_rel", kPassword);
    AddReleasedOperator(database, role, "8101");
    const std::vector<std::string> tables = Columns(database);
    const std::vector<std::string> sequences = Sequences(database);
    const std::string rows = Rows(database, tables, sequences);
    const std::string dump = SchemaDump(database);

    if (released.version < kCurrentVersion) {
      // Until the administrator upgrades it, an operator's start and the
      // administrator's other commands refuse it and change nothing.
      const std::string refused = Refusal([&] { server::OpenStore(As(database, role)); });
      EXPECT_NE(refused.find("数据库的库结构版本为 " + std::to_string(released.version) +
                             "，比本程序的版本 " + kCurrent +
                             " 旧，请由管理员运行 workstation --init-store 升级"),
                std::string::npos)
          << refused;
      EXPECT_NE(Refusal([&] { server::OpenAdministration(database.conninfo); }).find("升级"),
                std::string::npos);
    } else {
      // This version's store opens as it is.
      EXPECT_EQ(server::OpenStore(As(database, role))->LoginWorker(), "8101");
      EXPECT_EQ(Refusal([&] { server::OpenAdministration(database.conninfo); }), "");
    }
    EXPECT_EQ(SchemaDump(database), dump);
    EXPECT_EQ(Rows(database, tables, sequences), rows);

    const std::unique_ptr<server::StoreAdministration> admin =
        server::InitializeStore(database.conninfo, {});
    EXPECT_EQ(Version(database), kCurrent);
    // Every row of every table is kept, field by field, and the sequences
    // stand where they stood: no change is numbered by the upgrade.
    EXPECT_EQ(Rows(database, tables, sequences), rows);
    // A column the chain adds to a table holds its default in the rows
    // kept (work orders from before the form have none of its values and
    // are open); a table it adds is empty but for the store's settings.
    const Layout after = Parse(Columns(database));
    const Layout before = Parse(tables);
    for (const auto& [table, columns] : after) {
      SCOPED_TRACE(table);
      const auto old = before.find(table);
      if (old == before.end()) {
        EXPECT_EQ(Query(database, table == "store_settings"
                                      ? "SELECT string_agg(name || '=' || value, ',' ORDER BY "
                                        "name) FROM useridea.store_settings"
                                      : "SELECT count(*) FROM useridea." + table),
                  table == "store_settings" ? kDefaultSettings : "0");
        continue;
      }
      for (const std::string& column : columns) {
        if (std::find(old->second.begin(), old->second.end(), column) != old->second.end()) {
          continue;
        }
        SCOPED_TRACE(column);
        const std::string fallback =
            Query(database,
                  "SELECT coalesce(column_default, 'NULL') FROM information_schema.columns WHERE "
                  "table_schema = 'useridea' AND table_name = '" +
                      table + "' AND column_name = '" + column + "'");
        EXPECT_EQ(Query(database, "SELECT count(*) FROM useridea." + table + " WHERE " + column +
                                      " IS DISTINCT FROM " + fallback),
                  "0");
      }
    }
    EXPECT_EQ(Query(database,
                    "SELECT string_agg(name || '=' || value, ',' ORDER BY name) "
                    "FROM useridea.store_settings WHERE name IN (" +
                        kAddedSettings + ")"),
              "claims_per_minute=" + std::to_string(server::postgres::kDefaultClaimsPerMinute));
    // A sequence the chain adds has given out no number.
    std::string kept;
    for (const std::string& sequence : sequences)
      kept += (kept.empty() ? "'" : ", '") + sequence + "'";
    EXPECT_EQ(Query(database,
                    "SELECT count(*) FROM pg_sequences WHERE schemaname = 'useridea' AND "
                    "last_value IS NOT NULL AND sequencename NOT IN (" +
                        kept + ")"),
              "0");
    EXPECT_EQ(Query(database,
                    "SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes "
                    "WHERE indexname LIKE 'user_idea_home%'"),
              "user_idea_home_city,user_idea_home_unreplied");

    // The operator added before works on; one added after the upgrade too.
    const std::string later = server_.CreateRole("op_after", kPassword);
    admin->AddOperator({"8103", "王五", "", later});
    const std::string first = Query(database, "SELECT min(id) FROM useridea.user_idea");
    const std::string second =
        Query(database, "SELECT min(id) FROM useridea.user_idea WHERE id > " + first);
    for (const auto& [login, worker, entry] :
         {std::tuple{role, "8101", first}, std::tuple{later, "8103", second}}) {
      SCOPED_TRACE(worker);
      const std::int64_t id = std::stoll(entry);
      const std::int64_t listed =
          std::stoll(Query(database, "SELECT version FROM useridea.user_idea WHERE id = " + entry));
      const std::unique_ptr<server::Store> store = server::OpenStore(As(database, login));
      EXPECT_EQ(store->LoginWorker(), worker);
      const std::size_t history = std::stoul(
          Query(database, "SELECT count(*) FROM useridea.reply_history WHERE entry_id = " + entry));
      const server::ChangeOutcome reply =
          store->Reply({id, listed, worker}, std::string("升级后回复 ") + worker, "");
      EXPECT_EQ(reply.kind, server::ChangeOutcome::Kind::Applied);
      // Operators read the reply history.
      const std::vector<server::ReplyRecord> replies = store->EntryReplies(id);
      ASSERT_EQ(replies.size(), history + 1);
      EXPECT_EQ(replies.back().staffno, worker);
      const server::ChangeOutcome removal = store->Delete({id, reply.version, worker});
      EXPECT_EQ(removal.kind, server::ChangeOutcome::Kind::Applied);
      EXPECT_EQ(Query(database,
                      "SELECT answ || '/' || staffno FROM useridea.deleted_entries "
                      "WHERE id = " +
                          entry),
                std::string("升级后回复 ") + worker + "/" + worker);
      const std::int64_t filed = store->FileWorkOrder(
          {worker, "13800000001", "留言", {"4"}, "2026-12-24 10:00:00", "投诉", "紧急", "请回电"});
      const std::vector<server::WorkOrder> orders = store->WorkOrders(worker);
      ASSERT_FALSE(orders.empty());
      EXPECT_EQ(orders.back().id, filed);
      EXPECT_EQ(orders.back().state, server::kWorkOrderOpen);
      const std::int64_t own = store->AddOwnTemplate(worker, "致歉", "敬请谅解。");
      EXPECT_EQ(store->ReplyTemplates(worker).templates.back().id, own);
      // Each change is kept under its request key, and the store's guard
      // holds: a reply past the server's limit is refused by it.
      EXPECT_EQ(Query(database,
                      "SELECT string_agg(kind || ':' || outcome, ',' ORDER BY kind) "
                      "FROM useridea.change_requests WHERE staffno = '" +
                          std::string(worker) + "'"),
                "delete:applied,reply:applied,template:applied,work_order:applied");
      const server::EntryChange past{id + 1, 1, worker};
      EXPECT_EQ(Refusal([&] {
                  store->Reply(past, std::string(501, 'x'), "");
                }).rfind("回复“xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…”过长（501 个字符）", 0),
                0u);
    }
    // A second run finds nothing to do: not a function is written again.
    const std::string upgraded = SchemaDump(database);
    const std::string written = FunctionsWritten(database);
    server::InitializeStore(database.conninfo, {});
    EXPECT_EQ(SchemaDump(database), upgraded);
    EXPECT_EQ(FunctionsWritten(database), written);
  }
}

TEST_F(SchemaMigration, ChainEndsWithTheLayoutANewDatabaseGets) {
  // The same operator role in every database, so that the privileges a
  // login gets are compared too.
  const std::string role = server_.CreateRole("op_all", kPassword);
  const TestDatabase created = server_.CreateDatabase();
  server::InitializeStore(created.conninfo, {})->AddOperator({"8101", "赵六", "", role});
  ASSERT_EQ(Version(created), kCurrent);
  const std::string expected = SchemaDump(created);
  ASSERT_NE(expected.find("CREATE INDEX user_idea_home_unreplied"), std::string::npos) << expected;
  ASSERT_NE(expected.find("GRANT SELECT ON TABLE useridea.user_idea TO " + role), std::string::npos)
      << expected;
  ASSERT_NE(expected.find("GRANT ALL ON FUNCTION useridea.undo_delete(p_id bigint) TO " + role),
            std::string::npos)
      << expected;
  ASSERT_NE(expected.find("GRANT SELECT ON TABLE useridea.reply_history TO " + role),
            std::string::npos)
      << expected;
  const std::string settings = DatabaseSettings(created);
  ASSERT_EQ(settings, "idle_in_transaction_session_timeout=1min");

  for (const Released& released : kReleased) {
    SCOPED_TRACE(std::string(released.release) + " " + released.layout);
    const TestDatabase database = Load(released);
    AddReleasedOperator(database, role, "8101");
    // A right the login lacks before the upgrade, as it would lack a
    // function this build adds: the end of the chain grants it.
    server_.Exec(database.name,
                 "REVOKE EXECUTE ON FUNCTION useridea.my_work_orders() FROM " + role);
    server::InitializeStore(database.conninfo, {});
    EXPECT_EQ(SchemaDump(database), expected);
    EXPECT_EQ(OperatorRights(database), OperatorRights(created));
    EXPECT_EQ(DatabaseSettings(database), settings);
  }
}

// A run that fails part-way leaves the store as it was: the step of a 1.1
// store, whose indexes, made before the obstacle, go with the rest, and the
// functions of a 1.2 store, the first of which meets one.
TEST_F(SchemaMigration, RunThatFailsLeavesTheDatabaseAsItWas) {
  const struct {
    Released released;
    const char* obstacle;
  } cases[] = {
      {kReleased[0], "CREATE TABLE useridea.operator_calls (x int)"},
      {kReleased[2], "CREATE FUNCTION useridea.claim_life() RETURNS integer LANGUAGE sql RETURN 1"},
  };
  for (const auto& [released, obstacle] : cases) {
    SCOPED_TRACE(released.layout);
    const TestDatabase database = Load(released);
    server_.Exec(database.name, obstacle);
    const std::string dump = SchemaDump(database);
    const std::string rows = Rows(database);
    const std::string written = FunctionsWritten(database);
    EXPECT_NE(Refusal([&] { server::InitializeStore(database.conninfo, {}); }), "");
    EXPECT_EQ(Version(database), std::to_string(released.version));
    EXPECT_EQ(SchemaDump(database), dump);
    EXPECT_EQ(Rows(database), rows);
    EXPECT_EQ(FunctionsWritten(database), written);
  }
}

TEST_F(SchemaMigration, MigrationsAtOnceRunTheChainOnce) {
  const TestDatabase database = Load(kReleased[1]);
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
  const TestDatabase database = Load(kReleased[0]);
  const std::string role = server_.CreateRole("op_hold", kPassword);
  AddReleasedOperator(database, role, "8101");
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
  EXPECT_EQ(Version(database), "1");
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

// The versions between two releases were development builds', which no
// release shipped and no step leads from: such a store is refused by an
// operator's start and by every command of the administrator, with what it
// is and what to do, and left as it is.
TEST_F(SchemaMigration, DevelopmentVersionIsRefusedUntouched) {
  const TestDatabase database = Load(kReleased[0]);
  const std::string role = server_.CreateRole("op_dev", kPassword);
  AddReleasedOperator(database, role, "8101");
  std::vector<int> development;
  for (int version = 1; version < kCurrentVersion; ++version) {
    bool released = false;
    for (const Released& release : kReleased) released = released || release.version == version;
    if (!released) development.push_back(version);
  }
  ASSERT_EQ(development, (std::vector<int>{2, 3, 4, 5, 6, 7}));
  for (const int version : development) {
    SCOPED_TRACE(version);
    server_.Exec(database.name,
                 "UPDATE useridea.schema_version SET version = " + std::to_string(version));
    const std::string dump = SchemaDump(database);
    const std::string rows = Rows(database);
    const std::string refusal = "数据库的库结构版本为 " + std::to_string(version) +
                                "，这是未发布的开发版本建立的库，本程序不能打开，也不能升级它，"
                                "未作任何改动。请用正式版本（1.1、1.2）下所做的备份恢复数据库；"
                                "或者向开发人员要建立这个库的开发版本程序，用它把数据导出。";
    EXPECT_EQ(Refusal([&] { server::OpenStore(As(database, role)); }), refusal);
    EXPECT_EQ(Refusal([&] { server::InitializeStore(database.conninfo, {}); }), refusal);
    EXPECT_EQ(Refusal([&] { server::OpenAdministration(database.conninfo); }), refusal);
    EXPECT_EQ(Version(database), std::to_string(version));
    EXPECT_EQ(SchemaDump(database), dump);
    EXPECT_EQ(Rows(database), rows);
  }
}

}  // namespace
}  // namespace postgres_test
