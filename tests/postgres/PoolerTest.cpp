// Behind PgBouncer in transaction pooling a session's settings stay on the
// server connection they were made on and the client's next transaction may
// run on another: a change is durable only if its own transaction says so.
// Every change made through the store over PgBouncer, with the server's and
// the operators' synchronous_commit off, commits with it on, as the database
// itself sees it when the commit is made.
#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "server/postgres/PostgresStore.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PgBouncer.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/Statements.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";
constexpr const char* kSuperuserPassword = "superuser-pw";  // for PgBouncer only

// Notes the synchronous_commit that each commit writing to one of the
// store's tables is made with: a deferred trigger runs as the transaction
// commits, after every statement of it, so it sees the transaction's
// setting as the commit uses it, not a function's while it runs.
constexpr const char* kObserver = R"sql(
CREATE TABLE public.commit_settings (tbl text NOT NULL, setting text NOT NULL);
CREATE FUNCTION public.note_commit_setting() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp
  AS $$ BEGIN
    INSERT INTO commit_settings VALUES (TG_TABLE_NAME, current_setting('synchronous_commit'));
    RETURN NULL;
  END $$;
CREATE CONSTRAINT TRIGGER note_commit AFTER INSERT ON useridea.reply_history
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.note_commit_setting();
CREATE CONSTRAINT TRIGGER note_commit AFTER INSERT ON useridea.deleted_entries
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.note_commit_setting();
CREATE CONSTRAINT TRIGGER note_commit AFTER INSERT ON useridea.work_orders
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.note_commit_setting();
CREATE CONSTRAINT TRIGGER note_commit AFTER INSERT ON useridea.operators
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.note_commit_setting();
)sql";

constexpr const char* kNoted =
    "SELECT coalesce(string_agg(tbl || '=' || setting, ',' ORDER BY tbl, setting), '') "
    "FROM (SELECT tbl, setting, count(*) FROM commit_settings GROUP BY 1, 2) n";

