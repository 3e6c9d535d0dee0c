/*
 * Runs SQL through libpq for the tests, either recording a test failure on error or handing the
 * result back for inspection.
 */
#include "tests/postgres/Statements.h"

#include <gtest/gtest.h>

namespace postgres_test {

std::string Sql(PGconn* connection, const std::string& sql) {
  const ResultPtr result(PQexec(connection, sql.c_str()), &PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  // Does not stop the test: a failed result has no rows, so the caller then gets an empty string.
  EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
      << sql << ": " << PQerrorMessage(connection);
  // The value's memory belongs to the result, so it is copied out before the result is cleared.
  return PQntuples(result.get()) > 0 && !PQgetisnull(result.get(), 0, 0)
             ? PQgetvalue(result.get(), 0, 0)
             : "";
}

ResultPtr Query(PGconn* connection, const std::string& sql) {
  return {PQexec(connection, sql.c_str()), &PQclear};
}

bool Succeeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string ErrorField(const PGresult* result, int field) {
  // Null when the result carries no such field, as after success.
  const char* value = PQresultErrorField(result, field);
  return value != nullptr ? value : "";
}

}  // namespace postgres_test
