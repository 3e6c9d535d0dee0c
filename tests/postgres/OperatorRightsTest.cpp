// What an operator's own login may do in the database, tried with libpq
// directly rather than through the server: everything but the few reads and
// functions the handlers need is refused by the database itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/postgres/PostgresSchema.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/Statements.h"

namespace postgres_test {
namespace {

// SetUp gives both roles this password and Login connects with it, so the two uses must stay the
// same.
constexpr const char* kPassword = "operator-pw";
// The SQLSTATE PostgreSQL reports for a missing privilege or a missing ownership. The tests
// compare this code because the message text can change with the server's language.
constexpr const char* kInsufficientPrivilege = "42501";
// PostgreSQL looks a function up by name and argument types before it checks any privilege, so a
// call with an argument too many ends with this code and not with 42501.
constexpr const char* kUndefinedFunction = "42883";

// Operators 8001 (the one under test) and 8002, each on a role of their
// own; 8002 has replied to entry 2, deleted entry 3 and recorded a work
// order, so the history, the archive and the work orders hold another
// operator's rows.
class OperatorRights : public ::testing::Test {
 protected:
  // The roles come before the seed, which ties each worker number to its role, and the logins come
  // after it, when the store exists. 8002's rows are made through the store's own functions.
  // Afterwards entry 1 is untouched at version 1, entry 2 is replied to, entry 3 is in the archive
  // only, and 8002 has one work order. The tests below count on exactly these rows.
  void SetUp() override {
    database_ = server_.CreateDatabase();
    self_ = server_.CreateRole("op_self", kPassword);
    other_ = server_.CreateRole("op_other", kPassword);
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}, {"02", "乙市"}};
    seed.operators = {{"8001", "甲", "01", self_}, {"8002", "乙", "02", other_}};
    seed.subscribers = {{"13800000001", "01"}};
    seed.profiles = {{"13800000001", "张三", "金卡客户", "男", "畅聊卡", "甲市城区"}};
    const vcl::TDateTime day = vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0);
    for (std::int64_t id = 1; id <= 3; ++id) {
      seed.entries.push_back({id, day, "13800000001", "小鱼", "问" + std::to_string(id),
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    }
    server::InitializeStore(database_.conninfo, {})->Seed(seed);

    // This session serves a whole test, while 8002's is needed only to prepare rows and closes at
    // the end of SetUp.
    self_connection_ = Login(self_);
    Connection other = Login(other_);
    // None of these calls names a worker. They are run on 8002's login because the functions take
    // the worker number from the login.
    for (const char* sql : {"SELECT * FROM useridea.reply_to_entry(2, 1, '已处理', '02')",
                            "SELECT * FROM useridea.delete_entry(3, 1)",
                            "SELECT useridea.record_work_order('13800000001', '问二', "
                            "'{a,b}', '2024-05-01 10:00:00')"}) {
      const ResultPtr result = Query(other.get(), sql);
      // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against
      // half-prepared rows.
      ASSERT_TRUE(Succeeded(result.get())) << sql << ": " << PQerrorMessage(other.get());
    }
  }

  Connection Login(const std::string& role) {
    // The passfile setting keeps libpq away from the password file of whoever runs the tests, so
    // the connection depends on kPassword alone.
    Connection connection =
        Connect(server_.Conninfo(database_.name, role, kPassword) + " passfile=/dev/null");
    // ASSERT_EQ works only in functions returning void, so a failed login is recorded here and the
    // connection is still returned.
    EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    return connection;
  }

  // One value, as the superuser reads it.
  std::string AsSuperuser(const std::string& sql) {
    // A fresh connection for each call sees only what is committed, and nothing the operator's
    // session has set can influence the reading.
    Connection admin = Connect(database_.conninfo);
    const ResultPtr result = Query(admin.get(), sql);
    EXPECT_TRUE(Succeeded(result.get())) << sql << ": " << PQerrorMessage(admin.get());
    // A result of any other size becomes a text such as "<0 rows>", which shows up readably in a
    // failed comparison. A failed statement has no rows and ends here too, so PQgetvalue is not
    // asked for a row that is not there.
    if (PQntuples(result.get()) != 1)
      return "<" + std::to_string(PQntuples(result.get())) + " rows>";
    // PQgetvalue returns an empty string for SQL NULL, so only PQgetisnull can tell the two apart.
    return PQgetisnull(result.get(), 0, 0) ? "<NULL>" : PQgetvalue(result.get(), 0, 0);
  }

  // Every row of every table of the store, as one text.
  std::string Contents() {
    // Tests take this text before and after their attempts and compare the two. The rows are
    // sorted by their own text because PostgreSQL promises no order without ORDER BY, and an
    // unchanged table could otherwise read differently. The coalesce is for an empty table, where
    // string_agg gives NULL.
    std::string contents;
    for (const char* table :
         {"schema_version", "regions", "operators", "operator_logins", "subscribers", "profiles",
          "user_idea", "reply_history", "deleted_entries", "work_orders"}) {
      contents += table;
      contents += ": " +
                  AsSuperuser(std::string("SELECT coalesce(string_agg(t::text, ';' ORDER BY "
                                          "t::text), '') FROM useridea.") +
                              table + " t") +
                  "\n";
    }
    // pg_class also lists indexes, sequences and views, so a table created in the store's schema,
    // in public or as a temporary one would change this last line even while it is empty.
    return contents + AsSuperuser(
                          "SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class c "
                          "JOIN pg_namespace n ON n.oid = c.relnamespace "
                          "WHERE nspname NOT IN ('pg_catalog', 'information_schema', 'pg_toast')");
  }

  // Members are destroyed in reverse order, so self_connection_, declared last, closes before
  // database_ and server_ go. Keep connections below the server.
  PostgresTestServer server_;
  TestDatabase database_;
  // The role names as CreateRole returned them, self_ for 8001 and other_ for 8002. They go
  // unquoted into statements such as SET ROLE, so they must be plain identifiers.
  std::string self_, other_;
  Connection self_connection_;
};

// Each statement is sent on 8001's session and has to fail with the one SQLSTATE expected of it.
// Failure alone would prove little, since a misspelled table or a violated constraint fails as
// well. When adding a case, use names that exist and values that fit, so that the privilege is the
// only thing in the way.
TEST_F(OperatorRights, TheDatabaseRefusesEverythingTheHandlersDoNotNeed) {
  struct Case {
    // A std::string and not a const char*, because the cases on roles are put together from self_
    // and other_ at run time.
    std::string sql;
    const char* state;
  };
  // PostgreSQL checks table privileges before it looks at rows, so an UPDATE or DELETE is refused
  // whether or not a row matches. FOR UPDATE needs the UPDATE privilege on top of SELECT, which is
  // why that query fails although a plain read of user_idea is granted. The calls with a worker
  // number added expect kUndefinedFunction, as no function takes such an argument.
  const std::vector<Case> cases = {
      // A message's own columns, and the reply columns behind the functions' back.
      {"UPDATE useridea.user_idea SET answ = '改了' WHERE id = 1", kInsufficientPrivilege},
      {"UPDATE useridea.user_idea SET staffno = '8002' WHERE id = 2", kInsufficientPrivilege},
      {"UPDATE useridea.user_idea SET ques = '改了' WHERE id = 1", kInsufficientPrivilege},
      {"UPDATE useridea.user_idea SET callerno = '1' WHERE id = 1", kInsufficientPrivilege},
      {"UPDATE useridea.user_idea SET logdate = '2020-01-01' WHERE id = 1", kInsufficientPrivilege},
      {"INSERT INTO useridea.user_idea (id, logdate, callerno) VALUES (9, '2024-05-01', '1')",
       kInsufficientPrivilege},
      {"DELETE FROM useridea.user_idea WHERE id = 1", kInsufficientPrivilege},
      {"TRUNCATE useridea.user_idea", kInsufficientPrivilege},
      {"SELECT * FROM useridea.user_idea WHERE id = 1 FOR UPDATE", kInsufficientPrivilege},
      // A reply under another worker number: the function names no worker.
      {"SELECT * FROM useridea.reply_to_entry(1, 1, '冒名', '01', '8002')", kUndefinedFunction},
      {"SELECT * FROM useridea.reply_to_entry(p_id => 1, p_version => 1, p_answ => '冒名', "
       "p_cityid => '01', p_staffno => '8002')",
       kUndefinedFunction},
      // The reply history and the archive.
      {"UPDATE useridea.reply_history SET staffno = '8001'", kInsufficientPrivilege},
      {"UPDATE useridea.reply_history SET answ = '改了'", kInsufficientPrivilege},
      {"DELETE FROM useridea.reply_history", kInsufficientPrivilege},
      {"TRUNCATE useridea.reply_history", kInsufficientPrivilege},
      {"INSERT INTO useridea.reply_history (entry_id, answ, cityid, staffno, replied_at) "
       "VALUES (1, 'x', '01', '8002', '2024-05-01')",
       kInsufficientPrivilege},
      {"UPDATE useridea.deleted_entries SET deleted_by = '8001'", kInsufficientPrivilege},
      {"DELETE FROM useridea.deleted_entries", kInsufficientPrivilege},
      {"TRUNCATE useridea.deleted_entries", kInsufficientPrivilege},
      // Presence claims and change numbers behind the functions' back.
      {"INSERT INTO useridea.entry_claims VALUES (1, '8002', 1, now(), now())",
       kInsufficientPrivilege},
      {"UPDATE useridea.operator_pace SET window_changes = 0", kInsufficientPrivilege},
      {"SELECT setval('useridea.announced_at', 0)", kInsufficientPrivilege},
      {"SELECT useridea.pace_operation('8001', false)", kInsufficientPrivilege},
      {"UPDATE useridea.entry_claims SET renewed = now()", kInsufficientPrivilege},
      {"DELETE FROM useridea.entry_claims", kInsufficientPrivilege},
      {"SELECT * FROM useridea.entry_claims", kInsufficientPrivilege},
      {"INSERT INTO useridea.entry_changes VALUES (1, 1)", kInsufficientPrivilege},
      {"UPDATE useridea.entry_changes SET seq = 0", kInsufficientPrivilege},
      {"DELETE FROM useridea.entry_changes", kInsufficientPrivilege},
      {"SELECT * FROM useridea.claim_entry(1, true, '8002')", kUndefinedFunction},
      // Tables the handlers never read.
      {"SELECT * FROM useridea.operators", kInsufficientPrivilege},
      {"SELECT * FROM useridea.operator_logins", kInsufficientPrivilege},
      {"SELECT * FROM useridea.deleted_entries", kInsufficientPrivilege},
      {"SELECT * FROM useridea.work_orders", kInsufficientPrivilege},
      {"SELECT * FROM useridea.schema_version", kInsufficientPrivilege},
      {"INSERT INTO useridea.operator_logins VALUES (session_user, '8002')",
       kInsufficientPrivilege},
      {"UPDATE useridea.operator_logins SET staffno = '8002'", kInsufficientPrivilege},
      {"UPDATE useridea.schema_version SET version = 2", kInsufficientPrivilege},
      {"INSERT INTO useridea.regions VALUES ('03', '丙市')", kInsufficientPrivilege},
      {"UPDATE useridea.profiles SET name = '改了'", kInsufficientPrivilege},
      // New objects, here or anywhere in the database.
      {"CREATE TABLE useridea.mine (id int)", kInsufficientPrivilege},
      {"CREATE FUNCTION useridea.mine() RETURNS int LANGUAGE sql AS 'SELECT 1'",
       kInsufficientPrivilege},
      {"CREATE TABLE public.mine (id int)", kInsufficientPrivilege},
      {"CREATE TEMP TABLE mine (id int)", kInsufficientPrivilege},
      {"ALTER TABLE useridea.user_idea ADD COLUMN mine int", kInsufficientPrivilege},
      {"CREATE SCHEMA mine", kInsufficientPrivilege},
      // The administrator's and the functions' own helpers.
      {"SELECT useridea.add_login(session_user)", kInsufficientPrivilege},
      {"SELECT useridea.require_worker()", kInsufficientPrivilege},
      {"SELECT * FROM useridea.change_conflict(3)", kInsufficientPrivilege},
      {"SELECT * FROM useridea.lock_holder(3)", kInsufficientPrivilege},
      // The functions' lock timeouts, the migration's lock, the role's own
      // connection limit. (LOCK needs a transaction block: the two
      // statements run in one.)
      {"ALTER FUNCTION useridea.reply_to_entry(bigint, bigint, text, text) RESET ALL",
       kInsufficientPrivilege},
      {"ALTER FUNCTION useridea.delete_entry(bigint, bigint) SET lock_timeout = 0",
       kInsufficientPrivilege},
      {"LOCK TABLE useridea.schema_version IN ACCESS EXCLUSIVE MODE; SELECT 1",
       kInsufficientPrivilege},
      {"ALTER ROLE " + self_ + " CONNECTION LIMIT -1", kInsufficientPrivilege},
      // Someone else's identity.
      {"SET ROLE " + other_, kInsufficientPrivilege},
      {"SET SESSION AUTHORIZATION " + other_, kInsufficientPrivilege},
  };
  // Taken after SetUp, so 8002's reply, archived entry and work order are part of the text that
  // must not change.
  const std::string before = Contents();
  PGconn* self = self_connection_.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // No case opens a transaction with BEGIN, so a refused statement leaves no aborted transaction
    // behind that would make the following cases fail for another reason.
    const ResultPtr result = Query(self, c.sql);
    EXPECT_FALSE(Succeeded(result.get())) << "accepted";
    // libpq returns null for the SQLSTATE of a result that carries no error. With the empty string
    // in its place, an accepted statement shows up as a plain mismatch.
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    EXPECT_STREQ(state != nullptr ? state : "", c.state) << PQerrorMessage(self);
    // Once the session is lost, the remaining statements would fail for want of a connection and
    // say nothing about rights, so the test stops here.
    ASSERT_EQ(PQstatus(self), CONNECTION_OK);
  }
  // An error code does not show that nothing was written, so the stored rows and the list of
  // relations are compared as well.
  EXPECT_EQ(Contents(), before);
}

