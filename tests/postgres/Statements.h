#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace postgres_test {

// A libpq result, cleared when it goes.
using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Runs one statement that must succeed (a test failure names it otherwise)
// and returns its first value: empty when there is none or it is NULL.
std::string Sql(PGconn* connection, const std::string& sql);

// Runs one statement that may fail, for its result or error.
ResultPtr Query(PGconn* connection, const std::string& sql);
bool Succeeded(const PGresult* result);
// A field of the error a result holds (PG_DIAG_SQLSTATE, …): empty for none.
std::string ErrorField(const PGresult* result, int field);

}  // namespace postgres_test
