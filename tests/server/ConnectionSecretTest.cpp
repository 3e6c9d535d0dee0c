// A password in a PostgreSQL target: taken out whole by libpq's own reading
// of the target, and never shown in the message of a failed connection.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <map>
#include <string>
#include <vector>

#include "server/postgres/PgConnection.h"
#include "server/postgres/PostgresKind.h"

namespace {

// The options libpq reads from a connection string (only those it holds).
std::map<std::string, std::string> Options(const std::string& conninfo) {
  std::map<std::string, std::string> values;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  EXPECT_NE(options, nullptr) << conninfo << ": " << (error != nullptr ? error : "");
  PQfreemem(error);
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (o->val != nullptr) values[o->keyword] = o->val;
  }
  PQconninfoFree(options);
  return values;
}

TEST(ConnectionSecret, ThePasswordIsTakenOutAndTheRestConnectsAlike) {
  struct Case {
    std::string target;
    std::string password;
  };
  const std::vector<Case> cases = {
      {"postgresql://op:secret@db.example.com:5433/useridea", "secret"},
      {"postgres://op:p%40ss%25w%3Ard%20x@db/useridea?sslmode=require", "p@ss%w:rd x"},
      {"postgresql://op:pw@host1:5432,host2:5433,[::1]:5434/my%20db?connect_timeout=3", "pw"},
      {"postgresql://op@%2Ftmp%2Fsock/useridea?password=from%26query&application_name=ws",
       "from&query"},
      {"host=db dbname=useridea user=op password=secret", "secret"},
      {R"(host='a b' dbname=useridea password='it\'s \\ quoted')", R"(it's \ quoted)"},
      {"service=centre password=pw-7 passfile=/dev/null options='-c search_path=x'", "pw-7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::optional<server::TargetAndPassword> split = server::TakePassword(c.target);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->password, c.password);
    EXPECT_EQ(split->target.find(c.password), std::string::npos) << split->target;
    std::map<std::string, std::string> expected = Options(c.target);
    expected.erase("password");
    EXPECT_EQ(Options(split->target), expected) << split->target;
    EXPECT_TRUE(server::IsPostgresKeywordString(split->target)) << split->target;
  }
  // Nothing to take: no password, an empty one, or a string libpq cannot read.
  for (const std::string target :
       {"postgresql://op@db/useridea", "postgresql://op:@db/useridea", "host=db dbname=x",
        "host=db password=", "postgresql://op:sec%zzret@db/x", "host=db password='open"}) {
    EXPECT_FALSE(server::TakePassword(target).has_value()) << target;
  }
}

// Whatever libpq says about a target that fails, the message names no
// password it holds, neither as written nor as libpq decoded it.
TEST(ConnectionSecret, NoMessageOfAFailedConnectionShowsThePassword) {
  struct Case {
    std::string what;
    std::string target;
    std::vector<std::string> secrets;
  };
  const std::string nowhere = "host=/tmp/useridea-no-such-server-dir";
  const std::vector<Case> cases = {
      {"a stray % in the password", "postgresql://op:sec%ret-pw@/db?host=/tmp/x", {"sec%ret-pw"}},
      {"a bad escape in the password", "postgresql://op:sec%zzret@/db", {"sec%zzret", "zzret"}},
      {"a NUL escape in the password", "postgresql://op:se%00cret@/db", {"se%00cret", "cret"}},
      {"an unclosed IPv6 address after the password",
       "postgresql://op:topsecret@[::1/db",
       {"topsecret"}},
      {"a query key without a value", "postgresql://op:topsecret@/db?sslmode", {"topsecret"}},
      {"an unknown query key", "postgresql://op:topsecret@/db?nosuchkey=1", {"topsecret"}},
      {"a keyword without =", "password=topsecret " + nowhere + " dbname", {"topsecret"}},
      {"an unclosed quote", nowhere + " password='topsecret", {"topsecret"}},
      {"an unknown keyword", "password=topsecret nosuchkey=1 " + nowhere, {"topsecret"}},
      {"a bad port", "password=topsecret port=topsecret " + nowhere, {"topsecret"}},
      {"a password the address holds too",
       "host=/tmp/no-such-topsecret-dir password=no-such-topsecret-dir",
       {"no-such-topsecret"}},
      {"an unreachable server",
       "postgresql://op:p%40ss-word@/db?" + std::string("host=%2Ftmp%2Fnowhere-p%40ss-word"),
       {"p@ss-word", "p%40ss-word"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string message;
    try {
      server::postgres::Connection connection(c.target, {});
      ADD_FAILURE() << "connected to " << c.target;
    } catch (const server::StoreError& error) {
      message = error.what();
    }
    EXPECT_FALSE(message.empty());
    for (const std::string& secret : c.secrets) {
      EXPECT_EQ(message.find(secret), std::string::npos) << message;
    }
  }
}

}  // namespace
