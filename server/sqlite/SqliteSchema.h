#pragma once

struct sqlite3;

namespace server::sqlite {

// Marks a database file as a feedback store (SQLite's application_id).
inline constexpr int kApplicationId = 0x55494453;  // "UIDS"
// The schema version this build writes and reads (SQLite's user_version).
// An older store is brought to it by the steps in SqliteMigrations.
inline constexpr int kSchemaVersion = 4;

// What a database file holds, as far as this build is concerned.
enum class FileState { Empty, FeedbackStore, Foreign };
FileState Inspect(sqlite3* db);
// The version stamped in a feedback store.
int SchemaVersion(sqlite3* db);
// Whether the entries are kept in the list's order (user_idea WITHOUT ROWID),
// as 1.1 left them; version 2 had two layouts, told apart by this.
bool EntriesInListOrder(sqlite3* db);

// Creates the newest layout directly in an empty file and stamps marker and
// version. What it creates must match what the migration steps make of an
// older store; the migration tests compare the two.
void CreateSchema(sqlite3* db);

}  // namespace server::sqlite
