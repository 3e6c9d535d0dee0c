#pragma once

#include <initializer_list>
#include <string>
#include <vector>

struct sqlite3;

namespace workstation_testing {

using Row = std::vector<std::string>;

// The rows a query over the store gives, every value as text (NULL as
// empty); the parameters are bound in order. The test fails on a bad query.
std::vector<Row> StoreRows(sqlite3* db, const char* sql,
                           std::initializer_list<std::string> parameters = {});

// The ids of the entries with this number and message.
std::vector<Row> EntryIds(sqlite3* db, const std::string& callerNo, const std::string& question);

}  // namespace workstation_testing