TEST(Pooler, EveryChangeThroughTransactionPoolingCommitsDurably) {
  PostgresTestServer server;
  const TestDatabase database = server.CreateDatabase();
  const std::vector<std::string> roles = {server.CreateRole("op_pool_a", kPassword),
                                          server.CreateRole("op_pool_b", kPassword)};
  constexpr int kEntries = 12;
  server::SeedData seed;
  seed.regions = {{"01", "甲市"}};
  seed.operators = {{"8001", "甲", "01", roles[0]}, {"8002", "乙", "01", roles[1]}};
  seed.subscribers = {{"13800000001", "01"}};
  for (std::int64_t id = 1; id <= kEntries; ++id) {
    seed.entries.push_back({id, vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0), "13800000001",
                            "小鱼", "问", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  }
  server::InitializeStore(database.conninfo, {})->Seed(seed);
  for (const std::string& role : roles) {
    server.Exec("postgres", "ALTER ROLE " + role + " SET synchronous_commit = off");
  }
  server.Exec(database.name, kObserver);

  const Connection direct = Connect(database.conninfo);
  // The observer sees a commit that does not wait for the disk.
  Sql(direct.get(), "SET synchronous_commit = off");
  Sql(direct.get(),
      "INSERT INTO useridea.work_orders (staffno, callerno, message, created, vals) "
      "VALUES ('8001', '1', 'x', 'now', '{}')");
  ASSERT_EQ(Sql(direct.get(), kNoted), "work_orders=off");
  Sql(direct.get(), "TRUNCATE public.commit_settings");

  const char* host = std::getenv("USERIDEA_TEST_PGHOST");
  const char* port = std::getenv("USERIDEA_TEST_PGPORT");
  ASSERT_TRUE(host != nullptr && port != nullptr);
  PgBouncer bouncer(
      host, port,
      {{roles[0], kPassword}, {roles[1], kPassword}, {server.Superuser(), kSuperuserPassword}});

  // Every server connection of each role's pool (three) open before any
  // store connects, with nothing set on them; PgBouncer then hands them out
  // in turn. A session setting made on one reaches no other.
  for (const std::string& role : roles) {
    std::vector<Connection> clients;
    for (int i = 0; i < 3; ++i) {
      clients.push_back(Connect(bouncer.Conninfo(database.name, role, kPassword)));
      ASSERT_EQ(PQstatus(clients.back().get()), CONNECTION_OK)
          << PQerrorMessage(clients.back().get());
      Sql(clients.back().get(), "BEGIN");
      EXPECT_EQ(Sql(clients.back().get(), "SELECT current_setting('synchronous_commit')"), "off");
    }
    for (const Connection& client : clients) Sql(client.get(), "COMMIT");
  }

  // Two workstations of each operator, taking turns.
  std::vector<std::unique_ptr<server::Store>> stores;
  for (const std::string& role : roles) {
    for (int seat = 0; seat < 2; ++seat) {
      stores.push_back(server::OpenStore(bouncer.Conninfo(database.name, role, kPassword)));
    }
  }
  int replies = 0, deletes = 0, orders = 0;
  for (std::int64_t id = 1; id <= kEntries; ++id) {
    server::Store& store = *stores[static_cast<std::size_t>(id) % stores.size()];
    const std::string worker = *store.LoginWorker();
    const server::ChangeOutcome reply = store.Reply({id, 1, worker}, "已处理", "01");
    ASSERT_EQ(reply.kind, server::ChangeOutcome::Kind::Applied);
    ++replies;
    if (id % 2 == 0) {
      ASSERT_EQ(store.Delete({id, reply.version, worker}).kind,
                server::ChangeOutcome::Kind::Applied);
      ++deletes;
    } else {
      store.RecordWorkOrder({worker, "13800000001", "问", {"a"}, "2024-05-01 10:00:00"});
      ++orders;
    }
  }
  // The administrator's own transactions, over PgBouncer too.
  const std::string later = server.CreateRole("op_pool_c", kPassword);
  server::PostgresAdministration::Open(
      bouncer.Conninfo(database.name, server.Superuser(), kSuperuserPassword), {})
      ->AddOperator({"8003", "丙", "01", later});

  EXPECT_EQ(Sql(direct.get(), kNoted),
            "deleted_entries=on,operators=on,reply_history=on,work_orders=on");
  EXPECT_EQ(Sql(direct.get(),
                "SELECT string_agg(tbl || ':' || n, ',' ORDER BY tbl) FROM "
                "(SELECT tbl, count(*) AS n FROM commit_settings GROUP BY tbl) c"),
            "deleted_entries:" + std::to_string(deletes) + ",operators:1,reply_history:" +
                std::to_string(replies) + ",work_orders:" + std::to_string(orders));
}

// PgBouncer in transaction mode keeps no LISTEN: the server connection it
// ran on goes back to the pool, and a notification there reaches no client.
// A store behind it that names a listen target of its own, the server
// itself, hears a colleague's change all the same.
TEST(Pooler, TheStoresListeningConnectionGoesToItsOwnTarget) {
  PostgresTestServer server;
  const TestDatabase database = server.CreateDatabase();
  const std::vector<std::string> roles = {server.CreateRole("op_listen_a", kPassword),
                                          server.CreateRole("op_listen_b", kPassword)};
  server::SeedData seed;
  seed.regions = {{"01", "甲市"}};
  seed.operators = {{"8001", "甲", "01", roles[0]}, {"8002", "乙", "01", roles[1]}};
  seed.subscribers = {{"13800000001", "01"}};
  seed.entries.push_back({1, vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0), "13800000001", "小鱼",
                          "问", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  server::InitializeStore(database.conninfo, {})->Seed(seed);
  const char* host = std::getenv("USERIDEA_TEST_PGHOST");
  const char* port = std::getenv("USERIDEA_TEST_PGPORT");
  ASSERT_TRUE(host != nullptr && port != nullptr);
  PgBouncer bouncer(host, port, {{roles[0], kPassword}, {roles[1], kPassword}});

  const std::unique_ptr<server::Store> pooled =
      server::PostgresStore::Open(bouncer.Conninfo(database.name, roles[0], kPassword), {}, {},
                                  std::string("host=") + host + " port=" + port);
  const std::unique_ptr<server::ChangeSignal> signal = pooled->WatchChanges();

  const std::unique_ptr<server::Store> colleague =
      server::OpenStore(server.Conninfo(database.name, roles[1], kPassword));
  ASSERT_EQ(colleague->Reply({1, 1, "8002"}, "已处理", "01").kind,
            server::ChangeOutcome::Kind::Applied);
  bool heard = false;
  for (int tries = 0; tries < 100 && !heard; ++tries) {
    pollfd socket{signal->Socket(), POLLIN, 0};
    poll(&socket, 1, 50);
    heard = signal->Changed();
  }
  EXPECT_TRUE(heard);
}

}  // namespace
}  // namespace postgres_test