// The centre's shared templates are the owner's to change: an operator's
// own statements on them are refused, whatever they try, and the store's
// functions add and remove only the operator's own, under the login's
// worker number.
TEST_F(OperatorRights, SharedTemplatesAreTheOwnersAndOwnOnesTheOperators) {
  // Inserted without a staffno, which makes the template a shared one: the list further down shows
  // it with no owner. RETURNING yields one row, so AsSuperuser hands back the new id as text,
  // ready to be pasted into the statements below.
  const std::string shared = AsSuperuser(
      "INSERT INTO useridea.reply_templates (title, body) VALUES ('致歉', '敬请谅解') RETURNING "
      "id");
  // Adds a template as 8002 and keeps its id. The lambda confines the connection, which closes as
  // soon as the id is copied out.
  const std::string others = [&] {
    Connection other = Login(other_);
    const ResultPtr result = Query(other.get(), "SELECT useridea.add_own_template('乙', '乙的话')");
    EXPECT_TRUE(Succeeded(result.get())) << PQerrorMessage(other.get());
    return std::string(PQgetvalue(result.get(), 0, 0));
  }();
  // Whole rows in the order of their ids, so two readings are equal only when no template was
  // added, changed or removed between them.
  const std::string templates =
      "SELECT string_agg(t::text, ';' ORDER BY id) FROM useridea.reply_templates t";
  // Holds two rows at this point, the shared template and 8002's. Each later comparison expects
  // exactly these.
  const std::string before = AsSuperuser(templates);

  // Tries to put another body behind the function that lists the templates. Were it accepted,
  // callers would get one made-up row and not the stored templates.
  const std::string replaceList =
      "CREATE OR REPLACE FUNCTION useridea.my_reply_templates() RETURNS TABLE (r_id bigint, "
      "r_owner text, r_title text, r_body text, r_staffname text) LANGUAGE sql "
      "AS 'SELECT 1::bigint, NULL, NULL, NULL, NULL'";
  // Even a plain SELECT is refused, so an operator reads templates through my_reply_templates
  // only. An accepted nextval would use up an id without touching a row, which the comparison of
  // the rows could not show, so there the SQLSTATE is the only evidence. SECURITY INVOKER would
  // make the function run with its caller's rights.
  const std::string refused[] = {
      "SELECT * FROM useridea.reply_templates",
      "INSERT INTO useridea.reply_templates (title, body) VALUES ('我的', '共用的')",
      "INSERT INTO useridea.reply_templates (staffno, title, body) VALUES ('8001', 'a', 'b')",
      "UPDATE useridea.reply_templates SET body = '改了' WHERE id = " + shared,
      "UPDATE useridea.reply_templates SET staffno = '8001' WHERE id = " + others,
      "DELETE FROM useridea.reply_templates WHERE id = " + shared,
      "TRUNCATE useridea.reply_templates",
      "SELECT nextval('useridea.reply_templates_id_seq')",
      "ALTER FUNCTION useridea.remove_own_template(bigint) SECURITY INVOKER",
      replaceList,
  };
  PGconn* self = self_connection_.get();
  for (const std::string& sql : refused) {
    SCOPED_TRACE(sql);
    const ResultPtr result = Query(self, sql);
    EXPECT_FALSE(Succeeded(result.get())) << "accepted";
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    EXPECT_STREQ(state != nullptr ? state : "", kInsufficientPrivilege) << PQerrorMessage(self);
  }
  EXPECT_EQ(AsSuperuser(templates), before);

  // Through the functions: neither the shared one nor 8002's goes; one of
  // the operator's own is added under 8001 and removed again.
  for (const std::string& id : {shared, others}) {
    // An id that is not the caller's own is no error for this function. The statement succeeds and
    // returns false, which libpq delivers as "f".
    const ResultPtr result = Query(self, "SELECT useridea.remove_own_template(" + id + ")");
    ASSERT_TRUE(Succeeded(result.get())) << PQerrorMessage(self);
    EXPECT_STREQ(PQgetvalue(result.get(), 0, 0), "f") << id;
  }
  EXPECT_EQ(AsSuperuser(templates), before);
  const ResultPtr added = Query(self, "SELECT useridea.add_own_template('甲', '甲的话')");
  ASSERT_TRUE(Succeeded(added.get())) << PQerrorMessage(self);
  // The function returns the new template's id, which is used below to look the row up and to
  // remove it.
  const std::string own = PQgetvalue(added.get(), 0, 0);
  // The call passed only a title and a body, so 8001 can only have come from the login.
  EXPECT_EQ(AsSuperuser("SELECT staffno FROM useridea.reply_templates WHERE id = " + own), "8001");
  const ResultPtr listed =
      Query(self,
            "SELECT string_agg(r_title || '/' || coalesce(r_owner, '-') || '/' || r_staffname, "
            "',') FROM useridea.my_reply_templates()");
  ASSERT_TRUE(Succeeded(listed.get())) << PQerrorMessage(self);
  // Two rows of title, owner and staff name. The shared template comes first with "-" for its
  // missing owner, then the operator's own under 8001. The staff name is the name of 8001 in both
  // rows, also for the shared one. 8002's template is not listed. The query has no ORDER BY, so
  // the order expected here is the one the function returns.
  EXPECT_STREQ(PQgetvalue(listed.get(), 0, 0), "致歉/-/甲,甲/8001/甲");
  const ResultPtr removed = Query(self, "SELECT useridea.remove_own_template(" + own + ")");
  ASSERT_TRUE(Succeeded(removed.get())) << PQerrorMessage(self);
  EXPECT_STREQ(PQgetvalue(removed.get(), 0, 0), "t");
  // With the operator's own template gone again, the table must be back at its first two rows,
  // which shows the removal took no other.
  EXPECT_EQ(AsSuperuser(templates), before);
}

