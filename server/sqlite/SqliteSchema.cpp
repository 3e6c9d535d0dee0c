/*
 * Tells an empty file, a feedback store and another program's file apart, and builds the newest
 * layout. SchemaVersion means something only once Inspect has answered FeedbackStore, as other
 * programs use user_version too. CreateSchema relies on its caller's transaction to commit layout
 * and stamps together.
 */
#include "server/sqlite/SqliteSchema.h"

#include <string>

#include "server/sqlite/SchemaScripts.h"
#include "server/sqlite/Statement.h"

namespace server::sqlite {

namespace {

// No row reads as 0, which is also what SQLite gives for an application_id or user_version never
// set.
std::int64_t PragmaNumber(sqlite3* db, const char* sql) {
  Statement pragma(db, sql);
  return pragma.Step() ? pragma.Integer(0) : 0;
}

}  // namespace

FileState Inspect(sqlite3* db) {
  if (PragmaNumber(db, "PRAGMA application_id") == kApplicationId) return FileState::FeedbackStore;
  const std::int64_t objects = PragmaNumber(db, "SELECT COUNT(*) FROM sqlite_schema");
  if (objects == 0) return FileState::Empty;
  // The first release stamped only its version, 1, beside its user_idea table.
  const bool firstRelease =
      PragmaNumber(db, "PRAGMA user_version") == 1 &&
      PragmaNumber(db,
                   "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name = "
                   "'user_idea'") == 1;
  return firstRelease ? FileState::FeedbackStore : FileState::Foreign;
}

int SchemaVersion(sqlite3* db) { return static_cast<int>(PragmaNumber(db, "PRAGMA user_version")); }

bool EntriesInListOrder(sqlite3* db) {
  // `wr` is 1 for a WITHOUT ROWID table; a missing user_idea gives no row, hence false.
  return PragmaNumber(db,
                      "SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = "
                      "'user_idea'") == 1;
}

// The layout and what it means: sql/create.sql.
void CreateSchema(sqlite3* db) {
  RunScript(db, sql::kCreate.text);
  Execute(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
  Execute(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
}

}  // namespace server::sqlite
