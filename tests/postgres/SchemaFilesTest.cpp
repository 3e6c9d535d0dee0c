// The schema's SQL files (server/postgres/sql/): psql runs them as they are,
// given this build's values as its variables, into the very store the
// program creates; and the store's functions hold every tunable at the
// program's own constant, which the limits show in action.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/LiveProtocol.h"
#include "protocol/ReplyTemplates.h"
#include "server/FeedbackServer.h"
#include "server/ValueLimits.h"
#include "server/postgres/PostgresStore.h"
#include "server/postgres/SchemaScripts.h"
#include "server/postgres/SchemaSettings.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/SchemaDump.h"
#include "tests/postgres/Statements.h"

namespace postgres_test {
namespace {

namespace pg = server::postgres;

// Used both to create the role and to log in as it, so the two must stay the same.
constexpr const char* kPassword = "operator-pw";

// Reads in binary mode, so the comparison with the program's text is byte for byte. A missing file
// throws, which fails the test rather than comparing against an empty string.
std::string SourceFile(std::string_view file) {
  const std::string path = std::string(USERIDEA_SCHEMA_SQL) + "/" + std::string(file);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Text(std::size_t number) { return std::to_string(number); }

// Makes one store through InitializeStore and one through psql, then compares their schema,
// settings, rights and the rows a new store starts with.
TEST(SchemaFiles, RunUnderPsqlIntoTheStoreTheProgramCreates) {
  // The program runs the files as they are in the source tree.
  for (const pg::sql::Script* script :
       {&pg::sql::kCreate, &pg::sql::kFunctions, &pg::sql::kDatabase, &pg::sql::kStep1_2}) {
    // psql reads the files from the source tree while the program runs the text built into it.
    // Without this equality the comparison below could be between two different sets of scripts.
    // The step script is only checked here; psql does not run it below.
    EXPECT_EQ(script->text, SourceFile(script->file)) << script->file;
  }

  // The variable shares its name with the namespace server. server::InitializeStore still finds
  // the namespace, because lookup of a name before :: ignores variables.
  PostgresTestServer server;
  // Both databases are on one server, so a difference in the dumps comes from how each schema was
  // made and not from the server.
  const TestDatabase program = server.CreateDatabase();
  server::InitializeStore(program.conninfo, {});
  const TestDatabase psql = server.CreateDatabase();
  // -X skips any psqlrc, -1 puts all the files into one transaction, and ON_ERROR_STOP makes psql
  // exit with an error at the first failed statement. Without the last, psql would carry on and
  // exit 0, and RunCommand would not throw.
  std::string command = ShellQuoted(PgProgram("psql")) + " -X -q -v ON_ERROR_STOP=1 -1";
  for (const server::postgres::SqlVariable& variable : pg::SchemaVariables()) {
    // Name, equals sign and value are quoted as one shell word, so spaces or quotes in a value
    // reach psql unchanged.
    command += " -v " + ShellQuoted(variable.name + "=" + variable.value);
  }
  // psql runs its -f options in the order given, so this list is also the order of execution.
  for (const pg::sql::Script* script :
       {&pg::sql::kCreate, &pg::sql::kFunctions, &pg::sql::kDatabase}) {
    command +=
        " -f " + ShellQuoted(std::string(USERIDEA_SCHEMA_SQL) + "/" + std::string(script->file));
  }
  // psql's errors go to stderr; sending them to stdout puts them in the text RunCommand throws
  // with.
  RunCommand(command + " -d " + ShellQuoted(psql.conninfo) + " 2>&1");

  EXPECT_EQ(SchemaDump(psql), SchemaDump(program));
  EXPECT_EQ(DatabaseSettings(psql), DatabaseSettings(program));
  EXPECT_EQ(OperatorRights(psql), OperatorRights(program));
  // A schema-only dump holds no rows, so the version and the settings need a comparison of their
  // own.
  for (const char* sql : {"SELECT string_agg(version::text, ',') FROM useridea.schema_version",
                          "SELECT string_agg(name || '=' || value, ',' ORDER BY name) FROM "
                          "useridea.store_settings"}) {
    EXPECT_EQ(Query(psql, sql), Query(program, sql)) << sql;
  }
  // The program takes what psql made for its own: --init-store writes no
  // function again.
  const std::string written = FunctionsWritten(psql);
  server::InitializeStore(psql.conninfo, {});
  EXPECT_EQ(FunctionsWritten(psql), written);
}

TEST(SchemaFiles, StoreHoldsTheProgramsTunables) {
  PostgresTestServer server;
  const TestDatabase database = server.CreateDatabase();
  server::InitializeStore(database.conninfo, {});
  // Ends in "AND " on purpose: each case completes it with a condition on p.proname. DISTINCT
  // folds equal settings into one, so a single function with another timeout gives two values
  // joined by a comma and fails the case. A function with no lock_timeout setting does not show up
  // here.
  const std::string lockTimeouts =
      "SELECT string_agg(DISTINCT c, ',') FROM pg_proc p, unnest(p.proconfig) c "
      "WHERE p.pronamespace = 'useridea'::regnamespace AND c LIKE 'lock_timeout=%' AND ";
  const struct {
    const char* what;
    // Must give a single row, since the result is compared as text with `expected`, in the same
    // unit: seconds for a claim's life, milliseconds for the pace.
    std::string sql;
    std::string expected;
  } cases[] = {
      {"a claim's life", "SELECT extract(epoch FROM useridea.claim_life())::integer",
       std::to_string(protocol::kClaimSeconds)},
      {"the pace of announcements",
       "SELECT (extract(epoch FROM useridea.announce_pace()) * 1000)::integer",
       std::to_string(protocol::kAnnouncePaceMs)},
      {"a reply", "SELECT useridea.max_reply_chars()", Text(server::kMaxReplyChars)},
      {"a region", "SELECT useridea.max_region_chars()", Text(server::kMaxRegionChars)},
      {"a phone number", "SELECT useridea.max_callerno_chars()", Text(server::kMaxCallerNoChars)},
      {"a work order's category and urgency", "SELECT useridea.max_work_order_field_chars()",
       Text(pg::kMaxWorkOrderFieldChars)},
      {"a work order's values", "SELECT useridea.max_work_order_values()",
       Text(pg::kMaxWorkOrderValues)},
      {"a template's title", "SELECT useridea.max_template_title_chars()",
       Text(protocol::template_list::MaxChars(protocol::template_list::kTitle))},
      {"a template's text", "SELECT useridea.max_template_text_chars()",
       Text(protocol::template_list::MaxChars(protocol::template_list::kText))},
      {"a refusal's quote", "SELECT useridea.quoted_chars()", Text(pg::kQuotedChars)},
      {"the change functions' lock wait", lockTimeouts + "p.proname <> 'settle_request'",
       "lock_timeout=" + std::to_string(pg::kChangeLockTimeout.count()) + "s"},
      {"settle_request's lock wait", lockTimeouts + "p.proname = 'settle_request'",
       "lock_timeout=" + std::to_string(pg::kSettleLockTimeout.count()) + "s"},
      {"the changes an operator makes in a minute",
       "SELECT value FROM useridea.store_settings WHERE name = 'changes_per_minute'",
       std::to_string(pg::kDefaultChangesPerMinute)},
      {"the claims an operator makes in a minute",
       "SELECT value FROM useridea.store_settings WHERE name = 'claims_per_minute'",
       std::to_string(pg::kDefaultClaimsPerMinute)},
      {"an operator's open claims", "SELECT useridea.max_open_claims()",
       std::to_string(pg::kMaxOpenClaims)},
      {"an operator's own templates", "SELECT useridea.max_own_templates()",
       Text(protocol::kMaxOwnTemplates)},
      {"the while a delete may be undone",
       "SELECT value FROM useridea.store_settings WHERE name = 'undo_delete_minutes'",
       std::to_string(
           std::chrono::duration_cast<std::chrono::minutes>(server::kDefaultUndoDeleteWindow)
               .count())},
      {"an operator's connections",
       "SELECT pg_get_expr(proargdefaults, 0) FROM pg_proc "
       "WHERE oid = 'useridea.add_login(name, integer)'::regprocedure",
       std::to_string(server::PostgresAdministration::kDefaultConnectionLimit)},
      {"a session idle in a transaction",
       "SELECT c FROM pg_db_role_setting s, unnest(s.setconfig) c WHERE s.setdatabase = "
       "(SELECT oid FROM pg_database WHERE datname = current_database())",
       "idle_in_transaction_session_timeout=" +
           std::to_string(pg::kIdleInTransactionTimeout.count()) + "min"},
      {"whose functions these are", "SELECT useridea.functions_digest()", pg::FunctionsDigest()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Query(database, c.sql), c.expected) << c.what;
  }
  // The program's own refusal quotes as much of a value as the store's.
  const std::string quoted(pg::kQuotedChars, 'x');
  // A value exactly at the limit is quoted whole; one character more is cut back to the limit and
  // marked with an ellipsis. The filler is ASCII, so bytes and characters agree here.
  EXPECT_EQ(server::Quoted(quoted), "“" + quoted + "”");
  EXPECT_EQ(server::Quoted(quoted + "y"), "“" + quoted + "…”");
}

// Each limit at the program's value: a value of that many characters (or
// values) passes the store's check, one more is refused with the limit named.
TEST(SchemaFiles, StoresLimitsHoldAtTheProgramsValues) {
  PostgresTestServer server;
  const TestDatabase database = server.CreateDatabase();
  // The seed below ties this role to operator 8001, and the calls to the store are made under its
  // login, with an operator's rights and not the superuser's.
  const std::string role = server.CreateRole("op_limits", kPassword);
  // Seeded as a real region, so that the region case's call at the limit, which builds the same
  // run of R's, names a region that exists.
  const std::string region(server::kMaxRegionChars, 'R');
  server::SeedData seed;
  seed.regions = {{"01", "甲市"}, {region, "长名区"}};
  seed.operators = {{"8001", "甲", "01", role}};
  seed.subscribers = {{"13800000001", "01"}};
  // The entry that the reply and region cases address as 1.
  seed.entries.push_back({1, vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0), "13800000001", "小鱼",
                          "问", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  server::InitializeStore(database.conninfo, {})->Seed(seed);
  const std::string target =
      server.Conninfo(database.name, role, kPassword) + " passfile=/dev/null";
  const Connection session = Connect(target);
  // Nothing below can run without the session, so a failed login ends the test here with libpq's
  // reason.
  ASSERT_EQ(PQstatus(session.get()), CONNECTION_OK) << PQerrorMessage(session.get());

  // `call` with "%" where the value goes: an expression of `n` characters
  // (or values) made from "%n".
  const struct {
    const char* what;
    // Holds exactly one "%", in the place of the argument under test; the other arguments stay
    // short, so that only one limit can be met.
    std::string call;
    std::string value;
    // The largest size still accepted, not the first one refused.
    std::size_t limit;
    // How the refusal's message ends after the number: characters for texts, a bare count for the
    // array.
    const char* unit;
  } cases[] = {
      // A reply to an entry at version 0 changes nothing: it meets a conflict.
      {"reply", "SELECT r_outcome FROM useridea.reply_to_entry(gen_random_uuid(), 1, 0, %, '')",
       "repeat('回', %n)", server::kMaxReplyChars, " 个字符"},
      {"region", "SELECT r_outcome FROM useridea.reply_to_entry(gen_random_uuid(), 1, 0, '好', %)",
       "repeat('R', %n)", server::kMaxRegionChars, " 个字符"},
      {"phone", "SELECT useridea.add_work_order(gen_random_uuid(), %, '问', '{}')",
       "repeat('1', %n)", server::kMaxCallerNoChars, " 个字符"},
      {"message", "SELECT useridea.add_work_order(gen_random_uuid(), '138', %, '{}')",
       "repeat('单', %n)", server::kMaxReplyChars, " 个字符"},
      {"value", "SELECT useridea.add_work_order(gen_random_uuid(), '138', '问', %)",
       "ARRAY[repeat('单', %n)]", server::kMaxReplyChars, " 个字符"},
      {"values", "SELECT useridea.add_work_order(gen_random_uuid(), '138', '问', %)",
       "array_fill('a'::text, ARRAY[%n])", pg::kMaxWorkOrderValues, " 个"},
      {"category",
       "SELECT useridea.file_work_order(gen_random_uuid(), '138', '问', '{}', %, '紧急', '')",
       "repeat('类', %n)", pg::kMaxWorkOrderFieldChars, " 个字符"},
      {"urgency",
       "SELECT useridea.file_work_order(gen_random_uuid(), '138', '问', '{}', '投诉', %, '')",
       "repeat('急', %n)", pg::kMaxWorkOrderFieldChars, " 个字符"},
      {"description",
       "SELECT useridea.file_work_order(gen_random_uuid(), '138', '问', '{}', '投诉', '紧急', %)",
       "repeat('述', %n)", server::kMaxReplyChars, " 个字符"},
      {"template title", "SELECT useridea.add_own_template(%, '谢谢')", "repeat('题', %n)",
       protocol::template_list::MaxChars(protocol::template_list::kTitle), " 个字符"},
      {"template text", "SELECT useridea.add_own_template('致谢', %)", "repeat('谢', %n)",
       protocol::template_list::MaxChars(protocol::template_list::kText), " 个字符"},
  };
  // Fills in the number first and then the value: with n = 5, "repeat('R', %n)" becomes
  // "repeat('R', 5)", which then replaces the "%" of the call. Only the first placeholder of each
  // string is replaced. One without a placeholder makes replace() throw std::out_of_range.
  const auto call = [](const std::string& pattern, const std::string& value, std::size_t n) {
    std::string filled = value;
    filled.replace(filled.find("%n"), 2, std::to_string(n));
    std::string sql = pattern;
    sql.replace(sql.find('%'), 1, filled);
    return sql;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Shows only that the function raised no error. The returned outcome is not looked at, so a
    // reply that meets a conflict passes. Each PQexec is a transaction of its own, so a refused
    // call does not spoil the next case.
    const ResultPtr within(PQexec(session.get(), call(c.call, c.value, c.limit).c_str()), &PQclear);
    EXPECT_EQ(PQresultStatus(within.get()), PGRES_TUPLES_OK) << PQerrorMessage(session.get());
    const ResultPtr past(PQexec(session.get(), call(c.call, c.value, c.limit + 1).c_str()),
                         &PQclear);
    // An assertion, because PQresultErrorField returns null for a result that is not an error, and
    // a std::string must not be built from null.
    ASSERT_EQ(PQresultStatus(past.get()), PGRES_FATAL_ERROR);
    // Every limit in the table is refused under this one SQLSTATE, so the message has to tell
    // which limit was met.
    EXPECT_STREQ(PQresultErrorField(past.get(), PG_DIAG_SQLSTATE), "UIV01");
    const std::string message = PQresultErrorField(past.get(), PG_DIAG_MESSAGE_PRIMARY);
    // The number comes from the program's constant, while the message comes from the store: a
    // limit of 32 characters must end in "最多 32 个字符". A store holding another number fails here
    // even if it refuses the value.
    EXPECT_TRUE(message.ends_with("最多 " + std::to_string(c.limit) + c.unit)) << message;
  }

  // The feedback server holds a work order's category and urgency to the
  // store's length itself.
  const std::unique_ptr<server::Store> store = server::OpenStore(target);
  // Works on a store opened with the operator's own login, as the session above.
  server::FeedbackServer feedback(*store, std::nullopt);
  std::string longest;
  // Appended in a loop because the character takes three bytes in UTF-8, and std::string's repeat
  // constructor takes a single char. The text is therefore three times the limit in bytes, and a
  // check that counted bytes would refuse it.
  for (std::size_t i = 0; i < pg::kMaxWorkOrderFieldChars; ++i) longest += "类";
  for (const bool urgency : {false, true}) {
    SCOPED_TRACE(urgency ? "urgency" : "category");
    // Built anew on each pass, so that only the field under test is long and the other keeps its
    // short value.
    server::WorkOrder order{"8001", "13800000001", "问", {}, "", "投诉", "紧急", ""};
    (urgency ? order.urgency : order.category) = longest;
    // A positive number is the filed order's id, so a value of exactly the limit goes through to
    // the store.
    EXPECT_GT(feedback.FileWorkOrder(order), 0);
    (urgency ? order.urgency : order.category) = longest + "类";
    // One character more must be refused with the server's RequestError.
    EXPECT_THROW(feedback.FileWorkOrder(order), server::RequestError);
  }
}

}  // namespace
}  // namespace postgres_test