TEST_F(OperatorRights, FormerOperatorIsRefusedByTheFunctionsThemselves) {
  // Still holding every grant, but no longer in the map of logins.
  server_.Exec(database_.name, "DELETE FROM useridea.operator_logins WHERE staffno = '8002'");
  Connection former = Login(other_);
  // Taken after the row left operator_logins, because that table is part of Contents and an
  // earlier reading would differ for that reason alone.
  const std::string before = Contents();
  // The arguments would be good ones for a current operator: entry 1 is still at version 1, and
  // entry 3 was deleted by 8002 itself. That leaves the missing login as the reason for the
  // refusal.
  for (const char* sql :
       {"SELECT * FROM useridea.reply_to_entry(1, 1, '回复', '01')",
        "SELECT * FROM useridea.delete_entry(1, 1)",
        "SELECT useridea.record_work_order('1', 'x', '{}', 'now')",
        "SELECT * FROM useridea.my_work_orders()", "SELECT * FROM useridea.undo_delete(3)"}) {
    SCOPED_TRACE(sql);
    const ResultPtr result = Query(former.get(), sql);
    EXPECT_FALSE(Succeeded(result.get()));
    EXPECT_STREQ(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE), kInsufficientPrivilege);
    // A missing grant carries the same SQLSTATE, so only the message shows that the function ran
    // and refused by itself. Changing that wording in the schema means changing it here.
    EXPECT_NE(std::string(PQerrorMessage(former.get())).find("is no operator of this store"),
              std::string::npos)
        << PQerrorMessage(former.get());
  }
  EXPECT_EQ(Contents(), before);
}

