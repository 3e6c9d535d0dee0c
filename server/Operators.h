#pragma once

#include <string_view>

struct sqlite3;

namespace server {

bool IsKnownOperator(sqlite3* db, std::string_view workerNo);

// Refuses a request from a worker number the store does not know.
void RequireKnownOperator(sqlite3* db, std::string_view workerNo);

}  // namespace server
