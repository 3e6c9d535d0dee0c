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

}  // namespace postgres_test