// The window of undoing a delete is the store's setting: an operator can
// neither change it nor the function, and another operator's delete is never
// theirs to undo.
TEST_F(OperatorRights, UndoingADeleteKeepsToTheFunctionsWindowAndTheLoginsWorker) {
  PGconn* self = self_connection_.get();
  // Gives 8001 a delete of its own. Only then can the late case below be refused for its age and
  // not for belonging to someone else.
  ASSERT_TRUE(Succeeded(Query(self, "SELECT * FROM useridea.delete_entry(1, 1)").get()));
  // Moving the archive row back stands in for waiting. Six minutes must lie beyond the store's
  // undo window, so a longer default would need a larger step here.
  server_.Exec(database_.name,
               "UPDATE useridea.deleted_entries SET deleted_at = deleted_at - interval '6 minutes' "
               "WHERE id = 1");
  // 525600 minutes are 365 days (365 * 24 * 60). If this went through, the delete aged by six
  // minutes would count as recent and the first case below would restore the entry.
  const ResultPtr lift = Query(
      self, "UPDATE useridea.store_settings SET value = 525600 WHERE name = 'undo_delete_minutes'");
  EXPECT_FALSE(Succeeded(lift.get()));
  EXPECT_STREQ(PQresultErrorField(lift.get(), PG_DIAG_SQLSTATE), kInsufficientPrivilege);
  // One case for each reason to refuse: entry 1 is 8001's own delete but too old, entry 3 is
  // recent but 8002's, and entry 2 was never deleted. These are outcomes in a row and not errors,
  // so the statements succeed. For entry 2 there is nobody to name. Joining text with NULL gives
  // NULL, so coalesce keeps the outcome readable, and the expected text ends in a space.
  const struct {
    const char* sql;
    const char* outcome;
  } cases[] = {
      {"SELECT r_outcome || ' ' || coalesce(r_by, '') FROM useridea.undo_delete(1)",
       "too_late 8001"},
      {"SELECT r_outcome || ' ' || coalesce(r_by, '') FROM useridea.undo_delete(3)",
       "by_other 8002"},
      {"SELECT r_outcome || ' ' || coalesce(r_by, '') FROM useridea.undo_delete(2)",
       "not_deleted "},
  };
  for (const auto& c : cases) {
    const ResultPtr result = Query(self, c.sql);
    ASSERT_TRUE(Succeeded(result.get())) << c.sql << ": " << PQerrorMessage(self);
    EXPECT_STREQ(PQgetvalue(result.get(), 0, 0), c.outcome) << c.sql;
  }
  // A function's settings can be changed only by its owner. With another search_path, unqualified
  // names in its body could resolve to other objects.
  const ResultPtr alter =
      Query(self, "ALTER FUNCTION useridea.undo_delete(bigint) SET search_path = public");
  EXPECT_FALSE(Succeeded(alter.get()));
  EXPECT_STREQ(PQresultErrorField(alter.get(), PG_DIAG_SQLSTATE), kInsufficientPrivilege);
  // Entries 1 and 3 are both in the archive by now, so a count of 0 shows that none of the refused
  // calls brought one back.
  EXPECT_EQ(AsSuperuser("SELECT count(*) FROM useridea.user_idea WHERE id IN (1, 3)"), "0");

  // Within the window the entry comes back, one version on.
  server_.Exec(database_.name,
               "UPDATE useridea.deleted_entries SET deleted_at = localtimestamp(0) WHERE id = 1");
  const ResultPtr undone = Query(self, "SELECT r_outcome, r_version FROM useridea.undo_delete(1)");
  ASSERT_TRUE(Succeeded(undone.get())) << PQerrorMessage(self);
  EXPECT_STREQ(PQgetvalue(undone.get(), 0, 0), "restored");
  // The entry was deleted at version 1 and returns as version 2, so a change still based on
  // version 1 no longer matches it.
  EXPECT_STREQ(PQgetvalue(undone.get(), 0, 1), "2");
  // The question is the text seeded for entry 1, so the row came back from the archive with its
  // content and not as an empty entry.
  EXPECT_EQ(AsSuperuser("SELECT ques || ' ' || version FROM useridea.user_idea WHERE id = 1"),
            "问1 2");
}

