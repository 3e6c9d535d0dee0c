/*
 * Runs a query on a SQLite connection and returns its rows as text, for tests that look at the
 * stored data directly. SQL errors become test failures, and the caller gets the rows read so far.
 */
#include "tests/workstation/StoreRows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace workstation_testing {

std::vector<Row> StoreRows(sqlite3* db, const char* sql,
                           std::initializer_list<std::string> parameters) {
  std::vector<Row> rows;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return rows;
  }
  int index = 1;
  for (const std::string& parameter : parameters) {
    // SQLite counts parameters from 1, and SQLITE_TRANSIENT makes it take its own copy of the
    // text.
    sqlite3_bind_text(statement, index++, parameter.c_str(), static_cast<int>(parameter.size()),
                      SQLITE_TRANSIENT);
  }
  int status = SQLITE_ROW;
  while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
    Row row;
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      // A NULL column comes back as a null pointer and is turned into empty text, so the two look
      // the same to the caller.
      row.emplace_back(text != nullptr ? text : "");
    }
    rows.push_back(std::move(row));
  }
  // The loop also ends on an error; its message has to be read before the statement is finalized.
  if (status != SQLITE_DONE) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  }
  sqlite3_finalize(statement);
  return rows;
}

std::vector<Row> EntryIds(sqlite3* db, const std::string& callerNo, const std::string& question) {
  return StoreRows(db, "SELECT id FROM user_idea WHERE callerno = ? AND ques = ?",
                   {callerNo, question});
}

}  // namespace workstation_testing
