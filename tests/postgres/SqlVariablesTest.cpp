// psql's variables in the schema's SQL files, replaced as psql replaces them:
// outside literals, quoted identifiers, bodies and comments only.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "server/postgres/SqlVariables.h"

namespace {

using server::postgres::SqlVariable;
using server::postgres::Substitute;

// Feeds short SQL texts and one shared set of variables to Substitute, and expects either the
// exact text to send or std::invalid_argument. The values give each quoted form something to
// escape: it's doubles its single quote, op"x its double quote, and a\b turns into an E'' literal
// with a doubled backslash and an extra space before it.
const std::vector<SqlVariable> kVariables = {
    {"limit", "500"}, {"wait", "3s"}, {"name", "it's"}, {"path", "a\\b"}, {"role", "op\"x"}};

TEST(SqlVariables, AreReplacedWherePsqlReplacesThem) {
  const struct {
    const char* sql;
    const char* sent;
  } cases[] = {
      {"SELECT :limit", "SELECT 500"},
      {"SET lock_timeout = :'wait'", "SET lock_timeout = '3s'"},
      {"SELECT :'name'", "SELECT 'it''s'"},
      {"SELECT :'path'", "SELECT  E'a\\\\b'"},
      {R"(GRANT x TO :"role")", R"(GRANT x TO "op""x")"},
      {"SELECT :limit+1, (:limit)", "SELECT 500+1, (500)"},
      // Casts, and colons that start no variable.
      {"SELECT '1'::integer, x::text", "SELECT '1'::integer, x::text"},
      {"SELECT a[1:2], : limit, :'lim it'", "SELECT a[1:2], : limit, :'lim it'"},
      // Quoted text, bodies and comments are sent as they are.
      {"SELECT ':limit', ':''limit'''", "SELECT ':limit', ':''limit'''"},
      {"SELECT E'\\':limit', :limit", "SELECT E'\\':limit', 500"},
      {"SELECT \":limit\"", "SELECT \":limit\""},
      {"AS $$ SELECT :limit $$ :limit", "AS $$ SELECT :limit $$ 500"},
      {"AS $body$ $$ :limit $$ $body$", "AS $body$ $$ :limit $$ $body$"},
      {"SELECT $1, :limit", "SELECT $1, 500"},
      {"SELECT a$b$ + :limit", "SELECT a$b$ + 500"},
      {"-- :limit\nSELECT :limit", "-- :limit\nSELECT 500"},
      {"/* :limit /* :limit */ */ :limit", "/* :limit /* :limit */ */ 500"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Substitute(c.sql, kVariables), c.sent) << c.sql;
  }
}

TEST(SqlVariables, RefuseWhatPsqlWouldSendBroken) {
  for (const char* sql : {"SELECT :other", "SELECT :'other'", "SELECT 'open", "SELECT \"open",
                          "AS $$ open", "/* open /* */", "SELECT E'\\'", "SELECT :'limit"}) {
    EXPECT_THROW(Substitute(sql, kVariables), std::invalid_argument) << sql;
  }
}

}  // namespace