// The counterpart to the refusals above: with rights cut too far, those tests would still pass and
// this one would fail. Its steps build on each other, as entry 1 is claimed, released, replied to
// and finally deleted.
TEST_F(OperatorRights, OperatorCanDoWhatTheHandlersNeedUnderItsOwnNumber) {
  PGconn* self = self_connection_.get();
  struct Read {
    const char* sql;
    std::string value;
  };
  // The reads run in this order on one session, and the order matters. The count of 2 is entries 1
  // and 2, as 8002 deleted entry 3. claim_entry returns no rows because nobody else has claimed
  // entry 1. The news then shows the claim as "1:8001", and after end_claim the same query counts
  // 0.
  for (const Read& read : std::vector<Read>{
           {"SELECT count(*) FROM useridea.user_idea", "2"},
           {"SELECT string_agg(cityid, ',' ORDER BY cityid) FROM useridea.regions", "01,02"},
           {"SELECT cityid FROM useridea.subscribers", "01"},
           {"SELECT name FROM useridea.profiles", "张三"},
           {"SELECT useridea.login_worker()", "8001"},
           {"SELECT useridea.is_operator('8002')", "t"},
           {"SELECT useridea.schema_version()", std::to_string(server::postgres::kSchemaVersion)},
           // Only its own work orders, though 8002 has one.
           {"SELECT count(*) FROM useridea.my_work_orders()", "0"},
           // A claim is the login's, and the changes say so.
           {"SELECT count(*) FROM useridea.claim_entry(1, false)", "0"},
           {"SELECT string_agg(r_id || ':' || r_claim_staffno, ',') "
            "FROM useridea.entry_news(0, '-infinity', 'infinity', NULL, NULL) "
            "WHERE r_claim_staffno IS NOT NULL",
            "1:8001"},
           {"SELECT useridea.end_claim(1)::text", ""},
           {"SELECT count(*) FROM useridea.entry_news(0, '-infinity', 'infinity', NULL, NULL) "
            "WHERE r_claim_staffno IS NOT NULL",
            "0"},
       }) {
    SCOPED_TRACE(read.sql);
    const ResultPtr result = Query(self, read.sql);
    ASSERT_TRUE(Succeeded(result.get())) << PQerrorMessage(self);
    // Checked before the value is read, since PQgetvalue needs a row to read from.
    ASSERT_EQ(PQntuples(result.get()), 1);
    EXPECT_EQ(PQgetvalue(result.get(), 0, 0), read.value);
  }

  // A reply is stored under the login's number, with its history row.
  ResultPtr reply =
      Query(self, "SELECT r_outcome, r_by FROM useridea.reply_to_entry(1, 1, '您好', '01')");
  ASSERT_TRUE(Succeeded(reply.get())) << PQerrorMessage(self);
  EXPECT_STREQ(PQgetvalue(reply.get(), 0, 0), "applied");
  EXPECT_STREQ(PQgetvalue(reply.get(), 0, 1), "8001");
  // The reply was given against version 1 and raises it to 2, the number the delete at the end of
  // this test has to pass.
  EXPECT_EQ(AsSuperuser("SELECT answ || '/' || staffno || '/' || version FROM useridea.user_idea "
                        "WHERE id = 1"),
            "您好/8001/2");
  // Limited to entry 1 because the history also holds 8002's reply to entry 2 from SetUp.
  EXPECT_EQ(
      AsSuperuser("SELECT string_agg(answ || '/' || staffno, ';') FROM useridea.reply_history "
                  "WHERE entry_id = 1"),
      "您好/8001");
  // The operator reads the reply history itself: who gave each reply.
  ResultPtr history = Query(self,
                            "SELECT string_agg(answ || '/' || staffno, ';') FROM "
                            "useridea.reply_history WHERE entry_id = 1");
  // The same query as the superuser's above, now on the operator's login. It shows that reading
  // the history is granted, while the first test shows that writing to it is not.
  ASSERT_TRUE(Succeeded(history.get())) << PQerrorMessage(self);
  EXPECT_STREQ(PQgetvalue(history.get(), 0, 0), "您好/8001");

  // A work order, which it then sees as its own and the other's do not.
  ResultPtr order = Query(self,
                          "SELECT useridea.record_work_order('13800000001', '问一', "
                          "'{x}', '2024-05-01 11:00:00')");
  ASSERT_TRUE(Succeeded(order.get())) << PQerrorMessage(self);
  ResultPtr mine = Query(self, "SELECT r_staffno, r_message FROM useridea.my_work_orders()");
  // There was no row among the reads above and there is one now, although 8002 recorded an order
  // as well: the function returns the caller's own only.
  ASSERT_EQ(PQntuples(mine.get()), 1);
  EXPECT_STREQ(PQgetvalue(mine.get(), 0, 0), "8001");
  EXPECT_STREQ(PQgetvalue(mine.get(), 0, 1), "问一");

  // A delete moves the entry to the archive under the login's number.
  ResultPtr removed = Query(self, "SELECT r_outcome FROM useridea.delete_entry(1, 2)");
  ASSERT_TRUE(Succeeded(removed.get())) << PQerrorMessage(self);
  EXPECT_STREQ(PQgetvalue(removed.get(), 0, 0), "applied");
  // Read as the superuser because the operator has no right to read the archive. The delete named
  // no worker, so 8001 comes from the login.
  EXPECT_EQ(AsSuperuser("SELECT deleted_by FROM useridea.deleted_entries WHERE id = 1"), "8001");
  // The entry must also be gone from the live table, or it would exist in both places.
  EXPECT_EQ(AsSuperuser("SELECT count(*) FROM useridea.user_idea WHERE id = 1"), "0");
}

}  // namespace
}  // namespace postgres_test
